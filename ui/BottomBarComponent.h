#pragma once

#include "engine/KwDelayedCalls.h"
#include "engine/KwPluginAudioProcessor.h"
#include "ui/KwLookAndFeel.h"
#include "ui/MeterComponent.h"

#include <array>
#include <memory>

// The strip at the bottom of the editor: input meters, gain, noise gate and its threshold on the left; output
// meters, gain and the low- and high-cut filters on the right; the logo and the version in the middle. Ctrl+click
// on the logo saves a screenshot of the editor. The editor paints the plate beneath; the three switches re-colour
// their slider tracks.
class BottomBarComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit BottomBarComponent (KwPluginAudioProcessor& processor);
    ~BottomBarComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

    // Repaints the four meters; runs at every vertical blank of the display.
    void repaintMeters();

    // With Ctrl held: writes a PNG of the editor at 2.5 times its size with rounded transparent corners to the
    // Desktop folder (the home folder when there is none), says where it went or that it failed, and returns the
    // file written; juce::File() when nothing was written.
    juce::File takeScreenshot();

    // Value texts of the gate and cut sliders.
    static juce::String decibelIntegerText (double value);
    static juce::String hertzText (double value);
    static juce::String kilohertzText (double value);

    MeterComponent& getMeter (int index) { return *meters[(size_t) index]; }
    juce::ToggleButton& getGateToggle() { return gateToggle; }
    juce::ToggleButton& getLowCutToggle() { return lowCutToggle; }
    juce::ToggleButton& getHighCutToggle() { return highCutToggle; }
    juce::Slider& getGateSlider() { return gateSlider; }
    juce::Slider& getLowCutSlider() { return lowCutSlider; }
    juce::Slider& getHighCutSlider() { return highCutSlider; }
    juce::Slider& getInputGainKnob() { return inputGainKnob; }
    juce::Slider& getOutputGainKnob() { return outputGainKnob; }
    juce::TextButton& getScreenshotButton() { return screenshotButton; }
    juce::Label& getVersionLabel() { return versionLabel; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void showNote (const juce::String& text);
    void updateTrackColours();

    KwPluginAudioProcessor& processor;
    juce::Font logoFont;
    KwLookAndFeel lookAndFeel;
    juce::Label logoLabel, inputLabel, outputLabel, versionLabel;
    juce::ToggleButton gateToggle, lowCutToggle, highCutToggle;
    std::array<std::unique_ptr<ButtonAttachment>, 3> toggleAttachments;
    MeterComponent inputMeterLeft, inputMeterRight, outputMeterLeft, outputMeterRight;
    std::array<MeterComponent*, 4> meters { &inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight };
    juce::VBlankAttachment meterRepaint;
    juce::Slider gateSlider, lowCutSlider, highCutSlider, inputGainKnob, outputGainKnob;
    std::array<std::unique_ptr<SliderAttachment>, 5> sliderAttachments;
    juce::TextButton screenshotButton;
    bool ctrlHeld = false;
    // Puts the version back after a screenshot note; owned, so nothing is left pending when the bar goes.
    KwDelayedCalls noteEnd { [this] { versionLabel.setText (VESKA_VERSION_STRING, juce::dontSendNotification); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBarComponent)
};
