/*
 * Drives the tuner with synthetic sines, string-like tones and broken samples, and compares the
 * frequency it publishes with the one that was played. Raw samples collect in fillBuffer until
 * decimation * windowSize of them are there, 6144 at 48000 Hz, and each full buffer gives one
 * analysis. The signal lengths below are therefore counted in such buffers. Parameter changes go
 * straight into parameterChanged, with no parameter tree behind them, and the tests read internal
 * fields such as fillPosition directly.
 */
#include "engine/dsp/KwTuner.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>

namespace
{
// A tuner without parameters: prepared, it is active (page 0) and unmuted.
std::unique_ptr<KwTuner> makeTuner (double rate, int blockSize = 256)
{
    auto t = std::make_unique<KwTuner>();
    t->prepare (rate, blockSize);
    return t;
}

// Sends x in consecutive blocks and shortens the last one: 3000 samples in blocks of 256 make 11
// full blocks and one of 184.
void feed (KwTuner& t, const std::vector<float>& x, int blockSize = 256)
{
    for (int start = 0; start < (int) x.size(); start += blockSize)
        t.process (x.data() + start, nullptr, std::min (blockSize, (int) x.size() - start));
}

// A plucked-string-like tone: six harmonics falling 6 dB per octave.
std::vector<float> stringTone (double hz, double rate, int count, float amplitude = 0.3f)
{
    std::vector<float> x ((size_t) count, 0.0f);
    for (int h = 1; h <= 6; ++h)
    {
        // A partial above half the rate would fold back to a wrong frequency. The tones used here
        // stay well clear: the sixth harmonic of E4 is 1978 Hz, against a limit of 19845 Hz at
        // 44100 Hz.
        if (hz * h >= rate * 0.45)
            break;
        // With the default amplitude the peaks are 0.3, 0.15, 0.1 and so on, 0.735 in total at
        // most, so the sum stays below full scale.
        const auto partial = testutil::sine (hz * h, rate, count, amplitude / (float) h);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += partial[i];
    }
    return x;
}

// Positive when the measured pitch is sharp; 3 cents at 110 Hz are about 0.19 Hz. A measured 0
// gives minus infinity, which fails the tolerances below instead of slipping through.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

TEST (KwTuner, AnalysisFollowsTheRate)
{
    struct Case
    {
        double rate;
        int decimation, windowSize, fftSize;
        double analysisRate;
        int maxLag;
    };
    // The rows for 95999 and 96000 Hz pin where the factor switches: 95999 / 6 is 15999.833 with a
    // window of 1024, 96000 / 12 is 8000 with one of 2048.
    const Case cases[] = {
        { 48000.0, 6, 1024, 2048, 8000.0, 617 },   { 44100.0, 6, 1024, 2048, 7350.0, 567 },
        { 96000.0, 12, 2048, 4096, 8000.0, 617 },  { 95999.0, 6, 1024, 2048, 15999.833, 1024 },
        { 88200.0, 6, 1024, 2048, 14700.0, 1024 }, // the lags stop at the window
        { 192000.0, 12, 2048, 4096, 16000.0, 1233 }, { 8000.0, 6, 1024, 2048, 1333.333, 105 },
        { 384000.0, 12, 2048, 4096, 32000.0, 2048 }, // the lags stop at the window
    };
    for (const auto& c : cases)
    {
        auto t = makeTuner (c.rate);
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (t->decimation, c.decimation);
        EXPECT_EQ (t->windowSize, c.windowSize);
        EXPECT_EQ (t->fftSize, c.fftSize);
        EXPECT_EQ (t->fillBuffer.getNumSamples(), c.decimation * c.windowSize);
        EXPECT_NEAR (t->analysisRate, c.analysisRate, 1e-3);
        EXPECT_EQ (t->maxLag, c.maxLag);
    }
}

TEST (KwTuner, AntiAliasCascadeKeepsTheTunerRangeAtEveryRate)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        auto t = makeTuner (rate);
        const auto gainDb = [&] (double hz) {
            double magnitude = 1.0;
            // The filters run one after the other, so their gains multiply and the decibels are
            // taken from the product.
            for (auto* filter : t->antiAliasFilters)
                magnitude *= filter->coefficients->getMagnitudeForFrequency (hz, rate);
            return testutil::toDb (magnitude);
        };
        EXPECT_GT (gainDb (82.0), -0.1) << rate;
        EXPECT_GT (gainDb (1400.0), -0.1) << rate;
        // Decimation folds whatever lies above half the analysis rate back below it. Among these
        // rates that half is lowest at 44100 Hz, 44100 / 6 / 2 = 3675 Hz, so 3500 Hz must already
        // be suppressed.
        if (rate >= 44100.0)
        {
            EXPECT_LT (gainDb (3500.0), -100.0) << rate;
        }
    }
}

TEST (KwTuner, RecoversTheGuitarStrings)
{
    struct String
    {
        const char* name;
        double hz;
    };
    const String strings[] = { { "E2", 82.407 }, { "A2", 110.0 },   { "D3", 146.832 },
                               { "G3", 195.998 }, { "B3", 246.942 }, { "E4", 329.628 } };
    double worst = 0.0;
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
        for (const bool harmonics : { false, true })
            for (const auto& s : strings)
            {
                // A new tuner for each case, so that no pitch or filter state carries over from
                // the previous string.
                auto t = makeTuner (rate);
                // Two analyses; the second sees a window filled after the filter settled.
                const int count = 2 * t->decimation * t->windowSize;
                feed (*t, harmonics ? stringTone (s.hz, rate, count) : testutil::sine (s.hz, rate, count, 0.3f));
                const double error = cents (t->detectedFrequency, s.hz);
                worst = std::max (worst, std::fabs (error));
                EXPECT_LT (std::fabs (error), 3.0) << s.name << (harmonics ? " tone" : " sine") << " at " << rate
                                                  << " Hz: " << t->detectedFrequency.load() << " Hz";
            }
    std::cout << "tuner: worst error over E2..E4 from 44.1 to 384 kHz: " << worst << " cents\n";
    // Recorded as well as printed, so that a gradual loss of accuracy can be seen before it
    // reaches the limit of 3 cents.
    RecordProperty ("worstCents", std::to_string (worst));
}

