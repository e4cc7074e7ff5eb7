/*
 * Checks the tempo-synced delay mostly with impulses, whose echoes show directly when a repeat
 * arrives, in which channel and at what level. Each test describes its engine in a settings
 * struct, builds it through one helper and passes whole signals through it in blocks, in place.
 * The engine keeps its lines and its glide between calls, so consecutive runs continue one stream,
 * and positions in a later run count from where the earlier one stopped.
 */
#include "engine/dsp/KwDelay.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
// Tests fill this both by field name and by position, as in { rate, bpm, division }, so the order
// of the fields matters as much as their defaults.
struct Settings
{
    double rate = 48000.0;
    float bpm = 120.0f;
    int division = 2; // 1/16: 6000 samples at 120 BPM and 48 kHz
    int stereoMode = 0;
    int analogMode = 0;
    float level = 1.0f;
    float feedback = 0.5f; // 0.35 in the loop
};

std::unique_ptr<KwDelay> makeDelay (const Settings& s)
{
    auto d = std::make_unique<KwDelay>();
    d->prepare (s.rate);
    d->setStereoMode (s.stereoMode);
    d->setAnalogMode (s.analogMode);
    d->setLevel (s.level);
    d->setFeedback (s.feedback);
    d->setBpm (s.bpm);
    d->setDivisionIndex (s.division);
    // Comes last because it sets the current delay to the target worked out by the setters;
    // otherwise the first block would start with a glide.
    d->reset();
    return d;
}

// Runs whole signals through the engine in 128-sample blocks (right may be null: one channel).
void run (KwDelay& d, std::vector<float>& left, std::vector<float>* right, bool tailOnly = false,
          bool stereoInput = false)
{
    const int total = (int) left.size();
    for (int start = 0; start < total; start += 128)
    {
        float* channels[2] = { left.data() + start, right != nullptr ? right->data() + start : nullptr };
        // The last block may be shorter: 1200 samples run as nine blocks of 128 and one of 48.
        d.process (channels, std::min (128, total - start), right != nullptr ? 2 : 1, tailOnly, stereoInput);
    }
}

// The position must lie below the length, since the write is not bounds-checked.
std::vector<float> impulse (int length, int at = 0)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[(size_t) at] = 1.0f;
    return x;
}

// Largest magnitude at the positions not listed, so a stray echo shows up wherever it falls.
// Listed positions are left out whatever their value and need their own check.
double peakOutside (const std::vector<float>& x, std::initializer_list<int> allowed)
{
    double peak = 0.0;
    for (int i = 0; i < (int) x.size(); ++i)
        if (std::find (allowed.begin(), allowed.end(), i) == allowed.end())
            peak = std::max (peak, (double) std::fabs (x[(size_t) i]));
    return peak;
}

