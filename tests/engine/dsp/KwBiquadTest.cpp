#include "engine/dsp/KwBiquad.h"
#include "engine/dsp/KwEnvelopeFollower.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

namespace
{
constexpr double fs = 48000.0;

KwBiquad designed (FilterType type, float frequency, float gainDb, float q, double sampleRate = fs, bool firstOrder = false)
{
    KwBiquad f;
    // The angle in radians that a 1 Hz tone advances per sample, so 1000 Hz at 48 kHz advances
    // about 0.131. It depends on the sample rate and is set, like the other parameters, before the
    // design call.
    f.w = (float) (2.0 * testutil::pi / sampleRate);
    f.type = type;
    f.frequency = frequency;
    f.gainDb = gainDb;
    f.q = q;
    if (firstOrder)
        f.designFirstOrder();
    else
        f.design();
    return f;
}

// Evaluates the response without filtering audio. Pass the rate used for the design, or the probe
// frequency lands on a different angle.
double responseDb (const KwBiquad& f, double hz, double sampleRate = fs) { return testutil::toDb (f.magnitudeAt (hz, sampleRate)); }

struct ResponseCase
{
    const char* name;
    FilterType type;
    float frequency, gainDb, q;
    bool firstOrder;
    // A case passes when the response at probeHz lies within toleranceDb of expectedDb, above or
    // below.
    double probeHz, expectedDb, toleranceDb;
};

// GoogleTest finds this overload through argument-dependent lookup and prints the name instead of
// the raw bytes of the struct.
void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }

class BiquadResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P (BiquadResponse, MagnitudeAtProbeFrequency)
{
    const auto& c = GetParam();
    const auto f = designed (c.type, c.frequency, c.gainDb, c.q, fs, c.firstOrder);
    EXPECT_NEAR (responseDb (f, c.probeHz), c.expectedDb, c.toleranceDb) << c.name;
}

// At cutoff a second-order filter with q = 0.7071 has a gain of 0.7071, which is -3.01 dB. The 100
// Hz high-pass is probed at 25 Hz, two octaves down, where 1 / sqrt(1 + 4^4) gives -24.1 dB. The
// notch case accepts anything from -170 to -50 dB, because rounding decides how deep a null gets.
INSTANTIATE_TEST_SUITE_P (
    Designs, BiquadResponse,
    ::testing::Values (
        ResponseCase { "high-pass 20 Hz passes 1 kHz", highPass, 20, 0, 0.707f, false, 1000, 0.0, 0.01 },
        ResponseCase { "high-pass 100 Hz is -3 dB at cutoff", highPass, 100, 0, 0.7071f, false, 100, -3.01, 0.05 },
        ResponseCase { "high-pass 100 Hz, 12 dB/oct below", highPass, 100, 0, 0.7071f, false, 25, -24.1, 0.3 },
        ResponseCase { "low-pass 5 kHz is -3 dB at cutoff", lowPass, 5000, 0, 0.7071f, false, 5000, -3.01, 0.05 },
        ResponseCase { "low-pass 5 kHz passes 100 Hz", lowPass, 5000, 0, 0.707f, false, 100, 0.0, 0.01 },
        ResponseCase { "peak +6 dB at its centre", peak, 1000, 6, 1.0f, false, 1000, 6.0, 0.01 },
        ResponseCase { "peak -9 dB at its centre", peak, 700, -9, 2.0f, false, 700, -9.0, 0.01 },
        ResponseCase { "peak leaves far bands alone", peak, 1000, 6, 2.0f, false, 20000, 0.0, 0.1 },
        ResponseCase { "low shelf +6 dB at DC side", lowShelf, 200, 6, 0.707f, false, 10, 6.0, 0.05 },
        ResponseCase { "low shelf flat at high frequencies", lowShelf, 200, 6, 0.707f, false, 15000, 0.0, 0.05 },
        ResponseCase { "high shelf -6 dB at the top", highShelf, 3000, -6, 0.707f, false, 22000, -6.0, 0.1 },
        ResponseCase { "high shelf flat at low frequencies", highShelf, 3000, -6, 0.707f, false, 20, 0.0, 0.02 },
        ResponseCase { "band-pass unity at centre", bandPass, 1000, 0, 1.0f, false, 1000, 0.0, 0.01 },
        ResponseCase { "notch removes its centre", notch, 1000, 0, 1.0f, false, 1000, -110.0, 60.0 },
        ResponseCase { "first-order low-pass at DC", lowPass, 1000, 0, 0.707f, true, 1, 0.0, 0.01 },
        ResponseCase { "first-order high-pass at Nyquist side", highPass, 100, 0, 0.707f, true, 20000, 0.0, 0.05 },
        ResponseCase { "first-order low shelf gain at DC", lowShelf, 300, 9, 0.707f, true, 1, 9.0, 0.02 },
        ResponseCase { "first-order high shelf gain at the top", highShelf, 3000, -6, 0.707f, true, 23900, -6.0, 0.3 },
        ResponseCase { "first-order high shelf unity at DC", highShelf, 3000, -6, 0.707f, true, 1, 0.0, 0.01 },
        ResponseCase { "first-order all-pass is flat", allPass, 1000, 0, 0.707f, true, 5000, 0.0, 0.01 }));

