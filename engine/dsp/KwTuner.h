#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwTuner
{
public:
    void prepare (double sampleRate) { juce::ignoreUnused (sampleRate); }
    void bind (juce::AudioProcessorValueTreeState& state) { juce::ignoreUnused (state); }
    bool isActive() const noexcept { return false; }
    bool isMuted() const noexcept { return false; }
    void process (const float* left, const float* right, int numSamples) noexcept { juce::ignoreUnused (left, right, numSamples); }
};
