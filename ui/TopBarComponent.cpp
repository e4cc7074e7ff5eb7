#include "ui/TopBarComponent.h"

#include "engine/ConsoleLog.h"
#include "state/PresetFile.h"
#include "state/PresetRules.h"
#include "state/UserManual.h"
#include "ui/PresetLists.h"
#include "ui/UiConstants.h"

#if JUCE_LINUX
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Empty: the button opens the manual the program writes beside the data folders.
#ifndef VESKA_USER_MANUAL_URL
#define VESKA_USER_MANUAL_URL ""
#endif

const char* const TopBarComponent::userManualLink = VESKA_USER_MANUAL_URL;

namespace
{
bool isPresetFile (const juce::File& file) { return file.hasFileExtension ("xml"); }

// The address the "User Manual" button opens: the build's own link when it names one, else the shipped manual.
juce::URL userManualAddress (const juce::File& dataFolder)
{
    const juce::String link (TopBarComponent::userManualLink);
    return link.isNotEmpty() ? juce::URL (link) : juce::URL (usermanual::page (dataFolder));
}
} // namespace

TopBarComponent::TopBarComponent (KwPluginAudioProcessor& p)
    : processor (p)
    , productFont (juce::Font (UiFonts::rivieraTypeface()))
    , presets (p.presetsFolder)
    , userManualUrl (userManualAddress (p.dataFolder))
    , inputModeGlyphs { IconGlyph::input_mono, IconGlyph::input_mix, IconGlyph::input_stereo }
{
    onProblem = [] (const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Presets", message);
    };
    openAddress = openInDefaultBrowser;

    productLabel.setText ("VESKA", juce::dontSendNotification);
    productLabel.setJustificationType (juce::Justification::horizontallyCentred);
    productLabel.setColour (juce::Label::textColourId, UiPalette::light);
    addAndMakeVisible (productLabel);

    setUpButton (saveAsButton, IconGlyph::save_as, "Save as", [this] { showSaveAs(); });
    setUpButton (saveButton, IconGlyph::save, "Save", [this] { savePreset(); });
    setUpButton (previousButton, IconGlyph::prev, "Previous", [this] { previousPreset(); });
    setUpButton (nextButton, IconGlyph::next, "Next", [this] { nextPreset(); });
    setUpButton (deleteButton, IconGlyph::delete_, "Delete", [this] { askDeletePreset(); });
    setUpButton (searchButton, IconGlyph::search, "Search", [this] { searchPreset(); });
    setUpButton (userManualButton, IconGlyph::question_mark, "User Manual", [this] { openUserManual(); });
    setUpButton (dynamicControlButton, IconGlyph::dynamic_control, "Dynamic Control", [this] {
        if (onDynamicControlClicked)
            onDynamicControlClicked();
    });
    setUpButton (inputModeButton, inputModeGlyphs[0], inputModeTooltips[0], [this] { cycleInputMode(); });
    setUpButton (stageModeButton, "STAGE MODE", {}, [this] {
        if (onStageModeClicked)
            onStageModeClicked();
    });
    stageModeButton.setComponentID (ComponentStyleId::smallText);

    scanPresets();
    presetBox.setSelectedId (currentPresetIndex(), juce::dontSendNotification);
    presetBox.setLookAndFeel (&lookAndFeel);
    presetBox.setJustificationType (juce::Justification::centred);
    presetBox.setWantsKeyboardFocus (false);
    presetBox.addListener (this);
    presetBox.setTextWhenNothingSelected ("Select a preset...");
    addAndMakeVisible (presetBox);

    processor.addStageModeListener (this);
    factoryMenu.setLookAndFeel (&lookAndFeel);
    userMenu.setLookAndFeel (&lookAndFeel);

    if (processor.isRunningStandalone())
        setUpButton (audioSettingsButton, IconGlyph::audio_settings, "Audio Settings", [this] {
            if (onAudioSettingsClicked)
                onAudioSettingsClicked();
        });

    addChildComponent (confirmOverlay);
    addChildComponent (saveAsOverlay);
    saveAsOverlay.saveCallback = [this] { onSaveAsConfirmed(); };
    updateIndicators();
    startTimer (1000);
}

