#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/KwLookAndFeel.h"

#include <array>
#include <memory>

// The two-channel amplifier panel: power and channel switches in the middle, per channel a gain and a volume
// knob, three tone sliders with captions and a title. It paints nothing itself (the editor paints the plates and
// plinths beneath); its switches re-colour the children so the selected channel is lit and the other greyed.
class AmpComponent : public juce::Component, public juce::Button::Listener
{
public:
    enum KnobIndex
    {
        gain1 = 0,
        volume1,
        gain2,
        volume2,
        treble1,
        middle1,
        bass1,
        treble2,
        middle2,
        bass2,
        knobCount
    };

    explicit AmpComponent (KwPluginAudioProcessor& processor);
    ~AmpComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Slider& getKnob (int index) { return knobs[(size_t) index]; }
    juce::Label& getLabel (int index) { return labels[(size_t) index]; }
    juce::ToggleButton& getPowerToggle() { return powerToggle; }
    juce::ToggleButton& getChannelToggle() { return channelToggle; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void updateColours();

    KwPluginAudioProcessor& processor;
    KwLookAndFeel lookAndFeel;
    juce::Font titleFont;
    juce::Colour channelTwoColour;
    juce::Colour channelOneColour;
    std::array<juce::Label, 12> labels;
    juce::ToggleButton powerToggle;
    juce::ToggleButton channelToggle;
    juce::String channelOneGlyph, channelTwoGlyph;
    ButtonAttachment powerAttachment, channelAttachment;
    std::array<juce::Slider, knobCount> knobs;
    std::array<std::unique_ptr<SliderAttachment>, knobCount> knobAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpComponent)
};
