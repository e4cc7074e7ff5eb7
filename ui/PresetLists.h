#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset lists of the preset bar and of the stage-mode slots. Ids: 1 "Default", then the sub-menu "Factory"
// with 2 .. F + 1 and the sub-menu "User" with F + 2 .. F + U + 1; item texts are file names without extension.
namespace presetlists
{
enum ListId
{
    noPresetId = 0, // nothing selected
    defaultPresetId = 1,
    firstListedId = 2 // the first factory file; the user files follow the last one
};

// Every "*.xml" file directly inside the folder (files only), sorted by full path ignoring case.
juce::Array<juce::File> presetFilesIn (const juce::File& folder);

// The "Factory" and "User" folders under the presets folder and the files each held when last scanned: what a
// preset list shows, and what its ids stand for.
struct PresetFolders
{
    explicit PresetFolders (const juce::File& presetsFolder);

    // Reads both folders again.
    void scan();

    // Clears the box and the two menus and refills them from the last scan. Nothing is sent: a refill never loads
    // a preset.
    void fillPresetBox (juce::ComboBox& box, juce::PopupMenu& factoryMenu, juce::PopupMenu& userMenu) const;

    // The file behind a list id: the default preset for 1, a factory or user file, or no file for 0 and ids beyond.
    juce::File fileForId (int id, const juce::File& defaultPreset) const;

    // The other way: the id of the first listed file that `matches` takes, factory files before user files; 0 when
    // none does.
    template <typename Matches>
    int idOf (Matches&& matches) const
    {
        for (int i = 0; i < factoryFiles.size(); ++i)
            if (matches (factoryFiles.getReference (i)))
                return firstListedId + i;
        for (int j = 0; j < userFiles.size(); ++j)
            if (matches (userFiles.getReference (j)))
                return firstListedId + factoryFiles.size() + j;
        return noPresetId;
    }

    const juce::File factoryFolder, userFolder;
    juce::Array<juce::File> factoryFiles, userFiles;
    int factoryCount = 0, userCount = 0;
};
} // namespace presetlists
