#include "engine/dsp/KwDiodeClipper.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double dcBlockerHz = 20.0;
} // namespace

double wrightOmega (double x) noexcept
{
    if (x <= -3.34145955276862)
        return std::exp (x);
    if (x >= 8.0)
    {
        // w0 = x - ln x makes exp (x - w0) x itself: the correction needs no exp.
        const double w0 = x - std::log (x);
        return w0 - (w0 - x) / (w0 + 1.0);
    }
    const double w0 = ((0.04775931364975583 - 0.0013142931498778 * x) * x + 0.3631952663804445) * x
                      + 0.6313183464296682;
    return w0 - (w0 - std::exp (x - w0)) / (w0 + 1.0);
}

void KwDiodeClipper::Section::designHighPass (double frequency, double T) noexcept
{
    const double wT = twoPi * frequency * T;
    const double K = 1.0 / (wT + 2.0);
    b0 = 2.0 * K;
    b1 = -2.0 * K;
    feedback = (2.0 - wT) * K;
}

void KwDiodeClipper::Section::designLowPass (double frequency, double T) noexcept
{
    const double wT = twoPi * frequency * T;
    const double K = 1.0 / (wT + 2.0);
    // b0 + b1 equals 1 - feedback, so a constant input passes at gain 1; the high-pass pair sums
    // to 0 and blocks it.
    b0 = wT * K;
    b1 = wT * K;
    feedback = (2.0 - wT) * K;
}

void KwDiodeClipper::Side::derive (double n, double vt, double rIs) noexcept
{
    ideality = n;
    scale = n * vt;
    reciprocal = 1.0 / scale;
    area = -scale * scale / 2.0;
    // Makes omega (offset) about rIs / scale, so the curve passes close to zero at x = 0. For n =
    // 1.44, scale is 0.03744 and offset about -17.44.
    offset = std::log (rIs / scale) + rIs / scale;
}

KwDiodeClipper::KwDiodeClipper (double positiveIdeality, double negativeIdeality)
{
    setIdealities (positiveIdeality, negativeIdeality);
    setSampleRate (48000.0);
    reset();
}

void KwDiodeClipper::setIdealities (double p, double n) noexcept
{
    positive.derive (p, thermalVoltage, currentResistance);
    negative.derive (n, thermalVoltage, currentResistance);
}

void KwDiodeClipper::setSampleRate (double sampleRate) noexcept
{
    samplePeriod = 1.0 / sampleRate;
    dcBlocker.designHighPass (dcBlockerHz, samplePeriod);
    // Forces both redesigns, as the coefficients depend on the sample period even when the cutoffs
    // stay the same.
    designedPreHighPass = designedPostLowPass = -1.0f;
    redesignChangedSections();
}

void KwDiodeClipper::redesignChangedSections() noexcept
{
    if (const float hz = preHighPassCutoff; hz != designedPreHighPass)
    {
        preHighPass.designHighPass (hz, samplePeriod);
        designedPreHighPass = hz;
    }
    if (const float hz = postLowPassCutoff; hz != designedPostLowPass)
    {
        postLowPass.designLowPass (hz, samplePeriod);
        designedPostLowPass = hz;
    }
}

double KwDiodeClipper::transfer (double x) const noexcept
{
    if (x >= 0.0)
        return x + currentResistance - positive.scale * wrightOmega (x * positive.reciprocal + positive.offset);
    return x - currentResistance + negative.scale * wrightOmega (-x * negative.reciprocal + negative.offset);
}

double KwDiodeClipper::antiderivative (double x) noexcept
{
    const Side& side = x >= 0.0 ? positive : negative;
    const double u = x >= 0.0 ? x : -x;
    lastOmega = wrightOmega (u * side.reciprocal + side.offset);
    return x * x / 2.0 + currentResistance * x + side.area * (lastOmega + 2.0) * lastOmega;
}

double KwDiodeClipper::clip (double g) noexcept
{
    const double F = antiderivative (g);
    const double step = g - previousInput;
    // A repeated input would make the quotient 0 / 0.
    const double y = std::fabs (step) < 1.0e-8 ? transfer ((g + previousInput) / 2.0)
                                                : (F - previousAntiderivative) / step;
    previousInput = g;
    previousAntiderivative = F;
    return y;
}

template <size_t channels>
void KwDiodeClipper::runPedal (KwDiodeClipper* const (&clippers)[channels], float* const (&samples)[channels],
                               int count) noexcept
{
    double gains[channels];
    for (size_t c = 0; c < channels; ++c)
    {
        clippers[c]->redesignChangedSections();
        gains[c] = clippers[c]->inputGain;
    }
    // The clipper remembers only its last input and antiderivative, nothing computed from them, so it runs as a
    // pass of its own between the sections' recurrences: the samples' omega evaluations are then independent
    // work the processor overlaps, instead of each waiting behind the filters of the sample before. The channels
    // share each pass, so that one channel's recurrences fill the other's waits.
    // The sections run on copies, which the compiler keeps in registers.
    Section pre[channels], dc[channels], post[channels];
    double dry[channels];
    for (size_t c = 0; c < channels; ++c)
    {
        pre[c] = clippers[c]->preHighPass;
        dc[c] = clippers[c]->dcBlocker;
        post[c] = clippers[c]->postLowPass;
        dry[c] = clippers[c]->dryGain;
    }
    constexpr int chunk = 64;
    double u[channels][chunk];
    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < channels; ++c)
                u[c][i] = pre[c].process (gains[c] * (double) samples[c][start + i]);
        for (size_t c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                u[c][i] = clippers[c]->clip (u[c][i]);
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < channels; ++c)
            {
                float& x = samples[c][start + i];
                x = (float) post[c].process (dc[c].process (u[c][i] + dry[c] * (double) x));
            }
    }
    for (size_t c = 0; c < channels; ++c)
    {
        clippers[c]->preHighPass = pre[c];
        clippers[c]->dcBlocker = dc[c];
        clippers[c]->postLowPass = post[c];
    }
}

void KwDiodeClipper::processPedal (float* samples, int count) noexcept
{
    KwDiodeClipper* const clippers[1] = { this };
    float* const channels[1] = { samples };
    runPedal (clippers, channels, count);
}

void KwDiodeClipper::processPedalPair (KwDiodeClipper& left, KwDiodeClipper& right, float* leftSamples,
                                       float* rightSamples, int count) noexcept
{
    KwDiodeClipper* const clippers[2] = { &left, &right };
    float* const channels[2] = { leftSamples, rightSamples };
    runPedal (clippers, channels, count);
}

void KwDiodeClipper::reset() noexcept
{
    lastOmega = wrightOmega (positive.offset);
    previousInput = 0.0;
    // This is F (0), where the terms in x vanish; starting from 0 would put an error of F (0) /
    // step into the first output.
    previousAntiderivative = (lastOmega + 2.0) * lastOmega * positive.area;
    preHighPass.clear();
    postLowPass.clear();
    dcBlocker.clear();
}
