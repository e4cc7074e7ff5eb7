#pragma once

#include "ui/CardComponent.h"

#include <array>
#include <optional>

// The delay card of the Echo page: level, feedback, time division and tempo knobs, the digital/analog and
// mono/stereo switches around a small bar, spill-over and power. The tempo caption accepts a typed tempo. In a
// plug-in host only, a sync switch and a one-second timer make the tempo follow the host's.
class DelayComponent : public CardComponent, private juce::Timer
{
public:
    explicit DelayComponent (KwPluginAudioProcessor& processor);
    ~DelayComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The tempo a typed text asks for: the integer at its start (leading blanks and one sign allowed, 0 without a
    // digit), or nothing when that is outside the tempo range. Long digit runs cannot overflow.
    static std::optional<int> tempoFromText (const juce::String& text);

    void onBpmTextChanged();
    void timerCallback() override;

    static constexpr int lowestBpm = 40, highestBpm = 180;
    const std::array<juce::String, 15> divisionNames { "1/16 T", "1/32 D", "1/16", "1/8 T", "1/16 D",
                                                       "1/8",    "1/4 T",  "1/8 D", "1/4", "1/2 T",
                                                       "1/4 D",  "1/2",    "1/1 T", "1/2 D", "1/1" };
    juce::Rectangle<float> modeBar;

private:
    juce::Slider& divisionKnob() { return *knobs[2]; }
    juce::Slider& bpmKnob() { return *knobs[3]; }
    juce::Label& divisionCaption() { return *captions[2]; }
    juce::Label& bpmCaption() { return *captions[3]; }
    void updateColours() override;
    void updateDivisionLabel();
    void updateBpmLabel();

    const bool hasSync;
    params::Raw isDelaySyncOnRaw = nullptr;
};
