#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwDelay_I
{
public:
    void prepare (double sampleRate, int blockSize) { juce::ignoreUnused (sampleRate, blockSize); }
    void bind (juce::AudioProcessorValueTreeState& state) { juce::ignoreUnused (state); }
    // Runs the delay when it is on, its spill-over tail while one is active, otherwise nothing.
    void process (juce::dsp::AudioBlock<float>& block, bool stereoInput) noexcept { juce::ignoreUnused (block, stereoInput); }
    void reset() noexcept {}

    // Tap-tempo times in milliseconds of the high-resolution counter.
    double previousTapMs = 0.0;
    double lastTapMs = juce::Time::getMillisecondCounterHiRes();
};