TopBarComponent::~TopBarComponent()
{
    // No tick may reach a bar that is being taken apart. The look and feel is then detached
    // everywhere, since JUCE requires that no component still uses one when it is destroyed.
    stopTimer();
    for (auto* button : { &saveAsButton, &saveButton, &previousButton, &nextButton, &deleteButton, &searchButton,
                          &userManualButton, &dynamicControlButton, &inputModeButton, &stageModeButton,
                          &audioSettingsButton })
        button->setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
    factoryMenu.setLookAndFeel (nullptr);
    userMenu.setLookAndFeel (nullptr);
    processor.removeStageModeListener (this);
}

void TopBarComponent::setUpButton (juce::TextButton& button, const juce::String& glyph, const juce::String& tooltip,
                                   std::function<void()> action)
{
    button.setButtonText (glyph);
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::textColourOffId, UiPalette::light);
    button.setColour (juce::TextButton::textColourOnId, UiPalette::light.darker (0.05f));
    button.setWantsKeyboardFocus (false);
    button.setComponentID (ComponentStyleId::icon);
    button.setTooltip (tooltip);
    button.onClick = std::move (action);
    addAndMakeVisible (button);
}

//======================================================================================================================
void TopBarComponent::updateIndicators()
{
    const bool armed = processor.isDynamicDetectorArmed();
    const auto* on = processor.apvts.getRawParameterValue ("isDynControlOn");
    const auto colour = ! armed ? UiPalette::light : (on->load() != 0.0f ? UiPalette::green : UiPalette::orange);
    dynamicControlButton.setColour (juce::TextButton::textColourOffId, colour);
    dynamicControlButton.setColour (juce::TextButton::textColourOnId, colour.darker (0.05f));

    const int mode = juce::jlimit (0, 2, processor.inputMode.load());
    inputModeButton.setButtonText (inputModeGlyphs[(size_t) mode]);
    inputModeButton.setTooltip (inputModeTooltips[(size_t) mode]);
}

void TopBarComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    productLabel.setBounds (0, 0, (int) ((float) w * 0.1904f), h);
    productFont = productFont.withHeight ((float) h * 0.6f);
    productLabel.setFont (productFont);

    const int e = (int) ((float) h * 0.3061f);
    const int c = (int) ((float) w * 0.16f);
    const int d = (int) ((float) (w - c) * 0.5f);
    const int f = (int) ((float) (h - e) * 0.5f);
    // The list sits in the middle and the buttons grow outwards from it. For a bar of 1000 by 100
    // the list spans 420 to 580, the previous button starts at 384 and the next one at 586.
    presetBox.setBounds (d, f, c, e);

    const int g = (int) ((float) w * 0.012f);
    const int hg = (int) ((float) g * 0.5f);
    previousButton.setBounds (d - e - hg, f, e, e);
    saveButton.setBounds (previousButton.getX() - g - e, f, e, e);
    saveAsButton.setBounds (saveButton.getX() - g - e, f, e, e);
    nextButton.setBounds (c + hg + d, f, e, e);
    deleteButton.setBounds (nextButton.getX() + g + e, f, e, e);
    searchButton.setBounds (deleteButton.getX() + g + e, f, e, e);

    const int l = (h - 2 * e) / 3;
    int slot = 1;
    // Each call takes the next slot from the right edge. With e = 30 and l = 13 the buttons start
    // at w - 43, w - 86 and so on, so the order of the calls is the order on screen.
    const auto placeRight = [&] (juce::Component& button) { button.setBounds (w - slot++ * (e + l), l, e, e); };
    placeRight (userManualButton);
    if (processor.isRunningStandalone())
        placeRight (audioSettingsButton);
    placeRight (inputModeButton);
    placeRight (dynamicControlButton);

    const int t = dynamicControlButton.getBottom();
    const int x = dynamicControlButton.getX();
    // Spans from the left edge of the dynamic-control button to the right margin, so it has to be
    // placed after the row above and grows by one slot when the audio button is there.
    stageModeButton.setBounds (x, (int) ((float) (h - t) * 0.2f + (float) t), (w - l) - x,
                               (int) ((float) (h - t) * 0.6f));

    confirmOverlay.setBounds (0, 0, w, h);
    saveAsOverlay.setBounds (0, 0, w, h);
}

//======================================================================================================================
void TopBarComponent::scanPresets()
{
    presets.scan();
    presets.fillPresetBox (presetBox, factoryMenu, userMenu);
}

int TopBarComponent::currentPresetIndex() const
{
    const auto& path = processor.activePresetPath;
    if (path == processor.presetsFolder.getChildFile ("Default.xml").getFullPathName())
        return presetlists::defaultPresetId;
    return presets.idOf ([&path] (const juce::File& f) { return f.getFullPathName() == path; });
}

