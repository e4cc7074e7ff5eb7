/*
 * Checks the detector that tells lead from rhythm playing by weighing the energy above and below a
 * crossover. Band energies are summed over window1 and lead to a decision of 1 or 0, the decisions
 * are summed over window2, and the control value is the square root of their share. Sums and
 * decisions persist between calls, so consecutive feeds form one performance and their order
 * matters. Other tests compare the running sums with the ring contents after window changes and
 * long playing.
 */
#include "engine/dsp/KwDynamicDetector.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>

namespace
{
std::unique_ptr<KwDynamicDetector> makeDetector (double rate, float balance = 0.5f, float smoothing = 0.5f)
{
    auto d = std::make_unique<KwDynamicDetector>();
    d->prepare (rate);
    d->setBalance (balance);
    d->setSmoothing (smoothing);
    d->reset();
    return d;
}

// Passes the signal in blocks of 128, the last one possibly shorter, as one channel that is only
// read. State carries over from one call to the next.
void feed (KwDynamicDetector& d, const std::vector<float>& x, float inputGain = 1.0f)
{
    for (int start = 0; start < (int) x.size(); start += 128)
    {
        const float* channels[1] = { x.data() + start };
        d.process (channels, 1, std::min (128, (int) x.size() - start), inputGain);
    }
}

TEST (KwDynamicDetector, CrossoverSplitsTheBandsEquallyAtItsFrequency)
{
    struct Case
    {
        float balance;
        double hz;
    };
    // The crossover falls by 200 Hz over the balance range while the weight of the high band rises
    // from 2 to 3.5, so a higher balance favours lead twice over.
    for (const auto& c : { Case { 0.0f, 700.0 }, Case { 0.5f, 600.0 }, Case { 1.0f, 500.0 } })
    {
        EXPECT_FLOAT_EQ (KwDynamicDetector::crossoverHz (c.balance), (float) c.hz);
        EXPECT_FLOAT_EQ (makeDetector (48000.0, c.balance)->highWeight, 2.0f + 1.5f * c.balance);
        // Steady sines: the band sums hold the squared band levels over window1.
        const auto ratioAt = [&] (double hz) {
            auto d = makeDetector (48000.0, c.balance);
            // One second is more than twice window1 (21599 samples at this smoothing), so the sums
            // no longer contain the onset.
            feed (*d, testutil::sine (hz, 48000.0, 48000, 0.5f));
            return (double) d->lowSum / (double) d->highSum;
        };
        EXPECT_NEAR (ratioAt (c.hz), 1.0, 0.02) << "balance " << c.balance;
        // The sums are squared levels, so a ratio of 3 means the bands lie about 4.8 dB apart.
        EXPECT_GT (ratioAt (c.hz * 0.7), 3.0) << "balance " << c.balance;
        EXPECT_LT (ratioAt (c.hz / 0.7), 1.0 / 3.0) << "balance " << c.balance;
    }
}

TEST (KwDynamicDetector, WindowLengthsAreSinglePrecisionAndCappedToTheRings)
{
    struct Case
    {
        double rate;
        float smoothing;
        int window1, window2;
    };
    // In exact arithmetic 0.45 s * 48000 is 21600; in single precision the product falls just
    // short and is cut to 21599. Smoothing moves window1 from 0.35 to 0.55 s and window2 from 0.3
    // to 1.8 s. At 384 kHz both would outgrow their rings and take the capacity instead.
    const Case cases[] = {
        { 48000.0, 0.5f, 21599, 50399 },   { 48000.0, 0.0f, 16799, 14400 },  { 48000.0, 1.0f, 26400, 86399 },
        { 192000.0, 1.0f, 105600, 345599 }, { 384000.0, 1.0f, KwDynamicDetector::bandRingCapacity, KwDynamicDetector::leadRingCapacity },
    };
    KwDynamicDetector fresh;
    EXPECT_EQ (fresh.window1, 21599);
    EXPECT_EQ (fresh.window2, 48000);
    for (const auto& c : cases)
    {
        auto d = makeDetector (c.rate, 0.5f, c.smoothing);
        EXPECT_EQ (d->window1, c.window1) << c.rate << " Hz, smoothing " << c.smoothing;
        EXPECT_EQ (d->window2, c.window2) << c.rate << " Hz, smoothing " << c.smoothing;
        // The stored reciprocal has to follow the capped length too, or the share of lead
        // decisions would be scaled wrongly.
        EXPECT_FLOAT_EQ (d->inverse2, 1.0f / (float) c.window2);
    }
}

TEST (KwDynamicDetector, ControlFollowsTheWayOfPlaying)
{
    const double rate = 48000.0;
    auto d = makeDetector (rate, 0.5f, 0.0f); // window2 = 14400 samples
    feed (*d, testutil::sine (2000.0, rate, 8000, 0.3f));
    EXPECT_FLOAT_EQ (d->leadState, 1.0f);
    // Part of window2 was lead: control is the square root of that fraction.
    EXPECT_NEAR (d->control, std::sqrt (8000.0 / 14400.0), 0.02);

    // 20000 samples are longer than window2, so all the decisions from before the lead have
    // dropped out.
    feed (*d, testutil::sine (2000.0, rate, 20000, 0.3f));
    EXPECT_NEAR (d->control, 1.0f, 1e-5f);

    feed (*d, testutil::sine (150.0, rate, 30000, 0.3f)); // bass: rhythm
    EXPECT_FLOAT_EQ (d->leadState, 0.0f);
    // The last 14400 samples must all be rhythm decisions, so the bass has to flip the state
    // within its first 15600 samples.
    EXPECT_NEAR (d->control, 0.0f, 1e-3f);

    feed (*d, testutil::sine (2000.0, rate, 30000, 0.3f));
    ASSERT_NEAR (d->control, 1.0f, 1e-5f);
    // More than twice window2, so the control stays at 1 only if silent samples keep adding the
    // held decision.
    feed (*d, std::vector<float> (30000, 0.0f)); // silence holds the last decision
    EXPECT_FLOAT_EQ (d->leadState, 1.0f);
    EXPECT_NEAR (d->control, 1.0f, 1e-5f);

    // The input gain scales what the detector sees: a quiet treble note below 0.01 keeps the rhythm decision.
    auto quiet = makeDetector (rate, 0.5f, 0.0f);
    feed (*quiet, testutil::sine (2000.0, rate, 20000, 0.003f), 0.1f);
    EXPECT_FLOAT_EQ (quiet->control, 0.0f);
    // The same note at gain 10 peaks at 0.03, above the 0.01 limit, where gain 0.1 left it at
    // 0.0003.
    feed (*quiet, testutil::sine (2000.0, rate, 20000, 0.003f), 10.0f);
    EXPECT_NEAR (quiet->control, 1.0f, 1e-5f);
}

TEST (KwDynamicDetector, SmoothingChangesKeepTheRingsAndResetWaitsForTheNextBlock)
{
    auto d = makeDetector (48000.0);
    feed (*d, testutil::sine (150.0, 48000.0, 30000, 0.3f));
    const auto lowSum = d->lowSum;
    ASSERT_GT (lowSum, 1.0f);

    d->setSmoothing (1.0f);
    EXPECT_EQ (d->lowSum, lowSum);
    // One short block replaces only a small part of the window, so a sum that was restarted by the
    // new smoothing would fall far below half.
    feed (*d, testutil::sine (150.0, 48000.0, 128, 0.3f));
    EXPECT_GT (d->lowSum, 0.5f * lowSum); // the sum adapts as the longer window rolls over

    d->requestReset();
    EXPECT_GT (d->lowSum, 0.0f); // nothing is touched outside a block
    feed (*d, std::vector<float> (128, 0.0f));
    EXPECT_EQ (d->lowSum, 0.0f);
    EXPECT_EQ (d->leadSum, 0.0f);
    EXPECT_EQ (d->control, 0.0f);
    // The reset runs at the start of the block, before its samples: the index counts the 128
    // silent ones already written.
    EXPECT_EQ (d->ringIndex, 128);
}

// What a ring holds over its window, summed exactly.
double heldSum (const std::vector<float>& ring, int window)
{
    // The window must not be longer than the ring, as only its first slots are in use. Starting
    // from 0.0 makes accumulate add in double, so the reference is finer than a float sum.
    return std::accumulate (ring.begin(), ring.begin() + window, 0.0);
}

void expectSumsMatchTheRings (const KwDynamicDetector& d, const std::string& where)
{
    // The casts give all three tuples one type, which the braced list needs.
    for (const auto& [sum, ring, window] : { std::tuple { (double) d.lowSum, &d.lowRing, (int) d.window1 },
                                             std::tuple { (double) d.highSum, &d.highRing, (int) d.window1 },
                                             std::tuple { (double) d.leadSum, &d.leadRing, (int) d.window2 } })
    {
        const double held = heldSum (*ring, window);
        // The relative part covers large sums, the absolute one a ring that holds only zeros.
        EXPECT_NEAR (sum, held, 1.0e-6 * held + 1.0e-6) << where;
    }
}

TEST (KwDynamicDetector, ChangedWindowsHoldOnlyTheirOwnSamples)
{
    struct Case
    {
        const char* name;
        std::vector<float> smoothings; // each for 1024 samples of lead, the last held for the rest
    };
    std::vector<float> drag;
    // Gives 1, 0.5, 0.95, 0.5, 0.9 and so on down to 0, so the windows shrink and grow in turn as
    // under a restless knob.
    for (int i = 0; i <= 40; ++i)
        drag.push_back (i % 2 == 0 ? 1.0f - (float) i / 40.0f : 0.5f);
    const Case cases[] = { { "step down", { 1.0f, 0.0f } }, { "step up", { 0.0f, 1.0f } },
                           { "down and up", { 1.0f, 0.0f, 1.0f, 0.2f } }, { "drag", drag } };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto d = makeDetector (rate, 0.5f, c.smoothings.front());
        // Two seconds, 96000 samples, fill even the longest window2 of 86399 before the first
        // change.
        feed (*d, testutil::sine (2000.0, rate, 2 * (int) rate, 0.3f));
        for (const float s : c.smoothings)
        {
            d->setSmoothing (s);
            // 1000 samples are far fewer than the shortest window of 14400, so the next change
            // arrives while old samples still fill most of the rings.
            feed (*d, testutil::sine (2000.0, rate, 1000, 0.3f));
            expectSumsMatchTheRings (*d, c.name);
        }
        // Three seconds of bass fill even the longest windows with rhythm decisions, three of treble with lead ones.
        feed (*d, testutil::sine (150.0, rate, 3 * (int) rate, 0.3f));
        EXPECT_NEAR (d->control, 0.0f, 1e-3f) << c.name;
        feed (*d, testutil::sine (2000.0, rate, 3 * (int) rate, 0.3f));
        EXPECT_NEAR (d->control, 1.0f, 1e-5f) << c.name;
        expectSumsMatchTheRings (*d, c.name);
    }
}

