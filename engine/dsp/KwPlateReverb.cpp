#include "engine/dsp/KwPlateReverb.h"

#include "engine/ConsoleLog.h"

#include <array>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Whole samples of a time, in single precision as the network's tables are.
int samplesOf (double sampleRate, float seconds) noexcept { return (int) ((float) sampleRate * seconds); }

// Sizes a line for the rate. The fixed capacity holds every line up to 192 kHz; above it the buffer grows so that
// neither the length nor a tap is ever cut (a tap beyond the buffer would read outside it). Buffers never shrink,
// so a position left from an earlier, longer length still lies inside the buffer.
template <typename Line, typename Design>
void sizeLine (Line& line, const Design& design, double sampleRate)
{
    // At 48 kHz a 0.15 s line is 7200 samples and the 36000 capacity is kept; at 384 kHz it is
    // 57600 and the buffer grows to 57601. The length is at least 1, so even a zero time leaves a
    // valid slot.
    const int wanted = samplesOf (sampleRate, design.seconds);
    const auto capacity = (size_t) std::max (design.capacity, wanted + 1);
    if (line.buffer.size() < capacity)
        line.buffer.resize (capacity, 0.0f);
    line.length = std::clamp (wanted, 1, (int) line.buffer.size() - 1);
    line.gain = design.gain;
}

template <typename Line, typename Design>
void sizeTappedLine (Line& line, const Design& design, double sampleRate)
{
    sizeLine (line, design, sampleRate);
    // Taps are stored as absolute indices that move with the position, so both must be set
    // together: only from position 0 is a tap's offset equal to its index.
    line.position = 0;
    // The line holds six taps at most, so a design may not list more.
    line.tapCount = (int) design.tapSeconds.size();
    for (size_t i = 0; i < design.tapSeconds.size(); ++i)
    {
        const int t = samplesOf (sampleRate, design.tapSeconds[i]);
        // A larger offset means a shorter delay: in a 7200-sample line, offset 3216 reads the
        // value written 3984 samples ago. An offset outside the line falls back to 0, which is the
        // oldest value.
        line.taps[i] = t >= 0 && t < line.length ? t : 0;
    }
}
} // namespace

template <typename Sample>
float KwPlateReverb<Sample>::TappedLine::diffuse (float u) noexcept
{
    // The oldest value sits in the slot that write is about to replace, so it must be fetched
    // first. With gain 0.75, an impulse of 1 gives 0.75 at once and 1 - 0.5625 = 0.4375 one line
    // length later.
    const float o = oldest();
    const float v = u - gain * o;
    write (v);
    step();
    return gain * v + o;
}

template <typename Sample>
float KwPlateReverb<Sample>::ModulatedAllPass::process (float x) noexcept
{
    // The delay is baseDelay plus the LFO's swing, in samples. The signs are the reverse of
    // diffuse: with gain 0.8 an impulse first comes out as -0.8, then as 1 - 0.64 = 0.36 after the
    // delay.
    const float o = line.read (lfo.nextValue() + baseDelay, true);
    const float v = x + gain * o;
    line.write (v);
    return o - gain * v;
}

template <typename Sample>
void KwPlateReverb<Sample>::StateVariableFilter::prepare (double sampleRate, float hz) noexcept
{
    rate = (float) (4.0 * sampleRate);
    // The oversampled Chamberlin loop is stable only for f < 2 (sqrt 2 - 1) at Q 1, that is below about 0.54 fs;
    // at low rates a fixed corner is held at 0.45 fs.
    frequency = std::min (hz, (float) (0.45 * sampleRate));
    damping = 2.0f / q;
    f = (float) (2.0 * std::sin (pi * frequency / rate));

    // One pass, on (low, band) with the input u held and the 1e-25 denormal guard e:
    //   low1 = low + f band + e,  band1 = band + f (u - low1 - d band)
    // i.e. s1 = A s + b u + c. Four passes: s4 = A^4 s + (I + A + A^2 + A^3) (b u + c), formed in double.
    const double fd = f, dd = damping, e = 1.0e-25;
    const std::array<double, 4> a { 1.0, fd, -fd, 1.0 - fd * fd - fd * dd };
    const auto multiply = [] (const std::array<double, 4>& x, const std::array<double, 4>& y) {
        return std::array<double, 4> { x[0] * y[0] + x[1] * y[2], x[0] * y[1] + x[1] * y[3],
                                       x[2] * y[0] + x[3] * y[2], x[2] * y[1] + x[3] * y[3] };
    };
    std::array<double, 4> power { 1.0, 0.0, 0.0, 1.0 }, sum { 0.0, 0.0, 0.0, 0.0 };
    for (int pass = 0; pass < 4; ++pass)
    {
        for (size_t k = 0; k < 4; ++k)
            sum[k] += power[k];
        power = multiply (power, a);
    }
    // b = (0, f), c = (e, -f e)
    lowFromLow = (float) power[0];
    lowFromBand = (float) power[1];
    bandFromLow = (float) power[2];
    bandFromBand = (float) power[3];
    lowFromInput = (float) (sum[1] * fd);
    bandFromInput = (float) (sum[3] * fd);
    lowOffset = (float) (sum[0] * e - sum[1] * fd * e);
    bandOffset = (float) (sum[2] * e - sum[3] * fd * e);
}

