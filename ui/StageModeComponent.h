#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/KwLookAndFeel.h"
#include "ui/OverlayComponent.h"
#include "ui/PresetLists.h"
#include "ui/StageModeSettingsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The stage-mode page over the preset bar and the amplifier panel: the current scene's name, its six slots (name,
// switch, preset list), previous and next scene, the command table and close. Names are edited in place and
// saved in the stage-mode file; a slot's list stores its preset name without loading; a slot switch loads it.
// The page follows the processor's scene and slot.
class StageModeComponent : public OverlayComponent,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public KwPluginAudioProcessor::StageModeListener
{
public:
    static constexpr int slotCount = 6;

    explicit StageModeComponent (KwPluginAudioProcessor&);
    ~StageModeComponent() override;

    void stageModeChanged() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // Lists the presets afresh in every slot, selects the scene's names and shows the page (the editor's
    // stage-mode button).
    void refreshAndShow();
    void showSettings();
    void onSceneNameEdited();
    void onSlotNameEdited (int slot);

    void paint (juce::Graphics&) override;
    void resized() override;

    KwPluginAudioProcessor& processor;
    KwLookAndFeel lookAndFeel;
    StageModeSettingsComponent settingsOverlay;
    float margin = 10.0f;
    juce::TextButton closeButton, settingsButton, previousButton, nextButton;
    juce::Label sceneNameLabel { "Scene 1", "Scene 1" };
    float slotCornerSize = 50.0f;
    std::array<juce::Rectangle<float>, slotCount> slotAreas;
    std::array<juce::Colour, slotCount> slotColours;
    std::array<juce::Rectangle<float>, slotCount> slotNameAreas;
    std::array<juce::Colour, slotCount> slotNameColours;
    std::array<juce::Label, slotCount> slotNameLabels;
    std::array<juce::ToggleButton, slotCount> slotButtons;
    std::array<juce::ComboBox, slotCount> slotPresetBoxes;
    std::array<juce::PopupMenu, slotCount> factoryMenus, userMenus;
    presetlists::PresetFolders presets;
    // What the last scan found, under the names the panel has always shown it by.
    const int& factoryPresetCount = presets.factoryCount;
    const int& userPresetCount = presets.userCount;

private:
    void setUpButton (juce::TextButton& button, const juce::String& glyph, const juce::String& tooltip,
                      const char* styleId, std::function<void()> action);
    void storeName (juce::Label& label, const juce::Identifier& member);
    void updateSlotColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeComponent)
};
