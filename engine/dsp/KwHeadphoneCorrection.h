#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwHeadphoneCorrection
{
public:
    void prepare (double sampleRate) { juce::ignoreUnused (sampleRate); }
    bool isEnabled() const noexcept { return false; }
    void process (juce::dsp::AudioBlock<float>& block) noexcept { juce::ignoreUnused (block); }
    void reset() noexcept {}
    // A name not in the profile table switches the correction off.
    void selectModelByName (const juce::String& name) { juce::ignoreUnused (name); }
    juce::String getCurrentModelName() const { return "FLAT"; }
};
