#include "engine/KwComp_I.h"
#include "engine/dsp/KwComp.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using testutil::toDb;

void run (KwComp<float>& comp, std::vector<float>& x)
{
    float* channels[] = { x.data() };
    comp.process (channels, (int) x.size(), 1);
}

TEST (KwComp, CompressionMovesThresholdAndMakeupAlongTheTables)
{
    struct Case
    {
        float compression, thresholdDb, makeupDb;
    };
    KwComp<float> comp;
    for (const auto& c : { Case { 0.0f, -8.3333f, 0.0f }, Case { 0.6f, -26.05f, 4.9f }, Case { 1.0f, -40.3333f, 17.0f } })
    {
        comp.setThreshold (KwComp_I::thresholdKnobFor (c.compression));
        EXPECT_NEAR (toDb (comp.thresholdLinear), c.thresholdDb, 1e-3) << c.compression;
        EXPECT_NEAR (toDb (comp.makeupGain), c.makeupDb, 1e-3) << c.compression;
        EXPECT_NEAR (comp.thresholdLinear * comp.thresholdInverse, 1.0f, 1e-6f);
    }
    // The knob beyond the last point extends the last segment.
    EXPECT_NEAR (KwComp<float>::interpolate (KwComp<float>::thresholdTable, 1.3f), -50.0f - 14.5f, 1e-3f);
}

TEST (KwComp, FixedVoicingsGiveRatioAttackAndRelease)
{
    KwComp<float> comp;
    EXPECT_NEAR (comp.ratioExponent, 1.0f / 5.6f - 1.0f, 1e-6f);
    EXPECT_NEAR (KwComp<float>::interpolate (KwComp<float>::attackTable, KwComp<float>::attackVoicing), 30.0f, 1e-4f);
    EXPECT_NEAR (KwComp<float>::interpolate (KwComp<float>::releaseTable, KwComp<float>::releaseVoicing), 700.0f, 1e-3f);

    // A one-pole follower reaches 1 - e^(-2 pi) of a step in its time constant, at every rate.
    for (double rate : { 48000.0, 96000.0 })
    {
        comp.prepare (rate, 128);
        comp.reset();
        std::vector<float> x ((size_t) std::lround (rate * 0.030), 1.0f);
        run (comp, x);
        EXPECT_NEAR (comp.envelope[0], 1.0 - std::exp (-2.0 * testutil::pi), 2e-4) << rate;
        std::vector<float> silence ((size_t) std::lround (rate * 0.700), 0.0f);
        comp.envelope[0] = 1.0f;
        run (comp, silence);
        EXPECT_NEAR (comp.envelope[0], std::exp (-2.0 * testutil::pi), 2e-4) << rate;
    }
}

TEST (KwComp, BelowTheThresholdOnlyTheMakeupApplies)
{
    KwComp<float> comp; // default knob 0.6: threshold -30.25 dB, make-up 8.5 dB
    comp.setThreshold (0.52f); // the default "compCompression": threshold -26.05 dB, make-up 4.9 dB
    auto x = testutil::sine (440.0, 48000.0, 4800, 0.01f);
    const auto in = x;
    run (comp, x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (x[i], in[i] * comp.makeupGain) << i;
    EXPECT_NEAR (toDb (comp.makeupGain), 4.9, 1e-3);
}

TEST (KwComp, AboveTheThresholdTheLevelFollowsTheRatio)
{
    KwComp<float> comp;
    comp.setThreshold (0.52f);
    const double threshold = comp.thresholdLinear;
    for (float level : { 0.1f, 0.3f, 1.0f })
    {
        comp.reset();
        std::vector<float> x (48000, level); // settled after 1 s at 30 ms attack
        run (comp, x);
        const double expected = threshold * std::pow (level / threshold, 1.0 / 5.6) * comp.makeupGain;
        // The fast power's own error stays within 0.6 dB.
        EXPECT_NEAR (toDb (x.back() / expected), 0.0, 0.6) << level;
    }
}

TEST (KwComp, FastPowerMatchesItsBitLevelLaw)
{
    const double p = 1.0 / 5.6 - 1.0;
    // At r = 1 the approximation gives 0.94719, so the gain steps down about 0.47 dB at the threshold.
    EXPECT_NEAR (KwComp<float>::fastPow (1.0, p), 0.94719, 1e-5);
    for (double r : { 1.5, 2.0, 4.0, 10.0, 1000.0 })
        EXPECT_NEAR (toDb (KwComp<float>::fastPow (r, p) / std::pow (r, p)), 0.0, 0.6) << r;
    // The integer part of the exponent runs through square-and-multiply.
    EXPECT_NEAR (KwComp<float>::fastPow (3.0, 2.0), 9.0 * KwComp<float>::fastPow (3.0, 0.0), 1e-12);
    EXPECT_NEAR (KwComp<float>::fastPow (2.0, -3.0), 0.125 * KwComp<float>::fastPow (2.0, 0.0), 1e-12);
}

TEST (KwComp, ChannelsAreDetectedApartAndAtMostTwoAreProcessed)
{
    KwComp<float> comp;
    comp.setThreshold (0.52f);
    std::vector<float> loud (4800, 0.9f), quiet (4800, 0.01f), third (4800, 0.9f);
    float* channels[] = { loud.data(), quiet.data(), third.data() };
    comp.process (channels, 4800, 3);
    EXPECT_LT (loud.back(), 0.9f * comp.makeupGain * 0.5f);   // compressed
    EXPECT_FLOAT_EQ (quiet.back(), 0.01f * comp.makeupGain); // not linked to the loud channel
    EXPECT_EQ (third.back(), 0.9f);                          // beyond the second channel: untouched
}
} // namespace
