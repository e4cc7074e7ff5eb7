#include "ui/PresetLists.h"

#include "state/PathOrder.h"

namespace presetlists
{
juce::Array<juce::File> presetFilesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
    sortByPathIgnoringCase (files);
    return files;
}

PresetFolders::PresetFolders (const juce::File& presetsFolder)
    : factoryFolder (presetsFolder.getChildFile ("Factory")), userFolder (presetsFolder.getChildFile ("User"))
{
}

void PresetFolders::scan()
{
    factoryFiles = presetFilesIn (factoryFolder);
    userFiles = presetFilesIn (userFolder);
    factoryCount = factoryFiles.size();
    userCount = userFiles.size();
}

void PresetFolders::fillPresetBox (juce::ComboBox& box, juce::PopupMenu& factoryMenu, juce::PopupMenu& userMenu) const
{
    box.clear (juce::dontSendNotification);
    factoryMenu.clear();
    userMenu.clear();
    box.addItem ("Default", defaultPresetId);
    const int f = factoryFiles.size();
    for (int i = 0; i < f; ++i)
        factoryMenu.addItem (firstListedId + i, factoryFiles.getReference (i).getFileNameWithoutExtension());
    for (int j = 0; j < userFiles.size(); ++j)
        userMenu.addItem (firstListedId + f + j, userFiles.getReference (j).getFileNameWithoutExtension());
    box.getRootMenu()->addSubMenu ("Factory", factoryMenu);
    box.getRootMenu()->addSubMenu ("User", userMenu);
}

juce::File PresetFolders::fileForId (int id, const juce::File& defaultPreset) const
{
    if (id == defaultPresetId)
        return defaultPreset;
    const int i = id - firstListedId;
    if (i < 0)
        return {};
    if (i < factoryFiles.size())
        return factoryFiles[i];
    return userFiles[i - factoryFiles.size()];
}
} // namespace presetlists
