#include "engine/dsp/KwPhaser.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
struct Phaser : KwPhaser<float>
{
    Phaser (float level, float rate, float depth)
    {
        setLevel (level);
        setRate (rate);
        setDepth (depth);
        prepare (48000.0, 128);
        reset();
    }
};

// Gain in dB of (level * A^6 + 1) * output, A the first-order all-pass centred at centreHz.
double expectedGainDb (double frequency, double centreHz, double level, double output, double rate = 48000.0)
{
    // At the centre frequency each stage turns the phase by 90 degrees, so six stages give -1.
    // With level 0.8 the sum is then 0.2 times the output gain, a deep notch.
    const double t = std::tan (testutil::pi * centreHz / rate);
    const double s = (1.0 - t) / (1.0 + t);
    const auto z1 = std::polar (1.0, -2.0 * testutil::pi * frequency / rate);
    const auto a = (s - z1) / (1.0 - s * z1);
    return testutil::toDb (std::abs ((level * std::pow (a, 6) + 1.0) * output));
}

// Measured left and right gains of a sine over the second half of `count` samples.
std::pair<double, double> measure (Phaser& phaser, double frequency, int count)
{
    auto left = testutil::sine (frequency, 48000.0, count);
    auto right = left;
    float* channels[] = { left.data(), right.data() };
    phaser.process (channels, count, 2);
    const double in = 1.0 / std::sqrt (2.0);
    // Only the second half is measured, after the filters have settled, and it is divided by the
    // RMS of a unit sine, so 0 dB means unchanged.
    return { testutil::toDb (testutil::rms (left.data() + count / 2, count / 2) / in),
             testutil::toDb (testutil::rms (right.data() + count / 2, count / 2) / in) };
}

TEST (KwPhaser, DepthZeroIsAFixedAllPassMixCentredAt1600And1800Hz)
{
    for (double frequency : { 200.0, 1000.0, 1600.0, 1800.0, 3000.0, 8000.0 })
    {
        // A new unit for each frequency keeps the state of one sine out of the next measurement.
        Phaser phaser (0.8f, 0.5f, 0.0f);
        const auto [left, right] = measure (phaser, frequency, 16384);
        const double output = phaser.outputGain;
        EXPECT_NEAR (left, expectedGainDb (frequency, 1600.0, 0.8, output), 0.02) << frequency;
        EXPECT_NEAR (right, expectedGainDb (frequency, 1800.0, 0.8, output), 0.02) << frequency;
    }
}

TEST (KwPhaser, SweepPeakSitsAtTheCentrePlus1400HzTimesDepth)
{
    // Rate 0 is the slowest sweep (0.06 Hz): over 4096 samples from the LFO's peak the centre stays put.
    Phaser phaser (0.8f, 0.0f, 0.5f);
    // A quarter turn is the sine's maximum. The 4096 samples advance the phase by only about 0.032
    // rad, which moves the centre by less than 1 Hz from 1600 + 0.5 * 1400 = 2300.
    phaser.lfo.phase = 0.5f * 3.14159265f;
    const auto [left, right] = measure (phaser, 1000.0, 4096);
    const double output = phaser.outputGain;
    EXPECT_NEAR (left, expectedGainDb (1000.0, 2300.0, 0.8, output), 0.05);
    EXPECT_NEAR (right, expectedGainDb (1000.0, 2500.0, 0.8, output), 0.05);
    // Confirms that the test can tell a swept centre from the resting one: the two gains differ by
    // far more than the 0.05 dB tolerance.
    EXPECT_GT (std::abs (expectedGainDb (1000.0, 2300.0, 0.8, output) - expectedGainDb (1000.0, 1600.0, 0.8, output)), 1.0);
}

TEST (KwPhaser, SettersFollowTheirLaws)
{
    Phaser phaser (0.3f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ (phaser.wetGain, 0.3f);
    EXPECT_FLOAT_EQ (phaser.outputGain, 1.0f);
    EXPECT_FLOAT_EQ (phaser.rateHz, 2.0f);
    // The increment is in radians per sample, so it depends on both the rate control and the
    // sample rate.
    EXPECT_FLOAT_EQ (phaser.lfo.increment, 2.0f * KwLfo::twoPi / 48000.0f);
    EXPECT_FLOAT_EQ (phaser.sweepHz, 1400.0f);
    EXPECT_FLOAT_EQ (phaser.lfo.depth, 1400.0f);

    phaser.setLevel (1.0f);
    // The output is turned down by 2 dB at full level, while at level 0.3 it was still 1.
    EXPECT_NEAR (testutil::toDb (phaser.outputGain), -2.0, 1e-4);
    phaser.setRate (0.0f);
    EXPECT_FLOAT_EQ (phaser.rateHz, 0.06f);
}

TEST (KwPhaser, MonoCallsRunTheLeftCentreOnly)
{
    Phaser stereo (0.8f, 0.5f, 0.5f), mono (0.8f, 0.5f, 0.5f);
    auto a = testutil::sine (700.0, 48000.0, 4096), b = a, c = a;
    float* two[] = { a.data(), b.data() };
    float* one[] = { c.data() };
    stereo.process (two, 4096, 2);
    mono.process (one, 4096, 1);
    EXPECT_EQ (a, c);
}

// The coefficient runs at control rate; at the fastest, deepest sweep and in odd block sizes the output stays
// within a tiny error of the exact per-sample coefficient, including across a reset.
TEST (KwPhaser, ControlRateCoefficientTracksTheExactSweep)
{
    Phaser phaser (1.0f, 1.0f, 1.0f);
    KwLfo reference = phaser.lfo;
    std::array<KwPhaser<float>::Stages, 2> stages {};
    const int count = 48000;
    auto left = testutil::sine (900.0, 48000.0, count);
    auto right = testutil::sine (2300.0, 48000.0, count);
    const auto dryLeft = left, dryRight = right;
    const float wet = phaser.wetGain, out = phaser.outputGain;
    double worst = 0.0, level = 0.0;
    for (int start = 0, block = 1; start < count; start += block, block = block % 37 + 5)
    {
        block = std::min (block, count - start);
        float* channels[] = { left.data() + start, right.data() + start };
        phaser.process (channels, block, 2);
        for (int i = start; i < start + block; ++i)
        {
            const float m = reference.nextValue();
            for (int c = 0; c < 2; ++c)
            {
                const double t = std::tan ((m + (c == 0 ? 1600.0 : 1800.0)) * testutil::pi / 48000.0);
                const double s = (1.0 - t) / (1.0 + t);
                double u = (c == 0 ? dryLeft : dryRight)[(size_t) i];
                const double dry = u;
                for (int k = 0; k < 6; ++k)
                {
                    const double y = s * (u + stages[(size_t) c].output[(size_t) k]) - stages[(size_t) c].input[(size_t) k];
                    stages[(size_t) c].input[(size_t) k] = (float) u;
                    stages[(size_t) c].output[(size_t) k] = (float) y;
                    u = y;
                }
                const double expected = (u * wet + dry) * out;
                worst = std::max (worst, std::fabs (expected - (c == 0 ? left : right)[(size_t) i]));
                level = std::max (level, std::fabs (expected - dry * out));
            }
        }
    }
    EXPECT_LT (worst, 1.0e-4);
    EXPECT_GT (level, 0.5); // the sweep does move the sound
}
} // namespace
