/*
 * Checks the chorus by comparing its gains, voice delays, delay swing and stereo weights with
 * worked values, and its output with the dry signal or an impulse. A small subclass prepares and
 * resets the engine at a chosen rate, so each test starts from a freshly reset engine. Processing
 * happens in place, so a test that needs the input afterwards keeps a copy.
 */
#include "engine/dsp/KwChorus.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Chorus : KwChorus<float>
{
    explicit Chorus (double rate = 48000.0)
    {
        prepare (rate, 128);
        reset();
    }
};

double energy (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return sum;
}

TEST (KwChorus, LevelSetsDryWetAndOutputGains)
{
    struct Case
    {
        float level, dryDb, wet, outputDb;
    };
    // The dry gain is 0 dB below level 0.2 and -5 dB * level from there on, and the wet gain is
    // 0.1 + 0.9 * level: 0.3 gives -1.5 dB and 0.37. The pair 0.19 and 0.2 sits on both sides of
    // the step.
    for (const auto& c : { Case { 0.0f, 0.0f, 0.1f, 0.0f }, Case { 0.19f, 0.0f, 0.271f, 0.0f },
                           Case { 0.2f, -1.0f, 0.28f, 0.0f }, Case { 0.3f, -1.5f, 0.37f, 0.5f - 1.2f },
                           Case { 0.8f, -4.0f, 0.82f, 0.5f - 3.2f }, Case { 1.0f, -5.0f, 1.0f, -3.5f } })
    {
        Chorus chorus;
        chorus.setLevel (c.level);
        EXPECT_NEAR (testutil::toDb (chorus.dryGain), c.dryDb, 1e-4) << c.level;
        EXPECT_NEAR (chorus.wetGain, c.wet, 1e-6f) << c.level;
        EXPECT_NEAR (testutil::toDb (chorus.outputGain), c.outputDb, 1e-4) << c.level;

        // Until the first voice's delay has passed, the output is the dry path alone.
        auto x = testutil::sine (440.0, 48000.0, 900, 0.5f);
        const auto in = x;
        float* channels[] = { x.data() };
        // Voice 3 is the earliest and at the default depth reads no nearer than 988.8 * 0.955,
        // about 944 samples, so 900 samples hold no wet signal.
        chorus.process (channels, 900, 1);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_FLOAT_EQ (x[i], in[i] * chorus.dryGain * chorus.outputGain) << c.level << " at " << i;
    }
}

TEST (KwChorus, LineAndVoiceDelaysFollowTheRate)
{
    Chorus chorus;
    // Room for 60 ms plus one sample: 0.06 * 48000 + 1 = 2881, and 5761 at 96 kHz.
    EXPECT_EQ (chorus.line.maxDelay, 2881);
    EXPECT_EQ (chorus.line.size, 2882);
    // 28, 23.4 and 20.6 ms at 48 kHz.
    EXPECT_FLOAT_EQ (chorus.voiceDelaySamples[0], 1344.0f);
    EXPECT_FLOAT_EQ (chorus.voiceDelaySamples[1], 1123.2f);
    EXPECT_FLOAT_EQ (chorus.voiceDelaySamples[2], 988.8f);

    chorus.setRate (0.3f);
    EXPECT_FLOAT_EQ (chorus.voiceRate[0], 0.3f);
    EXPECT_FLOAT_EQ (chorus.voiceRate[1], 0.6f);
    EXPECT_FLOAT_EQ (chorus.voiceRate[2], 0.9f);
    EXPECT_FLOAT_EQ (chorus.lfo[2].increment, 0.9f * KwLfo::twoPi / 48000.0f);

    Chorus fast (96000.0);
    EXPECT_EQ (fast.line.maxDelay, 5761);
    EXPECT_FLOAT_EQ (fast.voiceDelaySamples[0], 2688.0f);
}

TEST (KwChorus, DepthModulatesTheDelayOnce)
{
    // Defaults: rate 0.3 (voice 3 at 0.9 Hz), depth 0.3, so voice 3 swings +-4.5 % around 20.6 ms.
    Chorus chorus;
    float lowest = 1e9f, highest = 0.0f;
    float x = 0.0f;
    float* channels[] = { &x };
    // 54000 samples are 1.125 s, just over one cycle at 0.9 Hz, so both extremes are passed. Calls
    // of one sample let the delay be read after each step.
    for (int i = 0; i < 54000; ++i)
    {
        chorus.process (channels, 1, 1);
        lowest = std::min (lowest, chorus.line.delay); // the last read of a sample is voice 3's
        highest = std::max (highest, chorus.line.delay);
    }
    EXPECT_NEAR (highest, 988.8f * 1.045f, 0.5f);
    EXPECT_NEAR (lowest, 988.8f * 0.955f, 0.5f);
}

TEST (KwChorus, StereoSidesWeightTheOppositeVoiceByTheCrossGain)
{
    Chorus chorus;
    chorus.setDepth (0.0f); // voices fixed at 1344, 1123.2 and 988.8 samples
    std::vector<float> left (2000, 0.0f), right (2000, 0.0f);
    left[0] = right[0] = 1.0f;
    float* channels[] = { left.data(), right.data() };
    // Both sides carry the same voice at different gains, so the square root of an energy ratio
    // below is the ratio of the gains.
    chorus.process (channels, 2000, 2);

    // Voice 1 (left side at full weight), voice 2 (both), voice 3 (right side at full weight).
    EXPECT_NEAR (std::sqrt (energy (right, 1340, 1400) / energy (left, 1340, 1400)), chorus.crossGain, 1e-4);
    EXPECT_NEAR (energy (right, 1120, 1180) / energy (left, 1120, 1180), 1.0, 1e-6);
    EXPECT_NEAR (std::sqrt (energy (left, 985, 1045) / energy (right, 985, 1045)), chorus.crossGain, 1e-4);
    EXPECT_GT (energy (left, 1340, 1400), 1e-3);
    EXPECT_LT (energy (left, 100, 980), 1e-12); // nothing between the dry impulse and the first voice
}
} // namespace
