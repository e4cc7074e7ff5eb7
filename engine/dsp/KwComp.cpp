#include "engine/dsp/KwComp.h"

#include "engine/ConsoleLog.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
float decibelsToLinear (float dB) noexcept { return std::pow (10.0f, dB / 20.0f); }
} // namespace

template <typename Sample>
KwComp<Sample>::KwComp()
{
    setRatio (ratioVoicing);
    setAttack (attackVoicing);
    setRelease (releaseVoicing);

    this->setIdentity ("cmp", "Simple Compressor", "COMP", fxComp,
                       "Straightforward compressor \xe2\x80\x94 set the threshold and it smoothly tames your dynamics; "
                       "ratio, attack and release are voiced for a musical, all-purpose squeeze");
    this->controls.emplace_back ("threshold", "Compression", 0.0f, 1.0f, 0.6f, &thresholdKnob);
    this->applyDefaults();
}

// Finds the first breakpoint above the knob and interpolates from the one before it. For the
// threshold at 0.6 that is the segment 0.5 to 0.7: -25 - 10.5 * 0.5 = -30.25 dB. A knob of 1 or
// more keeps i = 4, and a negative one extends the first segment.
template <typename Sample>
float KwComp<Sample>::interpolate (const std::array<float, 5>& table, float knob) noexcept
{
    size_t i = 4;
    if (knob < 1.0f)
        for (size_t j = 1; j < 5; ++j)
            if (knobPoints[j] > knob)
            {
                i = j;
                break;
            }
    return table[i - 1] + (table[i] - table[i - 1]) * (knob - knobPoints[i - 1]) / (knobPoints[i] - knobPoints[i - 1]);
}

template <typename Sample>
double KwComp<Sample>::fastPow (double r, double p) noexcept
{
    // The cast truncates toward zero, so p = -2.5 splits into -2 and -0.5. For ratio 5.6, p is
    // -0.821 and n is 0: the loop does not run and the whole result comes from the approximation.
    const int n = (int) p;
    double g = 1.0, square = r;
    for (unsigned e = (unsigned) std::abs (n); e != 0; e >>= 1, square *= square)
        if ((e & 1u) != 0)
            g *= square;
    if (n < 0)
        g = 1.0 / g;

    std::uint64_t bits;
    std::memcpy (&bits, &r, sizeof (bits));
    const auto high = (std::int32_t) (bits >> 32);
    // With r = 1 the high word is 1072693248, so p = -0.821 gives about 1072582503, which reads
    // back as 0.947 instead of 1.
    double word = (p - n) * ((double) high - 1072632447.0) + 1072632447.0;
    word = std::fmin (std::fmax (word, -2147483648.0), 2147483647.0); // NaN and infinity stay in the int range
    bits = (std::uint64_t) (std::uint32_t) (std::int32_t) word << 32;
    double fraction;
    std::memcpy (&fraction, &bits, sizeof (fraction));
    return g * fraction;
}

template <typename Sample>
float KwComp<Sample>::coefficientFor (float ms) const noexcept
{
    // At 48 kHz and 30 ms this is exp(-0.1309 / 30) = 0.9956. Times near zero give 0, which makes
    // the detector jump straight to the input and avoids the division.
    return ms > 0.001f ? std::exp (coefficientBase / ms) : 0.0f;
}

template <typename Sample>
void KwComp<Sample>::setThreshold (float knob)
{
    if (! std::isfinite (knob))
        return;
    consoleLog (LogLevel::info, "Setting %s Threshold: %.2f", this->name.c_str(), (double) knob);
    thresholdKnob = knob;
    const float linear = decibelsToLinear (interpolate (thresholdTable, knob));
    thresholdLinear = linear;
    thresholdInverse = 1.0f / linear;
    makeupGain = decibelsToLinear (interpolate (makeupTable, knob));
}

template <typename Sample>
void KwComp<Sample>::setRatio (float knob)
{
    if (! std::isfinite (knob))
        return;
    // The exponent applies to the gain, not the level, hence the -1: ratio 5.6 gives 1 / 5.6 - 1 =
    // -0.821, and the gain falls as the envelope rises.
    ratioExponent = 1.0f / interpolate (ratioTable, knob) - 1.0f;
}

template <typename Sample>
void KwComp<Sample>::setAttack (float knob)
{
    if (! std::isfinite (knob))
        return;
    attackKnob = knob;
    attackCoefficient = coefficientFor (interpolate (attackTable, knob));
}

template <typename Sample>
void KwComp<Sample>::setRelease (float knob)
{
    if (! std::isfinite (knob))
        return;
    releaseKnob = knob;
    releaseCoefficient = coefficientFor (interpolate (releaseTable, knob));
}

template <typename Sample>
void KwComp<Sample>::prepare (double sampleRate, int)
{
    // Must be set before the two calls below, which read it through coefficientFor.
    coefficientBase = (float) (-2.0 * 3.14159265358979323846 / (sampleRate * 0.001));
    setAttack (attackKnob);
    setRelease (releaseKnob);
}

template <typename Sample>
void KwComp<Sample>::reset()
{
    envelope[0] = envelope[1] = 0.0f;
}

template <typename Sample>
void KwComp<Sample>::applySetting (const std::string& controlId, const FxJson& value)
{
    if (controlId == "threshold")
        setThreshold (value.get<float>());
    else
        KwAudioFx<Sample>::applySetting (controlId, value);
}

template <typename Sample>
void KwComp<Sample>::process (Sample** channels, int numSamples, int numChannels)
{
    if (! this->enabled)
        return;

    const float threshold = thresholdLinear, inverse = thresholdInverse, makeup = makeupGain;
    const double exponent = ratioExponent;
    const float attack = attackCoefficient, release = releaseCoefficient;

    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        Sample* x = channels[c];
        float env = envelope[c];
        for (int i = 0; i < numSamples; ++i)
        {
            const float a = std::fabs ((float) x[i]);
            env = nextEnvelope (env, a, attack, release);
            const float gain = threshold > env ? makeup
                                               : (float) fastPow ((double) env * inverse, exponent) * makeup;
            x[i] = (Sample) (gain * x[i]);
        }
        envelope[c] = env;
    }
}

template <typename Sample>
void KwComp<Sample>::follow (const Sample* const* channels, int numSamples, int numChannels) noexcept
{
    const float attack = attackCoefficient, release = releaseCoefficient;
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        float env = envelope[c];
        for (int i = 0; i < numSamples; ++i)
            env = nextEnvelope (env, std::fabs ((float) channels[c][i]), attack, release);
        envelope[c] = env;
    }
}

template class KwComp<float>;