TEST (KwDelay, ReferenceTimesAndLevels)
{
    KwDelay fresh;
    EXPECT_FLOAT_EQ (fresh.targetDelay, 36000.0f); // 1/4 at 80 BPM, 48 kHz
    EXPECT_NEAR (fresh.level, 0.04941f, 1e-5f);
    EXPECT_FLOAT_EQ (fresh.feedback, 0.175f);

    // The level points follow (16^x - 1) / 15: silence at 0, unity at 1, and 0.2 at the middle
    // because 16^0.5 is 4.
    fresh.setLevel (0.5f);
    EXPECT_NEAR (fresh.level, 0.2f, 1e-6f); // (4 - 1) / 15
    fresh.setLevel (0.0f);
    EXPECT_EQ (fresh.level, 0.0f);
    fresh.setLevel (1.0f);
    EXPECT_NEAR (fresh.level, 1.0f, 1e-6f);
    fresh.setFeedback (1.0f);
    // The feedback knob is scaled by 0.7, which keeps the loop gain below one even at full
    // setting.
    EXPECT_FLOAT_EQ (fresh.feedback, 0.7f);

    struct Case
    {
        double rate;
        float bpm;
        int division;
        double samples;
    };
    // The delay is rate * 60 / bpm samples per beat times the length of the division in beats. At
    // 48 kHz and 180 BPM a beat has 16000 samples, and division 0 takes a sixth of it, 2666.667;
    // division 14 takes four beats.
    const Case cases[] = {
        { 48000.0, 80.0f, 8, 36000.0 },     { 48000.0, 180.0f, 0, 2666.667 },   { 48000.0, 40.0f, 14, 288000.0 },
        { 44100.0, 120.0f, 5, 11025.0 },    { 96000.0, 100.0f, 10, 86400.0 },   { 384000.0, 40.0f, 14, 2304000.0 },
        { 8000.0, 60.0f, 12, 21333.333 },   { 48000.0, 80.0f, 99, 144000.0 }, // beyond the table: the longest
    };
    for (const auto& c : cases)
    {
        auto d = makeDelay ({ c.rate, c.bpm, c.division });
        // The tolerance grows with the delay, from about 0.003 samples at 2666.667 to 2.3 at
        // 2304000, to leave room for single-precision rounding.
        EXPECT_NEAR (d->targetDelay, c.samples, c.samples * 1e-6) << c.rate << " Hz, " << c.bpm << " BPM, " << c.division;
        EXPECT_FLOAT_EQ (d->currentDelay, d->targetDelay); // reset jumps without a glide
    }
}

TEST (KwDelay, TimeChangeGlidesLinearlyOver50ms)
{
    auto d = makeDelay ({ 48000.0, 80.0f, 8 });
    std::vector<float> silence (1200, 0.0f);
    d->setBpm (160.0f); // 36000 -> 18000 samples
    EXPECT_FLOAT_EQ (d->currentDelay, 36000.0f); // the setter only publishes the target

    // The first block picks up the new target and starts 2400 steps (50 ms) of -7.5 samples each,
    // so after 1200 of them the delay is 36000 - 9000 = 27000.
    run (*d, silence, nullptr);
    EXPECT_NEAR (d->currentDelay, 27000.0f, 0.5f);
    EXPECT_EQ (d->glideSteps, 1200);
    run (*d, silence, nullptr);
    EXPECT_NEAR (d->currentDelay, 18000.0f, 0.01f);
    EXPECT_EQ (d->glideSteps, 0);
}

TEST (KwDelay, EchoesArriveAtTheDelayTimeInEveryChannelMode)
{
    constexpr int D = 6000;
    const float fb = 0.35f;
    // Dual mono: each channel echoes itself.
    {
        auto d = makeDelay ({});
        // The right impulse starts 5 samples later, so leakage from the right would show in the
        // left channel at D + 5, a position the last check does not allow.
        auto l = impulse (4 * D + 10), r = impulse (4 * D + 10, 5);
        run (*d, l, &r);
        EXPECT_FLOAT_EQ (l[0], 1.0f); // dry passes unchanged
        EXPECT_NEAR (l[D], 1.0f, 1e-6f);
        EXPECT_NEAR (l[2 * D], fb, 1e-6f);
        EXPECT_NEAR (r[D + 5], 1.0f, 1e-6f);
        EXPECT_LT (peakOutside (l, { 0, D, 2 * D, 3 * D, 4 * D }), 1e-7);
    }
    // Ping-pong: left after one delay, right after two, the pair repeats every two delays scaled by feedback.
    {
        auto d = makeDelay ({ .stereoMode = 1 });
        auto l = impulse (5 * D + 10);
        std::vector<float> r (l.size(), 0.0f);
        run (*d, l, &r);
        // Feedback applies once per round trip and not per hop: the first echo on the right still
        // has full level, and only the return to the left at 3 * D is scaled by 0.35.
        EXPECT_NEAR (l[D], 1.0f, 1e-6f);
        EXPECT_NEAR (r[2 * D], 1.0f, 1e-6f);
        EXPECT_NEAR (l[3 * D], fb, 1e-6f);
        EXPECT_NEAR (r[4 * D], fb, 1e-6f);
        EXPECT_LT (peakOutside (l, { 0, D, 3 * D, 5 * D }), 1e-7);
        EXPECT_LT (peakOutside (r, { 2 * D, 4 * D }), 1e-7);
    }
    // One channel.
    {
        // With one channel the ping-pong setting has no partner to bounce to, so the echo repeats
        // after each single delay as in dual mono.
        auto d = makeDelay ({ .stereoMode = 1 });
        auto l = impulse (2 * D + 10);
        run (*d, l, nullptr);
        EXPECT_NEAR (l[D], 1.0f, 1e-6f);
        EXPECT_NEAR (l[2 * D], fb, 1e-6f);
    }
}

