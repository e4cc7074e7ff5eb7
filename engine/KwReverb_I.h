#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwReverb_I
{
public:
    void prepare (double sampleRate, int blockSize) { juce::ignoreUnused (sampleRate, blockSize); }
    void bind (juce::AudioProcessorValueTreeState& state) { juce::ignoreUnused (state); }
    // Runs the reverb when it is on, its spill-over tail while one is active, otherwise nothing.
    void process (juce::dsp::AudioBlock<float>& block) noexcept { juce::ignoreUnused (block); }
    void reset() noexcept {}
};
