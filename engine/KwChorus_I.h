#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwChorus_I
{
public:
    void prepare (double sampleRate, int blockSize) { juce::ignoreUnused (sampleRate, blockSize); }
    void bind (juce::AudioProcessorValueTreeState& state) { juce::ignoreUnused (state); }
    // Runs the chorus when it is on and its placement is `placement`.
    void process (juce::dsp::AudioBlock<float>& block, int placement) noexcept { juce::ignoreUnused (block, placement); }
    void reset() noexcept {}
};
