#pragma once

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwComp.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// The compressor and its parameters: "compCompression" (0..1) becomes the unit's threshold knob 0.1..0.8;
// "isCompOn" is read by the chain.
class KwComp_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void bind (juce::AudioProcessorValueTreeState& state);
    // Prepares the unit and re-applies the user's compression and the fixed ratio, attack and release voicings.
    void prepare (double sampleRate, int blockSize);
    bool isOn() const noexcept { return params::isOn (isCompOnRaw); }
    void process (juce::dsp::AudioBlock<float>& block) noexcept { unit.processBlock (block); }
    void follow (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const float* channels[2] = { block.getChannelPointer (0),
                                     block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr };
        unit.follow (channels, (int) block.getNumSamples(), (int) std::min<size_t> (block.getNumChannels(), 2));
    }
    void reset() noexcept { unit.reset(); }

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static float thresholdKnobFor (float compression) noexcept { return 0.7f * compression + 0.1f; }

    KwComp<float> unit;
    params::Raw isCompOnRaw = nullptr;
    params::Raw compCompressionRaw = nullptr;
};
