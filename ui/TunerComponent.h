#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/KwLookAndFeel.h"
#include "ui/UiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The moving part of the tuner page: the note letter with its sharp sign, a fixed ring, and a sphere that slides
// sideways by the deviation in cents. Ring and sphere turn green within 3 cents.
class TunerSphereComponent : public juce::Component
{
public:
    TunerSphereComponent();

    // An empty note shows nothing but the light ring.
    void setNote (const juce::String& note, bool sharp, float cents);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label noteLabel { "B", "B" };
    juce::Label sharpLabel { "#", "#" };
    juce::Rectangle<float> ringArea;
    float ringThickness = 1.0f;
    juce::Colour ringColour = UiPalette::light;
    juce::Rectangle<float> sphereArea;
    juce::Colour sphereColour = UiPalette::green;
    float centsScale = 1.0f;
};

// The tuner page: while visible it reads the pitch the processor's tuner has detected every 41 ms and shows the
// nearest equal-tempered note of the reference pitch ("tunerPitch", 432 to 445 Hz) and the deviation in cents
// from it. It also holds the reference pitch buttons and the mute switch ("isTunerMuted").
class TunerComponent : public juce::Component, private juce::Timer, private juce::Button::Listener
{
public:
    explicit TunerComponent (KwPluginAudioProcessor& processor);
    ~TunerComponent() override;

    struct Reading
    {
        juce::String note; // empty: no pitch
        bool sharp = false;
        double cents = 0.0;
    };
    // The note nearest to `frequency` for the reference A `reference` (both Hz). No note for frequencies below 20 Hz
    // and for values that are not finite.
    static Reading readingFor (double frequency, double reference);
    // "+19.6", "-12.0", "-0.0": the sign, then the magnitude with one decimal.
    static juce::String centsText (double cents);

    void visibilityChanged() override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    KwPluginAudioProcessor& processor;
    KwLookAndFeel tunerLookAndFeel;
    juce::Colour tunerColour = UiPalette::accent;
    juce::Label titleLabel { "TUNER", "TUNER" };
    juce::Label centsLabel;
    juce::Label minusLabel { "-50", "-50" }, plusLabel { "+50", "+50" };
    juce::Label referenceLabel { "440", "440" };
    juce::ToggleButton muteToggle { IconGlyph::mute };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;
    juce::TextButton lowerButton { IconGlyph::prev, "Lower Pitch" }, higherButton { IconGlyph::next, "Higher Pitch" };
    juce::Slider pitchSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pitchAttachment;
    juce::Rectangle<float> scaleBar;
    juce::Rectangle<float> centreDisc;
    TunerSphereComponent sphere;

private:
    void buttonClicked (juce::Button* button) override;
    void updateReferenceLabel();
};