void TopBarComponent::reselectActivePreset()
{
    // Without notification, as the preset is already active and must not be loaded again. This
    // also replaces a marked name by the plain one; the next tick marks it again if the state
    // still differs.
    presetBox.setSelectedId (currentPresetIndex(), juce::dontSendNotification);
}

void TopBarComponent::stepPreset (int delta)
{
    const int selected = presetBox.getSelectedId();
    int target = delta + (selected != presetlists::noPresetId ? selected : rememberedPresetId);
    if (target > presetBox.getNumItems())
        target = presetlists::defaultPresetId;
    else if (target < presetlists::defaultPresetId)
        target = presetBox.getNumItems();
    presetBox.setSelectedId (target, juce::sendNotificationAsync);
}

void TopBarComponent::comboBoxChanged (juce::ComboBox*)
{
    const int id = presetBox.getSelectedId();
    if (id <= presetlists::noPresetId)
        return;
    if (id == presetlists::defaultPresetId)
    {
        processor.setActivePresetFile (processor.getDefaultPresetFile(), true, true);
        return;
    }
    const auto file = presets.fileForId (id, processor.getDefaultPresetFile());
    if (file.existsAsFile())
        processor.setActivePresetFile (file, true, true);
}

void TopBarComponent::stageModeChanged()
{
    reselectActivePreset();
}

//======================================================================================================================
void TopBarComponent::showSaveAs()
{
    saveAsOverlay.showEmpty();
}

void TopBarComponent::savePreset()
{
    // The active path may come from a stored state: only a preset file of ours is written over, anything else is
    // saved under a new name instead.
    const auto file = statefiles::fileFromAbsolutePath (processor.activePresetPath);
    // The test covers the whole presets folder, not just the user's part of it.
    if (! statefiles::isInside (processor.presetsFolder, file) || ! isPresetFile (file))
    {
        showSaveAs();
        return;
    }
    if (! processor.savePresetToFile (file))
        reportProblem ("Could not save the preset " + file.getFileNameWithoutExtension() + ".");
    // Runs after a failed save as well; the timer can then restore the marker, because the file
    // still differs from the state.
    reselectActivePreset();
}

void TopBarComponent::onSaveAsConfirmed()
{
    const auto name = saveAsOverlay.nameEditor.getText();
    const auto& userFolder = presets.userFolder;
    const auto file = userFolder.getChildFile (name + ".xml");
    // The overlay has refused names that are no file names; this holds whatever the overlay let through.
    if (presetNameProblem (name).isNotEmpty() || file.getParentDirectory() != userFolder)
        return;

    if (file.exists())
        confirmOverlay.ask ("REPLACE PRESET \"" + name.toUpperCase() + "\" ?", "REPLACE",
                            [this, file] { saveAs (file); });
    else
        saveAs (file);
}

void TopBarComponent::saveAs (const juce::File& file)
{
    // A failed write returns before anything changes: the active preset and the list stay as they
    // were.
    if (! processor.savePresetToFile (file))
    {
        reportProblem ("Could not save the preset " + file.getFileNameWithoutExtension() + ".");
        return;
    }
    // Made active, not loaded, and the stage-mode slot is kept.
    processor.setActivePresetFile (file, false, false);
    // The new file must be in the arrays before it can be selected, otherwise currentPresetIndex
    // would return 0.
    scanPresets();
    reselectActivePreset();
}

void TopBarComponent::askDeletePreset()
{
    const int id = presetBox.getSelectedId();
    if (id <= presetlists::defaultPresetId)
        return;
    // The entry that is selected is the one deleted, whatever becomes active meanwhile.
    const auto file = presets.fileForId (id, processor.getDefaultPresetFile());
    confirmOverlay.ask ("DELETE PRESET \"" + file.getFileNameWithoutExtension().toUpperCase() + "\" ?", "DELETE",
                        [this, file] { onDeleteConfirmed (file); });
}

void TopBarComponent::onDeleteConfirmed (const juce::File& file)
{
    if (! statefiles::isInside (processor.presetsFolder, file) || ! isPresetFile (file)
        || file == processor.getDefaultPresetFile())
        reportProblem ("Only presets in the presets folder can be deleted.");
    else if (! file.existsAsFile())
        reportProblem ("The preset " + file.getFileNameWithoutExtension() + " is no longer there.");
    else if (! file.deleteFile())
        reportProblem ("Could not delete the preset " + file.getFileNameWithoutExtension() + ".");

    scanPresets();
    presetBox.setSelectedId (presetlists::noPresetId, juce::dontSendNotification);
    rememberedPresetId = presetlists::defaultPresetId;
}

