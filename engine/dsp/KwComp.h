#pragma once

// Hard-knee feed-forward compressor, one detector per channel (no stereo link), at most two channels.
// Detector: env = (env - |x|) c + |x| with c = exp(-2 pi / (fs 0.001 ms)), attack while |x| rises above env.
// Above the threshold T the level follows T (env / T)^(1 / ratio); the power is the fast bit-level
// approximation below (its error, about -0.47 dB at env = T for ratio 5.6, is part of the sound); the make-up
// gain applies everywhere. One knob (0..1) moves threshold and make-up together along breakpoint tables;
// ratio, attack and release sit at fixed voicings.

#include "engine/dsp/KwAudioFx.h"

#include <array>

template <typename Sample>
class KwComp : public KwAudioFx<Sample>
{
public:
    KwComp();

    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (Sample** channels, int numSamples, int numChannels) override;
    void applySetting (const std::string& controlId, const FxJson& value) override;
    // While the compressor is switched off the detectors follow the signal as process would, so that switching
    // on starts from the level playing rather than from an old or empty envelope (a swell while it attacks).
    void follow (const Sample* const* channels, int numSamples, int numChannels) noexcept;

    void setThreshold (float knob);
    void setRatio (float knob);
    void setAttack (float knob);
    void setRelease (float knob);

    // The breakpoint tables, linear in the knob between the points; the last segment extends beyond 1.
    static float interpolate (const std::array<float, 5>& table, float knob) noexcept;
    // r^p as the compressor computes it: integer part by square-and-multiply, fraction by the exponent-field
    // approximation (a double whose high word is p (H - 1072632447) + 1072632447, H the high word of r).
    static double fastPow (double r, double p) noexcept;

    KwRelaxed<float> thresholdKnob { 0.0f };
    KwRelaxed<float> attackKnob { 0.0f };
    KwRelaxed<float> releaseKnob { 0.0f };
    KwRelaxed<float> makeupGain { 1.0f };
    KwRelaxed<float> coefficientBase { -0.1309f };
    KwRelaxed<float> thresholdLinear { 1.0f };
    KwRelaxed<float> thresholdInverse { 1.0f };
    KwRelaxed<float> ratioExponent { 0.0f };
    KwRelaxed<float> attackCoefficient { 0.0f };
    KwRelaxed<float> releaseCoefficient { 0.0f };
    float envelope[2] = { 0.0f, 0.0f };

    static constexpr std::array<float, 5> knobPoints { 0.0f, 0.3f, 0.5f, 0.7f, 1.0f };
    static constexpr std::array<float, 5> ratioTable { 1.03f, 3.2f, 5.6f, 16.0f, 300.0f };
    static constexpr std::array<float, 5> attackTable { 0.5f, 1.0f, 5.0f, 10.0f, 50.0f };       // ms
    static constexpr std::array<float, 5> releaseTable { 100.0f, 200.0f, 400.0f, 800.0f, 1000.0f }; // ms
    static constexpr std::array<float, 5> thresholdTable { -6.5f, -12.0f, -25.0f, -35.5f, -50.0f }; // dB
    static constexpr std::array<float, 5> makeupTable { 0.0f, 0.0f, 4.0f, 13.0f, 25.0f };           // dB

    // The fixed voicings of the knobs the user does not see: ratio 5.6, attack 30 ms, release 700 ms.
    static constexpr float ratioVoicing = 0.5f;
    static constexpr float attackVoicing = 0.85f;
    static constexpr float releaseVoicing = 0.65f;

private:
    static float nextEnvelope (float env, float a, float attack, float release) noexcept
    {
        return (env - a) * (a > env ? attack : release) + a;
    }
    float coefficientFor (float ms) const noexcept;
};

extern template class KwComp<float>;
