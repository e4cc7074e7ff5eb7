#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwAmpModel.h"
#include "engine/dsp/KwRelaxed.h"
#include "engine/dsp/KwToneStack.h"

#include <array>

// The two-channel amplifier: per channel a tone stack around a neural model. Only the selected channel runs
// ("ch1orCh2" on = channel 2); its gain knob is the model's conditioning input, not a signal gain.
class KwAmp : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Loads both embedded models; a model that fails to load is logged and leaves its network silent (the
    // channel then passes its shaped input through).
    KwAmp();
    ~KwAmp() override;

    void bind (juce::AudioProcessorValueTreeState& state);
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Logs the value; the model ramps its conditioning to it over 150 ms. channel is 1 or 2.
    void setConditioningGain (float value, int channel);

    // New rate: both channels re-derived, then every amplifier setting re-read from the raw values.
    void prepare (double sampleRate, int blockSize);
    bool isOn() const noexcept { return params::isOn (isAmpOn); }
    void process (juce::dsp::AudioBlock<float>& block) noexcept;
    void reset (bool clearNetworkState) noexcept;
    // Both channels' tone stacks and networks cleared, their conditioning left to ramp on.
    void clearSignalState() noexcept
    {
        for (size_t c = 0; c < 2; ++c)
        {
            toneStacks[c]->reset();
            models[c]->clearSignalState();
        }
    }
    // Both channels' conditioning at the gain knobs' values at once, without the 150 ms ramp.
    void snapConditioning() noexcept
    {
        for (auto* m : models)
            m->snapConditioning();
    }

    KwToneStack toneStack1 { 1000.0f, 500.0f, 150.0f, 1.3f, -0.8f, -1.3f, 2.5f };
    KwToneStack toneStack2 { 1000.0f, 500.0f, 150.0f, 0.0f, 0.0f, 0.0f, 3.2f };
    std::array<KwToneStack*, 2> toneStacks { &toneStack1, &toneStack2 };
    KwAmpModel model1, model2;
    std::array<KwAmpModel*, 2> models { &model1, &model2 };
    KwRelaxed<bool> ch1orCh2 { false };

private:
    struct ChannelParameters
    {
        params::Raw gain = nullptr, volume = nullptr, treble = nullptr, middle = nullptr, bass = nullptr;
    };

    void applyChannelParameters (int channel);

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    params::Raw isAmpOn = nullptr, channelSwitch = nullptr;
    std::array<ChannelParameters, 2> channelParameters;
};