TEST (KwTuner, QuietOrOutOfRangeInputGivesNoPitch)
{
    struct Case
    {
        double hz;
        double rmsDb;
        bool pitch;
    };
    // The rows bracket the limits: the level gate lies between -65 and -55 dB, the upper pitch
    // limit between 1300 and 1500 Hz, and 20 Hz is below the lower one.
    const Case cases[] = { { 110.0, -65.0, false }, { 110.0, -55.0, true }, { 1500.0, -20.0, false },
                           { 20.0, -20.0, false },  { 1300.0, -20.0, true } };
    for (const auto& c : cases)
    {
        auto t = makeTuner (48000.0);
        // A sine's peak is sqrt (2) times its RMS, so -55 dB becomes 0.00178 * 1.414 = 0.0025.
        const auto amplitude = (float) (std::sqrt (2.0) * std::pow (10.0, c.rmsDb / 20.0));
        feed (*t, testutil::sine (c.hz, 48000.0, 2 * 6144, amplitude));
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.rmsDb << " dB");
        if (c.pitch)
        {
            EXPECT_NEAR (cents (t->detectedFrequency, c.hz), 0.0, 5.0);
        }
        else
        {
            EXPECT_EQ (t->detectedFrequency, KwTuner::noPitch);
        }
    }
}

TEST (KwTuner, NeverPublishesANonFiniteFrequency)
{
    // 1e30f is finite itself, but its square is beyond the float maximum of about 3.4e38.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f })
    {
        auto t = makeTuner (48000.0);
        std::vector<float> x (2 * 6144, bad);
        feed (*t, x);
        EXPECT_TRUE (std::isfinite (t->detectedFrequency.load())) << bad;
    }
    // A window that is silent except for its first samples: the energy term runs out early.
    auto t = makeTuner (384000.0);
    std::vector<float> x ((size_t) (12 * 2048 * 2), 0.0f);
    // 48 raw samples are four decimated ones, placed at the start of the second buffer of 12 *
    // 2048.
    for (int i = 0; i < 12 * 4; ++i)
        x[(size_t) (12 * 2048 + i)] = 1.0f;
    feed (*t, x);
    EXPECT_TRUE (std::isfinite (t->detectedFrequency.load()));
}

TEST (KwTuner, LongBlocksAnalyseOncePerFullBuffer)
{
    auto t = makeTuner (48000.0, 8192);
    EXPECT_EQ (t->detectedFrequency, 0.0);
    const auto x = testutil::sine (110.0, 48000.0, 2 * 8192, 0.3f);
    t->process (x.data(), nullptr, 8192);
    // The first 6144 samples complete one analysis and the other 2048 begin the next buffer.
    EXPECT_EQ (t->fillPosition, 8192 - 6144);
    EXPECT_NEAR (cents (t->detectedFrequency, 110.0), 0.0, 5.0);
    t->process (x.data() + 8192, nullptr, 8192);
    // 2048 + 8192 = 10240 samples fill the buffer once more and leave 4096.
    EXPECT_EQ (t->fillPosition, 2 * 8192 - 2 * 6144);

    // An unprepared tuner ignores blocks.
    KwTuner unprepared;
    unprepared.process (x.data(), nullptr, 8192);
    EXPECT_EQ (unprepared.detectedFrequency, 0.0);

    // A block longer than the prepared size runs in parts.
    auto small = makeTuner (48000.0, 64);
    small->process (x.data(), nullptr, 8192);
    EXPECT_EQ (small->fillPosition, 8192 - 6144);
}

TEST (KwTuner, ActivationClearsItsBuffersAtTheNextBlock)
{
    auto t = makeTuner (48000.0);
    // 3000 samples are fewer than 6144, so they still wait in the buffer, not yet analysed.
    feed (*t, testutil::sine (110.0, 48000.0, 3000, 0.3f));
    const auto peak = [&t] { return t->fillBuffer.getMagnitude (0, 0, t->fillBuffer.getNumSamples()); };
    ASSERT_GT (peak(), 0.1f);

    // 1 makes the tuner inactive and 0 active again; the clearing this asks for waits for process.
    t->parameterChanged ("fxVisible", 1.0f);
    EXPECT_FALSE (t->isActive());
    t->parameterChanged ("fxVisible", 0.0f);
    EXPECT_TRUE (t->isActive());
    EXPECT_GT (peak(), 0.1f); // the listener leaves the running state alone

    const float zero = 0.0f;
    // One zero sample is enough: the old contents go first, so the peak is exactly 0.
    t->process (&zero, nullptr, 1);
    EXPECT_EQ (peak(), 0.0f);

    t->parameterChanged ("isTunerMuted", 1.0f);
    EXPECT_TRUE (t->isMuted());
    t->parameterChanged ("isTunerMuted", 0.0f);
    EXPECT_FALSE (t->isMuted());
}
} // namespace
