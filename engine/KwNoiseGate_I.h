#pragma once

// Noise gate: the detector follows the signal after the low cut, the gain it decides is applied after the
// amplifier, cabinet and high cut (so it also silences what they add).
//   meanSquare = x^2 + (meanSquare - x^2) a_ms           50 ms smoothing of the squared signal
//   envelope   = r + (envelope - r) k,  r = sqrt(meanSquare), k = attack (rising) or release, both 100 ms
//   gain       = t + (gain - t) a_g,  t = 1 above the threshold, else 0;  100 ms smoothing
// with a = exp(-2 pi / (sampleRate * 0.001 * ms)). While the gate is switched off the threshold is -100 dB, so any
// signal above that passes and digital silence still closes the gate.

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwRelaxed.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

struct KwNoiseGate
{
    float coefficientBase = -2.0f * 3.14159265358979f / (48000.0f * 0.001f);
    KwRelaxed<bool> on { true };
    KwRelaxed<float> thresholdDb { -80.0f };
    KwRelaxed<float> thresholdLinear { 0.0001f };
    float meanSquareCoefficient = 0.0f;
    std::array<float, 2> meanSquare {};
    float attackMs = 100.0f, releaseMs = 100.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    std::array<float, 2> envelope {};
    float gainCoefficient = 0.0f;
    // Kept in double: in single precision the smoothing stalls 2.3e-5 short of its target (the step falls below
    // half an ulp), while in double an open gate reaches a gain of exactly 1 and passes the signal unchanged.
    std::array<double, 2> gain { 1.0, 1.0 };
};

class KwNoiseGate_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    KwNoiseGate_I();

    void bind (juce::AudioProcessorValueTreeState& state);
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Audio thread. Gain buffers of 2 * blockSize samples; threshold and switch re-read from the parameters.
    void prepare (double sampleRate, int blockSize);
    void updateCoefficients() noexcept;
    // States and gains to 0: after a reset the gate fades in over its gain smoothing.
    void reset() noexcept;

    // Follows the block's channels (one or two) and records each sample's gate gain; the block is not changed.
    void detect (const juce::dsp::AudioBlock<float>& block) noexcept;
    // Multiplies the block's channels by the gains the last detect recorded.
    void applyGain (juce::dsp::AudioBlock<float>& block) noexcept;

    const KwNoiseGate& state() const noexcept { return gate; }

private:
    void setThreshold (bool on, float dB) noexcept;

    KwNoiseGate gate;
    std::array<std::vector<float>, 2> gainBuffers;
    params::Raw isGateOnRaw = nullptr;
    params::Raw gateThresholdRaw = nullptr;
};
