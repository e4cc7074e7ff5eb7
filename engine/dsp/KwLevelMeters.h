#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwLevelMeters
{
public:
    void prepare (double sampleRate) { juce::ignoreUnused (sampleRate); }
    // First call of a block: input levels; second call: output levels.
    void updateInput (const juce::dsp::AudioBlock<float>& block) noexcept { juce::ignoreUnused (block); }
    void updateOutput (const juce::dsp::AudioBlock<float>& block) noexcept { juce::ignoreUnused (block); }
    void clear() noexcept {}
};
