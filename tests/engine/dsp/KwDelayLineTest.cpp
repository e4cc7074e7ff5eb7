/*
 * Feeds the delay line a counting signal, so that the value read tells how many samples ago it was
 * written, and checks clamping, clearing and interpolation that way. The oscillator tests set or
 * step the phase directly and look at the value and the wrap.
 */
#include "engine/dsp/KwDelayLine.h"
#include "engine/dsp/KwLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One sample of a user: its read, one read-index step, one write.
float step (KwDelayLine& line, float x, float delay)
{
    // Reading before writing makes a delay of 1 mean the sample of the previous step.
    const float y = line.read (delay, true);
    line.write (x);
    return y;
}

TEST (KwDelayLine, ReadsWhatWasWrittenThatManySamplesAgo)
{
    KwDelayLine line;
    line.setMaxDelay (16);
    for (int i = 1; i <= 10; ++i)
        step (line, (float) i, 1.0f);
    // Last written 10, before it 9, ...
    EXPECT_FLOAT_EQ (line.read (1.0f, false), 10.0f);
    // Halfway between 10 and 9: fractional delays interpolate linearly. Passing false keeps the
    // read index in place, so these reads all count from the same sample.
    EXPECT_FLOAT_EQ (line.read (1.5f, false), 9.5f);
    EXPECT_FLOAT_EQ (line.read (4.0f, false), 7.0f);
    EXPECT_EQ (line.integerPart, 4);
    EXPECT_FLOAT_EQ (line.fraction, 0.0f);
}

TEST (KwDelayLine, DelaysOutsideTheLineAreClamped)
{
    KwDelayLine line;
    line.setMaxDelay (8);
    for (int i = 1; i <= 20; ++i)
        step (line, (float) i, 1.0f);

    struct Case
    {
        float requested, used;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& c : { Case { 0.25f, 1.0f }, Case { -3.0f, 1.0f }, Case { 100.0f, 8.0f }, Case { nan, 1.0f },
                           Case { inf, 8.0f }, Case { -inf, 1.0f } })
    {
        const float y = line.read (c.requested, false);
        EXPECT_EQ (line.delay, c.used) << c.requested;
        // The last value written, 20, sits at delay 1, so a delay d reads 21 - d: the clamp to 8
        // gives 13.
        EXPECT_FLOAT_EQ (y, 21.0f - c.used) << c.requested;
    }
}

TEST (KwDelayLine, NewLineHoldsTwoZerosAndClearResets)
{
    KwDelayLine line;
    EXPECT_EQ (line.size, 2);
    EXPECT_EQ (line.maxDelay, 1);
    EXPECT_EQ (line.read (1.0f, false), 0.0f);

    line.setMaxDelay (4);
    // Seven writes are more than a line for 4 samples holds, so no slot is still zero before the
    // clear.
    for (int i = 0; i < 7; ++i)
        step (line, 1.0f, 2.0f);
    line.clear();
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.readIndex, 0);
    for (float d : { 1.0f, 2.5f, 4.0f })
        EXPECT_EQ (line.read (d, false), 0.0f);
}

TEST (KwLfo, ParabolicSinePeaksAndZeros)
{
    KwLfo lfo;
    lfo.depth = 0.5f;
    struct Case
    {
        float phase, value;
    };
    // At the quarter points parabola and sine agree, so the values are depth times 0, 1, 0 and -1.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 3.14159265f / 2, 0.5f }, Case { 3.14159265f, 0.0f },
                           Case { 3.0f * 3.14159265f / 2, -0.5f } })
    {
        lfo.phase = c.phase;
        EXPECT_NEAR (lfo.nextValue(), c.value, 1e-6f) << c.phase;
    }
}

TEST (KwLfo, PhaseAdvancesAndWrapsAtTheRate)
{
    KwLfo lfo;
    lfo.setRate (1.0f);
    // The rate was set before the sample rate, so prepare has to work out the increment.
    lfo.prepare (1000.0);
    EXPECT_FLOAT_EQ (lfo.increment, KwLfo::twoPi / 1000.0f);
    // One period later the phase is back near 0 and stays below wrap throughout.
    float maxPhase = 0.0f;
    for (int i = 0; i < 1000; ++i)
    {
        lfo.nextValue();
        maxPhase = std::max (maxPhase, lfo.phase);
    }
    EXPECT_LT (maxPhase, KwLfo::twoPi);
    // Rounding may leave the phase just above 0 or just below 2 pi, so the nearer distance counts.
    EXPECT_NEAR (std::min (lfo.phase, KwLfo::twoPi - lfo.phase), 0.0f, 1e-3f);
}
} // namespace
