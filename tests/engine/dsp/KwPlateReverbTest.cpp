#include "engine/dsp/KwPlateReverb.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using Reverb = KwPlateReverb<float>;

// An impulse of 1 on both channels at level 1, rendered for `count` samples in 128-sample blocks.
struct ImpulseResponse
{
    std::vector<float> left, right;

    explicit ImpulseResponse (Reverb& reverb, int count) : left ((size_t) count, 0.0f), right ((size_t) count, 0.0f)
    {
        left[0] = right[0] = 1.0f;
        // The last block may be shorter: 2000 samples make 15 full blocks and one of 80. The unit
        // is not reset here, so it keeps the tail of the impulse afterwards.
        for (int start = 0; start < count; start += 128)
        {
            float* block[] = { left.data() + start, right.data() + start };
            reverb.process (block, std::min (128, count - start), 2);
        }
    }

    // The range is half open: from is included and to is not, so neighbouring windows share no
    // sample.
    static double peakDb (const std::vector<float>& x, int from, int to)
    {
        float peak = 0.0f;
        for (int i = from; i < to; ++i)
            peak = std::max (peak, std::fabs (x[(size_t) i]));
        return testutil::toDb (peak);
    }
};

TEST (KwPlateReverb, LineLengthsAt48kHz)
{
    Reverb reverb;
    reverb.prepare (48000.0, 128);
    const auto lengths = [] (const auto& lines) {
        std::vector<int> l;
        for (const auto& line : lines)
            l.push_back (line.length);
        return l;
    };
    EXPECT_EQ (lengths (reverb.earlyLines), (std::vector<int> { 4272, 3312 }));
    EXPECT_EQ (lengths (reverb.inputDiffusers), (std::vector<int> { 230, 172, 609, 446 }));
    EXPECT_EQ (lengths (reverb.tankDelays), (std::vector<int> { 7200, 5760, 6720, 5280 }));
    EXPECT_EQ (lengths (reverb.decayDiffusers), (std::vector<int> { 2880, 4272 }));
    // The tap time of 0.0692 s gives 3321.6 samples at 48 kHz, which is cut to 3321, not rounded.
    EXPECT_EQ (reverb.earlyLines[0].taps[4], 3321);
    EXPECT_EQ (reverb.earlyLines[0].buffer.size(), 20000u);
    EXPECT_EQ (reverb.tankDelays[0].buffer.size(), 36000u);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& ap = reverb.modulatedAllPasses[i];
        EXPECT_FLOAT_EQ (ap.baseDelay, i == 0 ? 960.0f : 1440.0f);
        EXPECT_EQ (ap.line.maxDelay, 5001);
        EXPECT_NEAR (ap.lfo.depth, 25.92f, 1e-4f);
    }
}

TEST (KwPlateReverb, EveryLineAndTapFitsItsBufferAtEveryDeviceRate)
{
    // Above 192 kHz the fixed capacities would cut lines and leave early-reflection taps beyond their buffers;
    // the rates run up and down again, as a device switch would.
    Reverb reverb;
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                         192000.0, 352800.0, 384000.0, 44100.0, 384000.0, 8000.0 })
    {
        reverb.prepare (rate, 128);
        // The expected lengths use float arithmetic like the constants beside them, because a
        // double product could fall on the other side of a whole number and be cut to a different
        // integer.
        const auto fs = (float) rate;
        // At 384 kHz this line is 57600 samples, more than the 36000 its buffer holds at 48 kHz,
        // so prepare has to enlarge the storage.
        EXPECT_EQ (reverb.tankDelays[0].length, (int) (fs * 0.15f)) << rate;
        EXPECT_EQ (reverb.earlyLines[0].length, (int) (fs * 0.089f)) << rate;
        EXPECT_EQ (reverb.earlyLines[0].taps[4], (int) (fs * 0.0692f)) << rate;
        const auto check = [rate] (const auto& lines) {
            for (const auto& line : lines)
            {
                EXPECT_LT ((size_t) line.length, line.buffer.size()) << rate;
                // Matters when the rate drops, as from 384 to 44.1 kHz: a position kept from the
                // longer line could lie beyond the new end.
                EXPECT_LT ((size_t) line.position, line.buffer.size()) << rate;
                for (int t = 0; t < line.tapCount; ++t)
                    EXPECT_LT (line.taps[(size_t) t], line.length) << rate;
            }
        };
        check (reverb.earlyLines);
        check (reverb.inputDiffusers);
        check (reverb.tankDelays);
        check (reverb.decayDiffusers);
        // The modulated delay swings around its base, so the base plus the full depth is the
        // longest reach and must stay inside the line.
        for (const auto& ap : reverb.modulatedAllPasses)
            EXPECT_LT (ap.baseDelay + ap.lfo.depth, (float) ap.line.maxDelay) << rate;
    }
}

TEST (KwPlateReverb, ImpulseReachesTheOutputDirectlyThenAsTheFirstReflections)
{
    Reverb reverb;
    reverb.setLevel (1.0f);
    ImpulseResponse ir (reverb, 2000);
    // The dry impulse plus the direct terms of the early reflections at once ...
    EXPECT_GT (ir.left[0], reverb.gain * 1.0f);
    // ... then nothing until the first reflection: left at 4272 - 3321 = 951, right at 3312 - 2068 = 1244 samples.
    EXPECT_LT (ImpulseResponse::peakDb (ir.left, 200, 951), -150.0);
    EXPECT_GT (ImpulseResponse::peakDb (ir.left, 951, 960), -60.0);
    EXPECT_LT (ImpulseResponse::peakDb (ir.right, 200, 1244), -150.0);
    EXPECT_GT (ImpulseResponse::peakDb (ir.right, 1244, 1253), -60.0);
}