template <typename Sample>
float KwPlateReverb<Sample>::StateVariableFilter::process (float u) noexcept
{
    const float nextLow = lowFromLow * low + lowFromBand * band + (lowFromInput * u + lowOffset);
    band = bandFromLow * low + bandFromBand * band + (bandFromInput * u + bandOffset);
    low = nextLow;
    return low;
}

// Each line design lists capacity, seconds, gain and tap times. Tank and early lines have gain 0
// because they are never run through diffuse. The tables must be filled before the body calls
// prepare, which reads them.
template <typename Sample>
KwPlateReverb<Sample>::KwPlateReverb()
    : tankDelayDesigns { { { 36000, 0.15f, 0.0f, { 0.067f, 0.011f, 0.121f } },
                         { 36000, 0.12f, 0.0f, { 0.036f, 0.089f } },
                         { 36000, 0.14f, 0.0f, { 0.0089f, 0.099f, 0.0f } },
                         { 36000, 0.11f, 0.0f, { 0.067f, 0.0041f } } } },
      earlyDesigns { { { 20000, 0.089f, 0.0f, { 0.0219f, 0.0354f, 0.0389f, 0.0414f, 0.0692f, 0.0f } },
                     { 20000, 0.069f, 0.0f, { 0.011f, 0.0182f, 0.0189f, 0.0213f, 0.0431f, 0.0f } } } },
      inputDiffuserDesigns { { { 6000, 0.0048f, 0.75f, {} },
                             { 6000, 0.0036f, 0.75f, {} },
                             { 6000, 0.0127f, 0.625f, {} },
                             { 6000, 0.0093f, 0.625f, {} } } },
      decayDiffuserDesigns { { { 20000, 0.06f, 0.3935f, { 0.006f, 0.041f } },
                             { 20000, 0.089f, 0.3935f, { 0.031f, 0.011f } } } },
      modulationDesigns { { { 0.02f, 1.2f }, { 0.03f, 0.8f } } }
{
    prepare (48000.0, 0);

    this->setIdentity ("plt", "Simple Plate", "PLATE", fxReverb,
                       "Lush, smooth plate reverb \xe2\x80\x94 a dense, shimmering tail with natural stereo spread, "
                       "voiced for vocals and guitars");
    this->controls.emplace_back ("level", "Level", 0.0f, 1.0f, 0.25f, &levelKnob);
    this->applyDefaults();
}

template <typename Sample>
void KwPlateReverb<Sample>::setLevel (float x)
{
    consoleLog (LogLevel::info, "Setting %s Level: %.2f", this->name.c_str(), (double) x);
    levelKnob = x;
    send = 0.7f * x;
    gain = std::pow (10.0f, -2.65f * 0.7f * x / 20.0f);
}

template <typename Sample>
void KwPlateReverb<Sample>::applySetting (const std::string& controlId, const FxJson& value)
{
    if (controlId == "level")
        setLevel (value.get<float>());
    else
        KwAudioFx<Sample>::applySetting (controlId, value);
}

template <typename Sample>
void KwPlateReverb<Sample>::prepare (double sampleRate, int)
{
    inputLeft.prepare (sampleRate, 2860.0f);
    inputRight.prepare (sampleRate, 2860.0f);
    dampingA.prepare (sampleRate, 9300.0f);
    dampingB.prepare (sampleRate, 9300.0f);

    for (size_t i = 0; i < modulatedAllPasses.size(); ++i)
    {
        auto& ap = modulatedAllPasses[i];
        // Room for about 104 ms, 5000 samples at 48 kHz. The base delays there are 960 and 1440
        // samples and the LFO depth about 26, so the swept read stays well inside.
        ap.line.setMaxDelay (std::max ((int) std::ceil (sampleRate * 0.10416666666666667) + 1, 1));
        ap.baseDelay = std::clamp ((float) sampleRate * modulationDesigns[i].seconds, 0.0f, 20000.0f);
        ap.lfo.prepare (sampleRate);
        ap.lfo.setRate (modulationDesigns[i].rateHz);
        ap.lfo.depth = (float) sampleRate * 0.00054f;
    }

    for (size_t i = 0; i < tankDelays.size(); ++i)
        sizeTappedLine (tankDelays[i], tankDelayDesigns[i], sampleRate);
    for (size_t i = 0; i < earlyLines.size(); ++i)
        sizeTappedLine (earlyLines[i], earlyDesigns[i], sampleRate);
    // These lines have no taps, so only length and gain are set and the position carries on.
    for (size_t i = 0; i < inputDiffusers.size(); ++i)
        sizeLine (inputDiffusers[i], inputDiffuserDesigns[i], sampleRate);
    for (size_t i = 0; i < decayDiffusers.size(); ++i)
        sizeTappedLine (decayDiffusers[i], decayDiffuserDesigns[i], sampleRate);
}