// Running sums can gather a little rounding error with each update, which short tests would not
// show. An hour at 48 kHz brings 172.8 million updates, and the sums are compared with the rings
// every ten minutes.
TEST (KwDynamicDetector, SumsStayExactOverAnHourOfPlaying)
{
    const double rate = 48000.0;
    auto d = makeDetector (rate, 0.5f, 0.5f);
    juce::Random random (20261226);
    std::vector<float> block (4800);
    // Decaying notes of random pitch and level, some followed by silence, from a rotating phasor.
    double re = 0.0, im = 0.0, c = 1.0, s = 0.0, decay = 1.0;
    int noteLeft = 0;
    for (int minute = 1; minute <= 60; ++minute)
    {
        for (int b = 0; b < (int) rate * 60 / (int) block.size(); ++b)
        {
            for (auto& x : block)
            {
                // The counter starts at 0, so the first sample begins a note. Notes last 0.1 to 1
                // s and run on across block borders, since the phasor lives outside the loops.
                if (--noteLeft <= 0)
                {
                    noteLeft = (int) (rate * (0.1 + 0.9 * random.nextDouble()));
                    const double w = 6.283185307179586 * (80.0 + 1900.0 * random.nextDouble()) / rate;
                    c = std::cos (w);
                    s = std::sin (w);
                    // One note in five starts at zero and stays silent, because rotating a zero
                    // phasor gives zero.
                    re = random.nextInt (5) == 0 ? 0.0 : std::pow (10.0, -3.0 * random.nextDouble());
                    im = 0.0;
                    // The per-sample factor that brings the note down to a thousandth, 60 dB, by
                    // its end.
                    decay = std::pow (0.001, 1.0 / (double) noteLeft);
                }
                // Kept apart until the imaginary part is done, which still needs the old real
                // part.
                const double nextRe = (re * c - im * s) * decay;
                im = (re * s + im * c) * decay;
                re = nextRe;
                x = (float) re;
            }
            const float* channels[1] = { block.data() };
            d->process (channels, 1, (int) block.size(), 1.0f);
        }
        if (minute % 10 == 0)
            expectSumsMatchTheRings (*d, "after " + std::to_string (minute) + " minutes");
    }
    // Decisions are at most 1 each, so a control above 1 would mean the lead sum had drifted past
    // window2.
    EXPECT_LE (d->control, 1.0f);
}

TEST (KwDynamicDetector, RingsHoldAtEveryRate)
{
    // Longest windows at rates up to 384 kHz; run under ASan for the bounds.
    for (const double rate : { 8000.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        auto d = makeDetector (rate, 1.0f, 1.0f);
        // Window2 is 1.8 s at most, so for a control of 1 the lead decision has to come within the
        // first 0.2 s wherever the ring does not cap the window.
        feed (*d, testutil::sine (2000.0, rate, (int) (2.0 * rate), 0.3f));
        // Each index has to wrap at its window and not at the ring's capacity, or slots outside
        // the sum would come into use.
        EXPECT_LT (d->ringIndex, d->window1) << rate;
        EXPECT_LT (d->leadIndex, d->window2) << rate;
        EXPECT_NEAR (d->control, 1.0f, 1e-3f) << rate;
    }
}
} // namespace
