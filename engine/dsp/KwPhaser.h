#pragma once

// Six-stage phaser: first-order all-passes H(z) = (S - z^-1) / (1 - S z^-1), S = (1 - t) / (1 + t),
// t = tan(pi fc / fs), all six at one centre fc swept by a parabolic-sine LFO: fc = 1600 Hz + 1400 depth Hz sin
// on the left, 1800 Hz + the same sweep on the right (LFO 0.06 to 2 Hz), S updated at control rate. Output = (allpass^6 * level + dry) * g,
// with g = 1 up to level 0.5 and then falling 4 dB per unit of level.

#include "engine/dsp/KwAudioFx.h"
#include "engine/dsp/KwLfo.h"

#include <array>

template <typename Sample>
class KwPhaser : public KwModulationFx<Sample>
{
public:
    KwPhaser();

    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (Sample** channels, int numSamples, int numChannels) override;
    void setLevel (float x) override;
    void setRate (float x) override;
    void setDepth (float x) override;

    static constexpr int stages = 6;
    static constexpr float leftCentreHz = 1600.0f;
    static constexpr float rightCentreHz = 1800.0f;

    float piOverRate = 3.14159265358979f / 48000.0f;
    KwRelaxed<float> rateHz { 0.0f };
    KwRelaxed<float> sweepHz { 0.0f };
    KwRelaxed<float> wetGain { 0.0f };
    KwRelaxed<float> outputGain { 1.0f };
    KwLfo lfo;

    // Per channel and stage: the stage's last output and its input's last value.
    struct Stages
    {
        std::array<float, stages> output {};
        std::array<float, stages> input {};
    };
    std::array<Stages, 2> state {};

    // The coefficient follows the LFO at control rate: computed every `controlInterval` samples and ramped
    // linearly in between (the sweep is at most 2 Hz, so the ramp stays within 1e-6 of the exact curve).
    static constexpr int controlInterval = 16;
    // Per channel: the coefficient of the last sample processed; unset after a reset.
    std::array<float, 2> coefficient {};
    std::array<bool, 2> coefficientSet {};

private:
    // The swept centre stays inside (0, fs/2), where every all-pass is stable.
    float maxCentreHz = 0.49f * 48000.0f;

    float runStages (Stages& s, float x, float coefficient) noexcept;
};

extern template class KwPhaser<float>;
