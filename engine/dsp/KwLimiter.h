#pragma once

// Output peak limiter on the first two channels (further channels pass untouched), one shared gain.
// Peak detector with instant attack, 25 ms hold and 30 ms release; target gain T / peak above the threshold T.
// Two gain stages follow the target: a slow one (300 ms both ways) and a fast one that drops at once and
// recovers in 30 ms, so the product never exceeds the target and the output stays at or below T.
// Time constants reach 99 % in the given time: c = 0.01^(1 / (ms fs 0.001)); 0 ms gives c = 0.

#include "engine/dsp/KwAudioFx.h"

#include <array>

template <typename Sample>
class KwLimiter : public KwAudioFx<Sample>
{
public:
    KwLimiter();

    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (Sample** channels, int numSamples, int numChannels) override;
    void applySetting (const std::string& controlId, const FxJson& value) override;

    void setThreshold (float dB);
    void updateCoefficients();

    float samplesPerMs = 48.0f;
    std::array<float, 4> timeMs { 0.0f, 30.0f, 300.0f, 300.0f };
    std::array<float, 4> coefficient {};
    float peakEnvelope = 0.0f;
    int holdCounter = 0;
    int holdSamples = 1200;
    float slowGain = 1.0f;
    float fastGain = 1.0f;
    KwRelaxed<float> thresholdDb { 0.0f };
    KwRelaxed<float> thresholdLinear { 1.0f };
};

extern template class KwLimiter<float>;
