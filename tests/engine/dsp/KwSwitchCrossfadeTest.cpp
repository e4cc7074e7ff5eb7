#include "engine/dsp/KwSwitchCrossfade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

constexpr int switchAt = 4800;

double sine (int n) { return std::sin (2.0 * pi * 440.0 * n / rate + 1.0); }

// A 440 Hz sine at 0.5 that jumps at `switchAt` (near a crest) to the opposite phase at 0.8, through the unit,
// which begins its fade at that sample when `fadeIn`; returns the output.
std::vector<float> switchedSine (KwSwitchCrossfade& fade, bool fadeIn, int length)
{
    jassert (length % 64 == 0);
    std::vector<float> out ((size_t) length);
    juce::AudioBuffer<float> buffer (1, 64);
    for (int start = 0; start < length; start += 64)
    {
        for (int i = 0; i < 64; ++i)
        {
            const int n = start + i;
            buffer.setSample (0, i, (float) (n < switchAt ? 0.5 * sine (n) : -0.8 * sine (n)));
        }
        if (fadeIn && start == switchAt)
            fade.begin();
        juce::dsp::AudioBlock<float> block (buffer);
        fade.process (block);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + 64, out.begin() + start);
    }
    return out;
}

// The jump is hidden: no step larger than the louder sine's own, the level never falls towards silence, and from
// fadeMs on the output is the new signal exactly.
TEST (KwSwitchCrossfade, HidesAJumpAndEndsOnTheNewSignal)
{
    KwSwitchCrossfade fade;
    fade.prepare (rate);
    ASSERT_EQ (fade.getFadeLength(), (int) (rate * 0.001 * KwSwitchCrossfade::fadeMs));
    const int length = (switchAt + 2 * fade.getFadeLength() + 63) / 64 * 64; // whole blocks
    const auto out = switchedSine (fade, true, length);

    const double ownStep = 0.8 * 2.0 * std::sin (pi * 440.0 / rate);
    double largest = 0.0, quietest = 1.0;
    for (int i = switchAt - 100; i < length; ++i)
        largest = std::max (largest, (double) std::abs (out[(size_t) i] - out[(size_t) i - 1]));
    for (int start = switchAt; start + 48 <= length; start += 48)
    {
        double peak = 0.0;
        for (int i = start; i < start + 48; ++i)
            peak = std::max (peak, (double) std::abs (out[(size_t) i]));
        quietest = std::min (quietest, peak);
    }
    EXPECT_LE (largest, ownStep * 1.01);
    EXPECT_GT (quietest, 0.1);
    for (int i = switchAt + fade.getFadeLength(); i < length; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], (float) (-0.8 * sine (i))) << i;
}

// Without the fade the same switch steps by more than the sine's own largest step: the measure above sees it.
TEST (KwSwitchCrossfade, WithoutBeginTheJumpPassesUnchanged)
{
    KwSwitchCrossfade fade;
    fade.prepare (rate);
    const auto out = switchedSine (fade, false, switchAt + 192);
    const double ownStep = 0.8 * 2.0 * std::sin (pi * 440.0 / rate);
    EXPECT_GT (std::abs (out[(size_t) switchAt] - out[(size_t) switchAt - 1]), 2.0 * ownStep);
}
// Blocks shorter and longer than the history ring (at 48 kHz it holds about two fades): the fade reads back what
// the blocks before it played, newest first from the sample before the last, the same for every block size.
TEST (KwSwitchCrossfade, FadeReadsWhatPlayedBeforeItAtEveryBlockSize)
{
    constexpr int switchSample = 3584; // a block start for every size below
    constexpr int length = 2 * switchSample;
    const auto input = [] (int n, int c) {
        return (float) (n < switchSample ? 0.5 * sine (n + 7 * c) : -0.8 * sine (n + 7 * c));
    };
    for (int blockSize : { 7, 64, 256, 512 })
    {
        KwSwitchCrossfade fade;
        fade.prepare (rate);
        const int fadeLength = fade.getFadeLength();
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int start = 0; start < length; start += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, input (start + i, c));
            if (start == switchSample)
                fade.begin();
            juce::dsp::AudioBlock<float> block (buffer);
            fade.process (block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const int n = start + i, p = n - switchSample;
                    float expected = input (n, c);
                    if (p >= 0 && p < fadeLength)
                    {
                        const float old = input (switchSample - 2 - p, c);
                        expected = old + (float) (p + 1) / (float) (fadeLength + 1) * (expected - old);
                    }
                    ASSERT_FLOAT_EQ (buffer.getSample (c, i), expected) << blockSize << " " << c << " " << n;
                }
        }
    }
}
} // namespace
