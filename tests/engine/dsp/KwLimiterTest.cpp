/*
 * Runs the limiter on sines, impulses and constant signals and checks both its output and its
 * internal envelope. Together the tests describe one gain shared by the first two channels, taken
 * from the louder of them, that acts on the very sample that exceeds the threshold. The peak
 * envelope holds, then releases, and its state carries over between process calls.
 */
#include "engine/dsp/KwLimiter.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Prepared as the chain prepares it: the rate, then the threshold at -0.5 dB.
struct Limiter : KwLimiter<float>
{
    explicit Limiter (double rate)
    {
        prepare (rate, 128);
        setThreshold (-0.5f);
    }
};

TEST (KwLimiter, HoldsLoudSinesUnderTheThreshold)
{
    // -0.5 dB is a linear ceiling of about 0.944.
    const float ceiling = std::pow (10.0f, -0.5f / 20.0f);
    for (double frequency : { 50.0, 440.0, 5000.0 })
    {
        Limiter limiter (48000.0);
        auto left = testutil::sine (frequency, 48000.0, 48000, 4.0f); // +12 dBFS
        // The right channel is 1 % higher in frequency, so the peaks of the two channels drift
        // against each other and the joint maximum keeps changing.
        auto right = testutil::sine (frequency * 1.01, 48000.0, 48000, 2.0f);
        float* channels[] = { left.data(), right.data() };
        // 48000 is 375 times 128, so no partial block is left at the end.
        for (int start = 0; start < 48000; start += 128)
        {
            float* block[] = { channels[0] + start, channels[1] + start };
            limiter.process (block, 128, 2);
        }
        float peak = 0.0f, latePeak = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            const float m = std::max (std::fabs (left[(size_t) i]), std::fabs (right[(size_t) i]));
            peak = std::max (peak, m);
            // The first half second is left out here so that the start-up does not count as the
            // settled level; the ceiling itself is checked over all samples.
            if (i >= 24000)
                latePeak = std::max (latePeak, m);
        }
        EXPECT_LE (peak, ceiling * (1.0f + 1e-6f)) << frequency;
        // Settled, the peaks sit at the threshold rather than far below it.
        EXPECT_GT (testutil::toDb (latePeak), -0.5 - 0.5) << frequency;
    }
}

TEST (KwLimiter, PeakIsHeldFor25MsThenReleasedIn30Ms)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        Limiter limiter (rate);
        const int hold = (int) (rate * 0.025);
        EXPECT_EQ (limiter.holdSamples, hold);
        // Rounded because the product with 0.030 may land just below a whole number; at 48 kHz the
        // release is 1440 samples and the hold before it 1200.
        const int release = (int) std::lround (rate * 0.030);
        std::vector<float> x ((size_t) (1 + hold + release), 0.0f);
        x[0] = 1.0f;
        float* impulse[] = { x.data() };
        limiter.process (impulse, 1, 1);
        float* held[] = { x.data() + 1 };
        limiter.process (held, hold, 1);
        // Exact equality is intended: during the hold the envelope must not have moved at all,
        // even on its last sample.
        EXPECT_EQ (limiter.peakEnvelope, 1.0f) << rate;
        float* released[] = { x.data() + 1 + hold };
        limiter.process (released, release, 1);
        EXPECT_NEAR (limiter.peakEnvelope, 0.01f, 1e-3f) << rate; // 99 % released in 30 ms
    }
}

TEST (KwLimiter, FastStageDropsAtOnceAndZeroTimeHasNoDivision)
{
    Limiter limiter (48000.0);
    // A time of zero must give a coefficient of 0, not the result of dividing by zero. The stage
    // then follows its target within the same sample, so 4.0 comes out at the threshold.
    EXPECT_EQ (limiter.coefficient[0], 0.0f);
    std::vector<float> x { 4.0f };
    float* channels[] = { x.data() };
    limiter.process (channels, 1, 1);
    EXPECT_NEAR (x[0], limiter.thresholdLinear, 1e-6f);
}

TEST (KwLimiter, MeasuresAndScalesOnlyTheFirstTwoChannels)
{
    {
        Limiter limiter (48000.0);
        std::vector<float> only (256, 3.0f);
        float* channels[] = { only.data() };
        limiter.process (channels, 256, 1);
        EXPECT_LE (only.back(), limiter.thresholdLinear);
        EXPECT_GT (only.back(), 0.9f * limiter.thresholdLinear);
    }
    {
        Limiter limiter (48000.0);
        std::vector<float> quiet (256, 0.1f), loud (256, 3.0f), third (256, 5.0f);
        float* channels[] = { quiet.data(), loud.data(), third.data() };
        limiter.process (channels, 256, 3);
        EXPECT_LE (loud.back(), limiter.thresholdLinear);
        // The lower bound also shows that the third channel is not measured. Were its 5.0 the
        // peak, the gain would be about 0.19 and loud would end near 0.57, well below 0.85.
        EXPECT_GT (loud.back(), 0.9f * limiter.thresholdLinear);
        EXPECT_FLOAT_EQ (quiet.back() / loud.back(), 0.1f / 3.0f); // one shared gain
        EXPECT_EQ (third.back(), 5.0f);
    }
}
} // namespace
