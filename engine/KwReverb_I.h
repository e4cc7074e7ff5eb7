#pragma once

#include "engine/KwSwitchEdge.h"
#include "engine/ParameterBinding.h"
#include "engine/dsp/KwPlateReverb.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// The plate reverb and its parameters "isReverbOn", "isReverbSpillOverOn" and "reverbLevel".
// Switching on starts a fresh network and cuts any tail. Switching off with spill-over on keeps the tail: the
// network runs on with silent input until a one-shot 15000 ms timer on the message thread ends it (or the reverb
// is switched on again). The audio thread finds both switches itself at the start of a block.
class KwReverb_I : public juce::AudioProcessorValueTreeState::Listener, public juce::Timer
{
public:
    static constexpr int spillOverMs = 15000;

    void bind (juce::AudioProcessorValueTreeState& state);
    // Prepares the unit and re-applies the level from the parameter value.
    void prepare (double sampleRate, int blockSize);
    // The reverb while it is on, its tail while one is active, otherwise nothing.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;
    // Audio thread only (prepare, the processor's own resets).
    void reset() noexcept;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    KwPlateReverb<float> unit;
    KwRelaxed<bool> tailActive { false };
    params::Raw isReverbOnRaw = nullptr;
    params::Raw isReverbSpillOverOnRaw = nullptr;
    params::Raw reverbLevelRaw = nullptr;

private:
    KwSwitchEdge onSwitch;
};
