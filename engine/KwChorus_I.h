#pragma once

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwChorus.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// A modulation unit (chorus or phaser) and its five parameters: an on switch, a placement (`ModPlacement`, the
// integer part of its value), level, rate and depth. The chain calls processAt at each of the three placements;
// the unit runs at the one selected while it is on. Switching it on asks for a reset, which the audio thread
// runs before the unit next processes.
template <typename Unit>
class KwModulation_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    struct ParameterIds
    {
        const char* on;
        const char* placement;
        const char* level;
        const char* rate;
        const char* depth;
    };

    explicit KwModulation_I (ParameterIds parameterIds) : ids (parameterIds) {}

    void bind (juce::AudioProcessorValueTreeState& state)
    {
        onRaw = params::raw (state, ids.on);
        placementRaw = params::raw (state, ids.placement);
        depthRaw = params::raw (state, ids.depth);
        rateRaw = params::raw (state, ids.rate);
        levelRaw = params::raw (state, ids.level);
        params::listen (state, this, { ids.on, ids.level, ids.rate, ids.depth });
    }

    // Prepares the unit and re-applies level, rate and depth from the parameter values.
    void prepare (double sampleRate, int blockSize)
    {
        unit.prepare (sampleRate, blockSize);
        unit.setLevel (params::value (levelRaw));
        unit.setRate (params::value (rateRaw));
        unit.setDepth (params::value (depthRaw));
    }

    void processAt (juce::dsp::AudioBlock<float>& block, int placement) noexcept
    {
        unit.runRequestedReset();
        if (params::isOn (onRaw) && params::integerPart (placementRaw) == placement)
            unit.processBlock (block);
    }

    // Audio thread only (prepare, the processor's own resets).
    void reset() noexcept { unit.reset(); }

    void parameterChanged (const juce::String& parameterID, float newValue) override
    {
        if (parameterID == ids.on)
        {
            if (params::integerOf (newValue) == 1)
                unit.requestReset();
        }
        else if (parameterID == ids.level)
            unit.setLevel (newValue);
        else if (parameterID == ids.rate)
            unit.setRate (newValue);
        else if (parameterID == ids.depth)
            unit.setDepth (newValue);
    }

    Unit unit;
    params::Raw onRaw = nullptr;
    params::Raw placementRaw = nullptr;
    params::Raw levelRaw = nullptr;
    params::Raw rateRaw = nullptr;
    params::Raw depthRaw = nullptr;

private:
    const ParameterIds ids;
};

class KwChorus_I : public KwModulation_I<KwChorus<float>>
{
public:
    KwChorus_I() : KwModulation_I ({ "isChorusOn", "isChorusMonoStereo", "chorusLevel", "chorusRate", "chorusDepth" }) {}
};
