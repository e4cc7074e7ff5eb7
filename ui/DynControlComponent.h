#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/KwLookAndFeel.h"
#include "ui/OverlayComponent.h"
#include "ui/UiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The dynamic-control overlay: the master switch, BALANCE and SMOOTH of the detector, and ten rows that each
// enable one morph target and set its rhythm and lead values. Every control is attached to its parameter; the
// overlay keeps nothing of its own.
class DynControlComponent : public OverlayComponent
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    static constexpr int rowCount = dynamicControlRowCount;

    explicit DynControlComponent (KwPluginAudioProcessor&);
    ~DynControlComponent() override;

    // "Balanced" at 0.5, else how far towards the lead or the rhythm side, in per cent.
    static juce::String balanceText (double value);

    void paint (juce::Graphics&) override;
    void resized() override;

    KwPluginAudioProcessor& processor;
    KwLookAndFeel lookAndFeel;
    float cornerSize = 10.0f;
    juce::Label balanceLabel { "BALANCE", "BALANCE" };
    juce::Label rhythmHeader { "RHYTM / BASS", "RHYTM / BASS" };
    juce::Label leadHeader { "LEAD / TREBLE", "LEAD / TREBLE" };
    juce::Label smoothLabel { "SMOOTH", "SMOOTH" };
    juce::Label paramHeader { "PARAM", "PARAM" };
    juce::TextButton closeButton;
    juce::Viewport rowViewport;
    juce::Component rowContainer; // after the viewport, so it goes first; the viewport does not own it
    std::array<juce::Label, rowCount> rowLabels;
    std::array<juce::Slider, rowCount> rhythmSliders, leadSliders;
    std::array<juce::ToggleButton, rowCount> rowToggles;
    std::array<std::unique_ptr<ButtonAttachment>, rowCount> rowToggleAttachments;
    std::array<std::unique_ptr<SliderAttachment>, rowCount> rhythmAttachments, leadAttachments;
    juce::ToggleButton masterToggle;
    std::unique_ptr<ButtonAttachment> masterAttachment;
    juce::Slider balanceSlider;
    std::unique_ptr<SliderAttachment> balanceAttachment;
    juce::Slider smoothSlider;
    std::unique_ptr<SliderAttachment> smoothAttachment;

private:
    void updateColours();
    void setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, const char* styleId,
                      std::function<juce::String (double)> valueText);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynControlComponent)
};
