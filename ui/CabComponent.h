#pragma once

#include "ui/CardComponent.h"

#include <array>
#include <functional>

// The cabinet card of the Home page: a large cabinet icon, the list of the impulse-response WAV files in the IR
// folder (its root files, then one sub-menu per sub-folder) with previous and next buttons, and a "Manage IRs" menu
// that imports files or folders into the IR folder and deletes the IR in use or its folder. A choice goes to the
// processor's cabinet unit; the unit's change callback moves the selection when a preset or state changes the IR.
class CabComponent : public CardComponent, private juce::ComboBox::Listener
{
public:
    explicit CabComponent (KwPluginAudioProcessor& processor);
    ~CabComponent() override;

    enum MenuItem
    {
        noItem = 0, // the menu closed without a choice
        importFilesItem = 1,
        deleteIRItem = 2,
        deleteFolderItem = 3,
        importFolderItem = 4
    };

    void scanIRFolder();
    int indexOfCurrentIR() const;
    void syncSelection();
    void nextIR();
    void previousIR();
    void showManageIRsMenu();
    void onManageIRsMenuResult (int id);
    // Copies a chosen file or folder into the IR folder under a name that clashes with nothing there; WAV files
    // that are no usable responses are left out and told.
    void importIR (const juce::File& chosen);
    // Asks for confirmation first; refuses anything that is not strictly inside the IR folder.
    void deleteIR (bool wholeFolder);

    // How the card asks before deleting and tells of a failure: alert windows; tests put their own in.
    using Answer = std::function<void (bool confirmed)>;
    static std::function<void (const juce::String& title, const juce::String& question, Answer answer)> askUser;
    static std::function<void (const juce::String& message)> tellUser;

    // True when `item`, with every symbolic link resolved, lies below `folder` (resolved likewise), not being it.
    static bool isStrictlyInside (const juce::File& folder, const juce::File& item);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::File irFolder;
    juce::Array<juce::File> irPaths;
    juce::ComboBox irList;
    std::unique_ptr<juce::FileChooser> irChooser;
    juce::File lastImportFolder;
    juce::TextButton manageButton { IconGlyph::ir_menu }, previousButton { IconGlyph::prev }, nextButton { IconGlyph::next };
    const std::array<juce::TextButton*, 3> iconButtons { &manageButton, &previousButton, &nextButton };
    const std::array<juce::String, 3> iconButtonTooltips { "Manage IRs", "Previous", "Next" };
    juce::Font glyphFont;
    juce::Rectangle<int> glyphArea;
    const juce::String cabGlyph = IconGlyph::cab;
    KwLookAndFeel menuLookAndFeel;
    juce::PopupMenu manageMenu;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void updateColours() override;
    void selectCurrentIR();
    void launchImportChooser (bool folders);
    void deleteConfirmed (const juce::File& target, bool wholeFolder);
    // Log line and message to the user for a copy or delete that failed or was refused.
    static void tellFailure (const juce::String& message);
    // Tells why the cabinet unit did not take the file last asked for, if it refused one.
    void tellRefusal();
};