void TopBarComponent::searchPreset()
{
    const auto start = lastSearchFolder != juce::File() && lastSearchFolder.exists() ? lastSearchFolder
                                                                                     : presets.userFolder;
    searchChooser = std::make_unique<juce::FileChooser> ("Search Preset ...", start, "*.xml");
    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::canSelectMultipleItems;
    juce::Component::SafePointer<TopBarComponent> bar (this);
    searchChooser->launchAsync (chooserFlags, [bar] (const juce::FileChooser& chooser) {
        if (bar != nullptr)
            bar->onPresetFileChosen (chooser.getResults());
    });
}

void TopBarComponent::onPresetFileChosen (const juce::Array<juce::File>& results)
{
    lastSearchFolder = results.isEmpty() ? juce::File() : results.getFirst().getParentDirectory();

    const auto loaded = [this] (const juce::File& file, bool listed) {
        processor.setActivePresetFile (file, true, true);
        if (listed)
            reselectActivePreset();
    };
    const auto import = presetrules::importPresetFiles (results, presets.factoryFolder, presets.userFolder,
                                                        presets.userFiles, loaded);
    const auto& refused = import.refused;
    const auto& failed = import.failed;

    // One message for the whole choice, however many files it held.
    juce::StringArray told;
    if (! refused.isEmpty())
        told.add ("Not imported (not a preset): " + refused.joinIntoString (", ") + ".");
    if (! failed.isEmpty())
        told.add ("Could not copy into the user presets: " + failed.joinIntoString (", ") + ".");
    if (! told.isEmpty())
        reportProblem (told.joinIntoString ("\n"));

    scanPresets();
    reselectActivePreset();
}

void TopBarComponent::openUserManual()
{
    if (! userManualUrl.isEmpty() && openAddress)
        openAddress (userManualUrl.toString (true));
}

void TopBarComponent::openInDefaultBrowser (const juce::String& address)
{
   #if JUCE_LINUX
    // The framework's opener forks a shell and never waits for it: every call left a zombie until the program
    // ended. Here a go-between child starts the shell and ends at once, so it is waited for straight away and the
    // shell, left without a parent, is reaped by the system. The address reaches the shell as an argument, never
    // as command text.
    const char* const argv[] = { "/bin/sh", "-c",
                                 "xdg-open \"$1\" || x-www-browser \"$1\" || firefox \"$1\" || chromium \"$1\"",
                                 "sh", address.toRawUTF8(), nullptr };
    const auto child = fork();
    if (child == 0)
    {
        // Only async-signal-safe calls from here on: the program has other threads.
        setsid();
        if (fork() == 0)
        {
            // The browser must not keep the program's sockets, devices and files open.
            close_range (3, ~0u, 0);
            execv (argv[0], const_cast<char* const*> (argv));
            _exit (127);
        }
        _exit (0);
    }
    if (child > 0)
        while (waitpid (child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
   #else
    juce::URL (address).launchInDefaultBrowser();
   #endif
}

void TopBarComponent::cycleInputMode()
{
    processor.inputMode = (processor.inputMode.load() + 1) % 3;
    updateIndicators();
}

void TopBarComponent::reportProblem (const juce::String& message)
{
    consoleLog (LogLevel::error, "%s", message.toRawUTF8());
    if (onProblem)
        onProblem (message);
}

//======================================================================================================================
bool TopBarComponent::stateDiffersFromActivePreset()
{
    return activePresetComparison.soundDiffers (processor);
}

bool TopBarComponent::isMarked() const
{
    // Known from the list itself, so that a preset whose own name begins with the marker is never taken for one.
    if (presetBox.getSelectedId() != presetlists::noPresetId)
        return false;
    const int index = presetBox.indexOfItemId (rememberedPresetId);
    return index >= 0 && presetBox.getText() == modifiedMarker + presetBox.getItemText (index);
}

void TopBarComponent::timerCallback()
{
    updateIndicators();
    if (stateDiffersFromActivePreset())
    {
        if (isMarked() || presetBox.getSelectedId() <= presetlists::noPresetId || processor.presetLoading)
            return;
        rememberedPresetId = presetBox.getSelectedId();
        presetBox.setText (modifiedMarker + presetBox.getText(), juce::dontSendNotification);
    }
    else if (isMarked())
    {
        presetBox.setSelectedId (rememberedPresetId, juce::dontSendNotification);
    }
}