TEST (KwPlateReverb, FilterStepEqualsFourChamberlinPassesWithTheInputHeld)
{
    // The reference is the loop itself: low += f band + 1e-25, high = u - low - d band, band += f high, four
    // times per sample (in double, so only the unit's own single-precision rounding is measured).
    for (const auto& [rate, hz] : { std::pair { 48000.0, 2860.0f }, { 48000.0, 9300.0f }, { 8000.0, 9300.0f },
                                    { 192000.0, 2860.0f } })
    {
        Reverb::StateVariableFilter filter;
        filter.prepare (rate, hz);
        double low = 0.0, band = 0.0, peak = 0.0, worst = 0.0;
        unsigned seed = 1;
        for (int i = 0; i < 4000; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float u = i < 3000 ? (float) (seed >> 8) / 8388608.0f - 1.0f : 0.0f; // noise, then silence
            for (int pass = 0; pass < 4; ++pass)
            {
                low += filter.f * band + 1.0e-25;
                const double high = u - low - filter.damping * band;
                band += filter.f * high;
            }
            const float y = filter.process (u);
            worst = std::max (worst, std::fabs (y - low));
            peak = std::max (peak, std::fabs (low));
        }
        EXPECT_GT (peak, 0.1) << rate << " " << hz;
        EXPECT_LT (worst, 1.0e-6 * peak) << rate << " " << hz;
    }
}

TEST (KwPlateReverb, TailDecaysAndEnds)
{
    Reverb reverb;
    reverb.setLevel (1.0f);
    // 15 s of output leave room for the last window, which covers 14.5 to 14.75 s.
    ImpulseResponse ir (reverb, 48000 * 15);
    // Each window is 12000 samples, a quarter of a second, and uses RMS, so single peaks in the
    // dense tail hardly matter.
    const auto windowDb = [&ir] (double seconds) {
        return testutil::toDb (testutil::rms (ir.left.data() + (int) (seconds * 48000), 12000));
    };
    EXPECT_GT (windowDb (0.1), -70.0);
    EXPECT_LT (windowDb (1.0), windowDb (0.1) - 20.0);
    EXPECT_LT (windowDb (14.5), -200.0);
}

TEST (KwPlateReverb, LevelSetsSendAndMakeDown)
{
    Reverb reverb;
    reverb.setLevel (0.0f);
    EXPECT_FLOAT_EQ (reverb.gain, 1.0f);
    EXPECT_FLOAT_EQ (reverb.send, 0.0f);
    reverb.setLevel (1.0f);
    // At full level the gain falls to about 0.81, which makes room for the added reverb; at level
    // 0 the dry signal passes unchanged.
    EXPECT_NEAR (testutil::toDb (reverb.gain), -1.855, 1e-4);
    EXPECT_FLOAT_EQ (reverb.send, 0.7f);
}

TEST (KwPlateReverb, TailOnlyFeedsSilenceAndPassesTheDryScaled)
{
    Reverb reverb;
    // The level must not be 0 here: the send would then be 0 anyway, and the test could not show
    // that the last argument of render cuts the feed.
    reverb.setLevel (0.6f);
    auto left = testutil::sine (330.0, 48000.0, 8192, 0.5f), right = testutil::sine (550.0, 48000.0, 8192, 0.5f);
    const auto l0 = left, r0 = right;
    float* channels[] = { left.data(), right.data() };
    reverb.render (channels, 8192, 2, true);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The network starts empty and receives nothing, so only the scaled dry signal may appear.
        ASSERT_NEAR (left[i], l0[i] * reverb.gain, 1e-7f) << i;
        ASSERT_NEAR (right[i], r0[i] * reverb.gain, 1e-7f) << i;
    }
}

TEST (KwPlateReverb, MonoCallFeedsTheLeftSampleToBothSidesAndWritesOnlyLeft)
{
    Reverb stereo, mono;
    auto a = testutil::sine (220.0, 48000.0, 9600, 0.5f), b = a, c = a, untouched = a;
    const auto original = a;
    float* two[] = { a.data(), b.data() };
    stereo.process (two, 9600, 2);
    // Two pointers are passed with a channel count of 1, so a write to the second buffer would
    // show up as a change in untouched.
    float* one[] = { c.data(), untouched.data() };
    mono.process (one, 9600, 1);
    EXPECT_EQ (a, c);
    EXPECT_EQ (untouched, original); // the second buffer was not handed over
    EXPECT_NE (a, b);                // the right side differs in stereo
}

TEST (KwPlateReverb, ResetClearsTheNetwork)
{
    Reverb reverb;
    reverb.setLevel (1.0f);
    // Used only to fill the delay lines; 4000 samples are well past the first reflections at 951
    // and 1244.
    ImpulseResponse ir (reverb, 4000);
    reverb.reset();
    std::vector<float> left (4000, 0.0f), right (4000, 0.0f);
    float* channels[] = { left.data(), right.data() };
    // Silence goes in after the reset, so anything heard must come from samples left in the lines.
    reverb.process (channels, 4000, 2);
    EXPECT_LT (ImpulseResponse::peakDb (left, 0, 4000), -150.0);
    EXPECT_LT (ImpulseResponse::peakDb (right, 0, 4000), -150.0);
}
} // namespace
