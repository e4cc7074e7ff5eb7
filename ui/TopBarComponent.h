#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "state/PresetRules.h"
#include "ui/ConfirmComponent.h"
#include "ui/KwLookAndFeel.h"
#include "ui/PresetLists.h"
#include "ui/SaveAsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The preset bar across the top of the editor: product name, the preset list with its "Factory" and "User"
// sections and the preset actions around it, and on the right the input-mode, dynamic-control, audio-settings,
// user-manual and "STAGE MODE" buttons. Once a second it compares the parameters with the active preset file and
// marks the list text with "*" while they differ.
class TopBarComponent : public juce::Component,
                        public juce::ComboBox::Listener,
                        public KwPluginAudioProcessor::StageModeListener,
                        public juce::Timer
{
public:
    explicit TopBarComponent (KwPluginAudioProcessor&);
    ~TopBarComponent() override;

    void resized() override;
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void stageModeChanged() override;

    void scanPresets();
    int currentPresetIndex() const;
    void stepPreset (int delta);

    // Button actions.
    void showSaveAs();
    void savePreset();
    void previousPreset() { stepPreset (-1); }
    void nextPreset() { stepPreset (1); }
    void askDeletePreset();
    void searchPreset();
    void openUserManual();
    void cycleInputMode();

    // What the overlays confirm and the search dialog returns.
    void onSaveAsConfirmed();
    void onDeleteConfirmed (const juce::File& file);
    void onPresetFileChosen (const juce::Array<juce::File>& results);

    // True while the parameters differ from the active preset file (the test behind the "*" marker).
    bool stateDiffersFromActivePreset();
    // True while the list shows the remembered preset with the marker put before its name.
    bool isMarked() const;

    // Set by the editor. The audio-settings button runs onAudioSettingsClicked (standalone application only).
    std::function<void()> onDynamicControlClicked, onStageModeClicked, onAudioSettingsClicked;
    // Tells the user that a preset could not be saved, imported or deleted; an alert unless replaced (tests do).
    std::function<void (const juce::String&)> onProblem;
    // Opens an address in the user's browser: openInDefaultBrowser unless replaced (tests do).
    std::function<void (const juce::String& address)> openAddress;

    KwPluginAudioProcessor& processor;
    juce::Label productLabel;
    juce::Font productFont;
    KwLookAndFeel lookAndFeel;
    const juce::String modifiedMarker { "*" };
    int rememberedPresetId = presetlists::defaultPresetId;
    juce::ComboBox presetBox;
    juce::PopupMenu factoryMenu, userMenu;
    presetlists::PresetFolders presets;
    // What the last scan found, under the names the panel has always shown it by.
    const int& factoryPresetCount = presets.factoryCount;
    const int& userPresetCount = presets.userCount;
    std::unique_ptr<juce::FileChooser> searchChooser;
    juce::File lastSearchFolder;
    juce::TextButton saveAsButton, saveButton, previousButton, nextButton, deleteButton, searchButton,
        userManualButton, dynamicControlButton, inputModeButton;
    juce::TextButton stageModeButton { "STAGE MODE" };
    juce::TextButton audioSettingsButton;
    ConfirmComponent confirmOverlay;
    SaveAsComponent saveAsOverlay;
    const juce::URL userManualUrl;
    const std::array<juce::String, 3> inputModeGlyphs;
    const std::array<juce::String, 3> inputModeTooltips { "Input Mono", "Input Mix", "Input Stereo" };

    // The user-manual link compiled in; empty for the shipped manual. The README names it.
    static const char* const userManualLink;

    // Starts the desktop's opener for the address and returns at once, leaving no child process behind.
    static void openInDefaultBrowser (const juce::String& address);

private:
    // The dynamic-control button's colour (detector armed, and the master switch) and the input-mode glyph: set as
    // the bar opens, when the mode is cycled here, and on the timer tick for changes made elsewhere.
    void updateIndicators();
    void setUpButton (juce::TextButton& button, const juce::String& glyph, const juce::String& tooltip,
                      std::function<void()> action);
    void reselectActivePreset();
    void saveAs (const juce::File& file);
    void reportProblem (const juce::String& message);

    presetrules::ActivePresetComparison activePresetComparison;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