template <typename Sample>
void KwPlateReverb<Sample>::reset()
{
    // Pointers, since a list of the filters themselves would hold copies and leave the members
    // unchanged.
    for (auto* filter : { &inputLeft, &inputRight, &dampingA, &dampingB })
        filter->reset();
    for (auto& ap : modulatedAllPasses)
    {
        ap.line.clear();
        ap.lfo.reset();
    }
    // Only the contents are zeroed; positions and taps keep their spacing and remain valid.
    const auto clear = [] (auto& lines) {
        for (auto& line : lines)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    };
    clear (tankDelays);
    clear (earlyLines);
    clear (inputDiffusers);
    clear (decayDiffusers);
    // Both values are injected into the tanks on the next sample, so leaving them would let old
    // sound back in.
    feedbackA = feedbackB = 0.0f;
}

template <typename Sample>
void KwPlateReverb<Sample>::process (Sample** channels, int numSamples, int numChannels)
{
    if (this->enabled)
        render (channels, numSamples, numChannels, false);
}

template <typename Sample>
void KwPlateReverb<Sample>::render (Sample** channels, int numSamples, int numChannels, bool tailOnly)
{
    // Scales only what enters the network. With 0 the lines keep running and the tail decays,
    // while xL and xR still reach the output.
    const float m = tailOnly ? 0.0f : 1.0f;
    const float sendGain = send, outGain = gain;
    const bool stereoPair = numChannels == 2;
    auto& er0 = earlyLines[0];
    auto& er1 = earlyLines[1];
    auto& [td0, td1, td2, td3] = tankDelays;
    auto& [da0, da1] = decayDiffusers;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = (float) channels[0][i];
        // With one channel the right side gets the same input and its lines still run; only the
        // right output is skipped.
        const float xR = stereoPair ? (float) channels[1][i] : xL;

        const float l = inputLeft.process (xL * m);
        const float r = inputRight.process (xR * m);

        // Early reflections; the left line reads its third tap after the step.
        const float a0 = er0.oldest(), a1 = er0.tap (0), a2 = er0.tap (1), a4 = er0.tap (3), a5 = er0.tap (4),
                    a6 = er0.tap (5);
        er0.write (0.3f * r + 0.5f * l);
        er0.step();
        const float a3 = er0.tap (2);
        const float eL = 0.6f * a1 + a0 + 0.4f * a2 + 0.3f * a3 + 0.3f * a4 + 0.1f * a5 + 0.1f * a6
                         + 0.5f * (0.2f * r + 0.4f * l);

        const float b0 = er1.oldest(), b1 = er1.tap (0), b2 = er1.tap (1), b3 = er1.tap (2), b4 = er1.tap (3),
                    b5 = er1.tap (4), b6 = er1.tap (5);
        er1.write (0.3f * l + 0.5f * r);
        er1.step();
        const float eR = 0.6f * b1 + b0 + 0.4f * b2 + 0.3f * b3 + 0.3f * b4 + 0.1f * b5 + 0.1f * b6
                         + 0.5f * (0.4f * r + 0.2f * l);

        float c = (l + r) * 0.5f;
        for (auto& diffuser : inputDiffusers)
            c = diffuser.diffuse (c);

        // Tank A, then tank B; each is fed by the other's output of the previous sample.
        const float w0 = td0.oldest();
        td0.write (modulatedAllPasses[0].process (c + feedbackB));
        td0.step();
        const float k1 = td1.oldest();
        td1.write (da0.diffuse (dampingA.process (w0)));
        td1.step();

        const float w2 = td2.oldest();
        td2.write (modulatedAllPasses[1].process (c + feedbackA));
        td2.step();
        const float k3 = td3.oldest();
        td3.write (da1.diffuse (dampingB.process (w2)));
        td3.step();

        // Set only after both tanks have run, so neither hears the other's current sample. One
        // trip through both tanks takes 0.52 s in the four delays alone and multiplies by 0.2435
        // twice, about 0.059 or -24.5 dB.
        feedbackA = 0.2435f * k1;
        feedbackB = 0.2435f * k3;

        constexpr float tapScale = 0.6f * 0.48f;
        // Left takes four taps from tank B and subtracts three from tank A; right mirrors this,
        // which gives the two sides different tails. The taps are read after all lines have
        // stepped.
        const float wetL = (td2.tap (0) + td2.tap (1) - da1.tap (0) + td3.tap (0) - td0.tap (0) - da0.tap (0)
                            - td1.tap (0))
                               * tapScale
                           + 0.52f * eL;
        channels[0][i] = (Sample) ((wetL * sendGain + xL) * outGain);
        if (stereoPair)
        {
            const float wetR = (td0.tap (1) + td0.tap (2) - da0.tap (1) + td1.tap (1) - td2.tap (2) - da1.tap (1)
                                - td3.tap (1))
                                   * tapScale
                               + 0.52f * eR;
            channels[1][i] = (Sample) ((wetR * sendGain + xR) * outGain);
        }
    }
}

// The member definitions live in this source, so another sample type needs its own instantiation
// here and a matching extern line in the header.
template class KwPlateReverb<float>;
