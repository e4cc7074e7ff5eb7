#pragma once

// Three-voice chorus on one delay line. The line holds the mono sum (a + b) / 2 after a 4500 Hz, Q 0.707
// low-pass; voice v reads it at (1 + m_v) D_v with D = 28, 23.4, 20.6 ms and m_v the voice's parabolic-sine LFO
// (x, 2x, 3x Hz for the rate knob x, amplitude 0.15 x for the depth knob x: +-4.5 % at depth 0.3).
// Stereo: left = (r1 + r2 + k r3) wet + a dry, right = (r3 + r2 + k r1) wet + b dry, k = 10^-0.6; mono sums all
// three voices. Both sides are scaled by the output gain, which with the dry and wet gains follows the level knob.

#include "engine/dsp/KwAudioFx.h"
#include "engine/dsp/KwBiquad.h"
#include "engine/dsp/KwDelayLine.h"
#include "engine/dsp/KwLfo.h"

#include <array>

template <typename Sample>
class KwChorus : public KwModulationFx<Sample>
{
public:
    KwChorus();

    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (Sample** channels, int numSamples, int numChannels) override;
    void setLevel (float x) override;
    void setRate (float x) override;
    void setDepth (float x) override;

    std::array<KwRelaxed<float>, 3> voiceRate {};
    std::array<KwRelaxed<float>, 3> voiceDepth {};
    KwRelaxed<float> dryGain { 1.0f }, wetGain { 0.5f }, outputGain { 1.0f };
    float crossGain = 0.25118864f;
    std::array<float, 3> voiceDelayMs { 28.0f, 23.4f, 20.6f };
    std::array<float, 3> voiceDelaySamples {};
    std::array<KwLfo, 3> lfo;
    KwDelayLine line;
    KwBiquad inputFilter;
};

extern template class KwChorus<float>;
