#pragma once

// The cut filters: a second-order high-pass (the low cut, 50 to 150 Hz) at the start of the chain and a
// second-order low-pass (the high cut, 6 to 20 kHz) after the cabinet, both Q 0.707, one section per channel.

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwBiquad.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

class KwPrePostEQ_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bind (juce::AudioProcessorValueTreeState& state);
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Both pairs redesigned for the rate at the current "lowCutFreq" and "highCutFreq".
    void prepare (double sampleRate);
    void reset() noexcept;

    bool isLowCutOn() const noexcept { return params::isOn (isLowCutOnRaw); }
    bool isHighCutOn() const noexcept { return params::isOn (isHighCutOnRaw); }
    void processLowCut (juce::dsp::AudioBlock<float>& block) noexcept;
    void processHighCut (juce::dsp::AudioBlock<float>& block) noexcept;

    std::array<KwBiquad, 2> highPass, lowPass;

private:
    params::Raw isLowCutOnRaw = nullptr;
    params::Raw isHighCutOnRaw = nullptr;
    params::Raw lowCutFreqRaw = nullptr;
    params::Raw highCutFreqRaw = nullptr;
};