TEST (KwDelay, PingPongFeedsTheRightInputOnlyInTheAnalogVoicingWithStereoInput)
{
    constexpr int D = 6000;
    for (const int analog : { 0, 1 })
        for (const bool stereoInput : { false, true })
        {
            auto d = makeDelay ({ .stereoMode = 1, .analogMode = analog });
            std::vector<float> l (3 * D, 0.0f);
            auto r = impulse (3 * D);
            run (*d, l, &r, false, stereoInput);
            // Only the right input carries a signal, so anything in the left channel comes from
            // the lines. On the right, the window starts at D - 10, clear of the dry impulse at 0
            // and early enough for the analog echo, which spreads around the delay time.
            const double echo = testutil::rms (r.data() + D - 10, 200) + testutil::rms (l.data(), (int) l.size());
            SCOPED_TRACE (testing::Message() << "analog " << analog << ", stereo input " << stereoInput);
            if (analog == 1 && stereoInput)
            {
                EXPECT_GT (echo, 1e-3);
            }
            else
            {
                EXPECT_LT (echo, 1e-9);
            }
            EXPECT_FLOAT_EQ (r[0], 1.0f);
        }
}

TEST (KwDelay, AnalogPlainTapIsReadFromTheAdvancedIndex)
{
    // The plain reading returns what was written one sample less than the delay ago; the modulated tap lags it.
    constexpr int D = 6000;
    auto d = makeDelay ({ .analogMode = 1 });
    auto l = impulse (D + 10);
    run (*d, l, nullptr);
    // From D - 1 to the end every position is allowed, so this only demands silence between the
    // dry impulse and the first sample of the echo.
    EXPECT_LT (peakOutside (l, { 0, D - 1, D, D + 1, D + 2, D + 3, D + 4, D + 5, D + 6, D + 7, D + 8, D + 9 }), 1e-9);
    // First sample of the feedback filters' impulse response: b0 of the 80 Hz high-pass times b0 of the low-pass.
    EXPECT_NEAR (l[D - 1], 0.992f * 0.02995f, 2e-4f);
}

