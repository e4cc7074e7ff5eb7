#pragma once

#include "engine/KwPluginAudioProcessor.h"

#include <functional>

// One horizontal level meter over -40..0 dB of one of the processor's four meter levels, growing from the left.
// Input meters draw a blue bar under a green one that fades in from -40 dB and is opaque above -10 dB; output
// meters a plain green bar. A full-scale level lights the clip marker at the right end for 10 s after the last
// full-scale paint; a click removes it.
class MeterComponent : public juce::Component
{
public:
    using Clock = std::function<juce::int64()>; // milliseconds from any fixed start

    MeterComponent (KwPluginAudioProcessor& processor, int meterIndex, bool coloured);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    void setClock (Clock newClock) { clock = std::move (newClock); }

    // The level in dB the meter shows, within -40..0; a level that is not a number reads as silence.
    static float displayedDecibels (float level) noexcept;

    static constexpr juce::int64 clipHoldMs = 10000;

private:
    KwPluginAudioProcessor& processor;
    const int meterIndex;
    const bool coloured;
    juce::int64 clipHoldUntil = 0;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
