#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwPrePostEQ_I
{
public:
    void prepare (double sampleRate) { juce::ignoreUnused (sampleRate); }
    void bind (juce::AudioProcessorValueTreeState& state) { juce::ignoreUnused (state); }
    bool isLowCutOn() const noexcept { return false; }
    bool isHighCutOn() const noexcept { return false; }
    void processLowCut (juce::dsp::AudioBlock<float>& block) noexcept { juce::ignoreUnused (block); }
    void processHighCut (juce::dsp::AudioBlock<float>& block) noexcept { juce::ignoreUnused (block); }
    void reset() noexcept {}
};