TEST (KwDelay, FullFeedbackDecaysInEveryMode)
{
    struct Mode
    {
        int stereoMode, analogMode;
        bool stereo, stereoInput;
    };
    const Mode modes[] = { { 0, 0, true, false }, { 1, 0, true, false }, { 0, 1, true, false },
                           { 1, 1, true, false }, { 1, 1, true, true },  { 0, 0, false, false },
                           { 0, 1, false, false } };
    const double rate = 48000.0;
    for (const auto& m : modes)
    {
        // 1/16 at 180 BPM: 4000 samples; a 0.1 s noise burst, then 6 s of silence.
        auto d = makeDelay ({ rate, 180.0f, 2, m.stereoMode, m.analogMode, 1.0f, 1.0f });
        // Seeded inside the loop, so each mode gets the same noise and the results can be
        // compared.
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const int total = (int) (6.1 * rate);
        std::vector<float> l ((size_t) total, 0.0f), r ((size_t) total, 0.0f);
        for (int i = 0; i < (int) (0.1 * rate); ++i)
        {
            l[(size_t) i] = noise (rng);
            r[(size_t) i] = noise (rng);
        }
        run (*d, l, m.stereo ? &r : nullptr, false, m.stereoInput);

        // 8000 samples are two delays, one full ping-pong round trip, so each window takes in the
        // echoes of both sides. The early window starts at 8000, after the 4800-sample burst, and
        // so holds echoes only.
        const int window = 8000;
        auto energy = [&] (int start) {
            return testutil::rms (l.data() + start, window) + (m.stereo ? testutil::rms (r.data() + start, window) : 0.0);
        };
        const double early = energy (window);
        const double late = energy (total - window);
        SCOPED_TRACE (testing::Message() << "stereo mode " << m.stereoMode << ", analog " << m.analogMode
                                         << ", two channels " << m.stereo << ", stereo input " << m.stereoInput);
        EXPECT_GT (early, 0.05);
        EXPECT_LT (testutil::toDb (late / early), -40.0);
        // Compares neighbouring windows, 16000 with 24000 and so on, because a loop that swells
        // for a while could still end quietly. The 5 % allows for small unevenness between
        // windows.
        for (int start = 2 * window; start + 2 * window <= total; start += 2 * window)
            EXPECT_LE (energy (start + window), energy (start) * 1.05) << "at sample " << start;
    }
}

TEST (KwDelay, TailOnlyKeepsNewInputOutOfTheLines)
{
    constexpr int D = 6000;
    auto d = makeDelay ({});
    auto first = impulse (128);
    // This run takes up the first 128 samples of the stream, so in the next one the old impulse
    // returns at D - 128 = 5872 and again at 11872.
    run (*d, first, nullptr);

    auto l = impulse (2 * D, 100); // a new note while only the tail runs
    run (*d, l, nullptr, true);
    EXPECT_FLOAT_EQ (l[100], 1.0f);                // dry passes
    EXPECT_NEAR (l[D - 128], 1.0f, 1e-6f);         // the old echo
    EXPECT_NEAR (l[2 * D - 128], 0.35f, 1e-6f);    // and its repeat
    EXPECT_LT (std::fabs (l[D + 100]), 1e-9f);         // no echo of the new note
}

TEST (KwDelay, EveryRateKeepsItsReadsInsideTheLines)
{
    // At the longest setting (a whole note at 40 BPM, 6 s) the echo lands exactly; then the shortest setting
    // with a glide in the modulated analog ping-pong. Run under ASan for the bounds.
    for (const double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0,
                               352800.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto d = makeDelay ({ rate, 40.0f, 14, 0, 0, 1.0f, 0.0f });
        const int D = (int) (6.0 * rate);
        auto l = impulse (D + 2);
        run (*d, l, nullptr);
        EXPECT_NEAR (l[(size_t) D], 1.0f, 1e-6f);
        EXPECT_EQ (d->lines[0].size, (int) std::ceil (rate * KwDelay::maxDelaySeconds) + 2);

        // Changed without a reset, so the delay has to glide from 6 s down to a sixth of a beat at
        // 180 BPM, about 56 ms, and the reads cross most of the line on the way.
        d->setStereoMode (1);
        d->setAnalogMode (1);
        d->setFeedback (1.0f);
        d->setBpm (180.0f);
        d->setDivisionIndex (0);
        // At least 0.25 s at each rate, so the 50 ms glide finishes inside the run and the short
        // delay is exercised as well; at 8 kHz the minimum of 4096 samples applies.
        std::vector<float> a ((size_t) std::max (4096, (int) (0.25 * rate)), 0.0f), b (a.size(), 0.0f);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = b[i] = (float) std::sin (0.05 * (double) i);
        run (*d, a, &b, false, true);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE (std::isfinite (a[i]) && std::isfinite (b[i])) << i;
    }
}
} // namespace
