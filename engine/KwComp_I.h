#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwComp_I
{
public:
    void prepare (double sampleRate, int blockSize) { juce::ignoreUnused (sampleRate, blockSize); }
    void bind (juce::AudioProcessorValueTreeState& state) { juce::ignoreUnused (state); }
    bool isOn() const noexcept { return false; }
    void process (juce::dsp::AudioBlock<float>& block) noexcept { juce::ignoreUnused (block); }
    void reset() noexcept {}
};