TEST (KwBiquad, ZeroGainShelvesAndPeakAreFlat)
{
    for (auto type : { lowShelf, highShelf, peak })
    {
        const auto f = designed (type, 1000, 0, 0.707f);
        const auto c = f.coefficients();
        // A flat response needs equal numerator and denominator: b0 equals the leading 1, b1
        // equals a1 and b2 equals a2, so the two cancel at every frequency.
        EXPECT_FLOAT_EQ (c.b0, 1.0f) << type;
        EXPECT_NEAR (c.b1, c.a1, 1e-6f) << type;
        EXPECT_NEAR (c.b2, c.a2, 1e-6f) << type;
    }
}

TEST (KwBiquad, FirstOrderPassThroughTypesLeaveTheSignalUnchanged)
{
    for (auto type : { peak, bandPass, notch })
    {
        // Asks for 6 dB of gain, which these types must ignore on the first-order path: the
        // samples have to come back bit for bit.
        auto f = designed (type, 1000, 6, 0.707f, fs, true);
        auto x = testutil::sine (440, fs, 256);
        const auto original = x;
        f.processFirstOrder (x.data(), (int) x.size());
        EXPECT_EQ (x, original) << type;
    }
}

TEST (KwBiquad, ProcessMatchesTheDesignedResponse)
{
    // The peak is measured against the 8 dB that was asked for, the low-pass below against its own
    // magnitudeAt, so the processing has to agree with both the request and the calculated curve.
    auto f = designed (peak, 2000, 8, 1.5f);
    const double measured = testutil::sineGainDb (2000, fs, [&] (float* x, int n) { f.process (x, n); });
    EXPECT_NEAR (measured, 8.0, 0.05);

    auto lp = designed (lowPass, 1000, 0, 0.707f);
    const double at4k = testutil::sineGainDb (4000, fs, [&] (float* x, int n) { lp.process (x, n); });
    EXPECT_NEAR (at4k, responseDb (lp, 4000), 0.05);
}

TEST (KwBiquad, TwoChannelPassKeepsSeparateStates)
{
    auto single = designed (highShelf, 4000, 6, 0.707f);
    // Copied before either section runs, so both start with the same coefficients and state.
    auto pair = single;
    auto left = testutil::sine (5000, fs, 512);
    auto right = std::vector<float> (512, 0.0f);
    auto reference = left;

    single.process (reference.data(), 512);
    pair.processTwoChannels (left.data(), right.data(), 512);
    // Left must equal the single-channel run exactly, while right, fed with zeros, must stay at
    // zero. Left state leaking into right would show up as non-zero samples.
    EXPECT_EQ (left, reference);
    for (float v : right)
        ASSERT_EQ (v, 0.0f);
}

// Two differently designed sections run side by side: each channel and each state must come out exactly as the
// section alone gives them, over blocks of several lengths.
TEST (KwBiquad, PairedSectionsGiveWhatEachGivesAlone)
{
    for (const bool firstOrder : { false, true })
    {
        SCOPED_TRACE (firstOrder ? "first order" : "second order");
        auto a = designed (firstOrder ? lowShelf : peak, 300, 4, 0.9f, fs, firstOrder);
        auto b = designed (firstOrder ? highShelf : highPass, 2500, -3, 0.6f, fs, firstOrder);
        auto aAlone = a, bAlone = b;
        auto left = testutil::sine (220, fs, 700), right = testutil::sine (3100, fs, 700);
        auto leftAlone = left, rightAlone = right;
        int start = 0;
        for (const int length : { 1, 5, 13, 37, 128, 200, 316 })
        {
            if (firstOrder)
            {
                KwBiquad::processFirstOrderPair (a, b, left.data() + start, right.data() + start, length);
                aAlone.processFirstOrder (leftAlone.data() + start, length);
                bAlone.processFirstOrder (rightAlone.data() + start, length);
            }
            else
            {
                KwBiquad::processPair (a, b, left.data() + start, right.data() + start, length);
                aAlone.process (leftAlone.data() + start, length);
                bAlone.process (rightAlone.data() + start, length);
            }
            start += length;
        }
        ASSERT_EQ (start, 700);
        EXPECT_EQ (left, leftAlone);
        EXPECT_EQ (right, rightAlone);
        EXPECT_EQ (a.state, aAlone.state);
        EXPECT_EQ (b.state, bAlone.state);
        EXPECT_NE (left, right);
    }
}

TEST (KwBiquad, TinyStatesAreFlushedAfterABlock)
{
    auto f = designed (lowPass, 1000, 0, 0.707f);
    f.state[0] = 5.0e-9f;
    // The negative value makes sure the flush goes by magnitude; a plain "less than" test would
    // treat the two signs differently.
    f.state[1] = -5.0e-9f;
    float silence[1] = { 0.0f };
    // One sample of silence keeps the states tiny: both must be flushed to exactly zero.
    f.process (silence, 1);
    EXPECT_EQ (f.state[0], 0.0f);
    EXPECT_EQ (f.state[1], 0.0f);

    auto g = designed (lowPass, 1000, 0, 0.707f);
    g.state[0] = 2.0e-8f;
    // A block of no samples must leave the state as it was.
    g.process (silence, 0);
    EXPECT_EQ (g.state[0], 2.0e-8f);
}

TEST (KwBiquad, DesignsNearOrAboveNyquistStayStable)
{
    // "highCutFreq" reaches 20 kHz, which lies above Nyquist at 32 kHz.
    for (double rate : { 32000.0, 44100.0, 48000.0 })
        for (auto type : { lowPass, highPass, peak, highShelf })
        {
            // At 44.1 kHz the limit is 22.05 kHz, so there, as at 48 kHz, the same 20 kHz is close
            // to Nyquist but still below it.
            auto f = designed (type, 20000, 6, 0.707f, rate);
            const auto c = f.coefficients();
            // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
            EXPECT_LT (std::fabs (c.a2), 1.0f) << rate << " " << type;
            // The first check alone is not enough: a1 = 1.9 with a2 = 0.5 passes it, yet has a
            // pole near -1.58. Here 1.9 is not below 1.5, so it is caught.
            EXPECT_LT (std::fabs (c.a1), 1.0f + c.a2) << rate << " " << type;
        }
}

TEST (KwBiquad, UnknownTypeLeavesCoefficientsAlone)
{
    // Starts from a working design, so there are real coefficients that either design call could
    // overwrite.
    auto f = designed (lowPass, 1000, 0, 0.707f);
    const auto before = f.coefficients();
    f.type = 9;
    f.design();
    f.designFirstOrder();
    const auto after = f.coefficients();
    EXPECT_EQ (before.b0, after.b0);
    EXPECT_EQ (before.a1, after.a1);
}

TEST (KwBiquad, DefaultSectionIsSilent)
{
    // Without a design the output is zero, not a copy of the input, so a section has to be
    // designed before it can pass sound. An input of ones makes the difference visible.
    KwBiquad f;
    std::vector<float> x (16, 1.0f);
    f.process (x.data(), 16);
    for (float v : x)
        EXPECT_EQ (v, 0.0f);
}

TEST (KwEnvelopeFollower, AttackZeroJumpsThenReleasesExponentially)
{
    KwEnvelopeFollower e;
    e.setSampleRate (fs);
    e.setAttack (0.0f);
    e.setRelease (3000.0f);
    // The input is negative, so 0.8 shows both that the signal is rectified and that a zero attack
    // reaches the peak within one sample.
    EXPECT_EQ (e.process (-0.8f), 0.8f);
    // One sample of release: env * exp(-2 pi / (fs * 0.001 * 3000)).
    const float expected = 0.8f * std::exp (-2.0f * 3.14159265f / (48.0f * 3000.0f));
    // 48 samples per millisecond times 3000 ms is 144000 samples, so each one multiplies the
    // envelope by exp(-2 pi / 144000), about 0.999956.
    EXPECT_NEAR (e.process (0.0f), expected, 1e-7f);

    // After 3000 ms the envelope has fallen by exp(-2 pi).
    for (int i = 1; i < 144000; ++i)
        e.process (0.0f);
    // The loop counts from 1 because the check above has already used one release sample. After
    // all 144000, about 0.00187 of the peak is left.
    EXPECT_NEAR (e.envelope / 0.8f, std::exp (-2.0 * testutil::pi), 1e-4);
}

TEST (KwEnvelopeFollower, TimesAreClamped)
{
    KwEnvelopeFollower e;
    // Negative attack is raised to 0, which must also give a coefficient of 0, the instant attack
    // seen in the test above. Release is capped at 10000 ms.
    e.setAttack (-5.0f);
    e.setRelease (1.0e9f);
    EXPECT_EQ (e.attackMs, 0.0f);
    EXPECT_EQ (e.attackCoefficient, 0.0f);
    EXPECT_EQ (e.releaseMs, 10000.0f);
}
} // namespace
