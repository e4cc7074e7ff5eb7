/*
 * Checks the headphone equaliser through its impulse response and its profile table. A unit
 * impulse goes through process, and the result is either transformed at single frequencies and
 * compared with separately designed biquads, or compared sample for sample with another run. The
 * other tests pin the table layout, the name and index lookups with their fallback to entry 0, and
 * the handover of a selection from another thread. Exact comparisons work because the impulse
 * helper resets the filter state before each run.
 */
#include "engine/dsp/KwHeadphoneCorrection.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <complex>
#include <set>
#include <thread>

namespace
{
// HD280 PRO band by band (Hz, q, dB), as published for the profile.
constexpr HeadphoneBand hd280[] = { { 105, 0.7f, -0.9f },  { 158, 0.94f, 7.1f },  { 274, 0.55f, -5.0f },
                                    { 3895, 1.3f, 5.6f },  { 8089, 0.74f, -3.6f }, { 43, 2.08f, -0.9f },
                                    { 80, 2.62f, 1.1f },   { 117, 3.45f, -0.7f },  { 8366, 5.52f, -1.5f },
                                    { 10000, 0.7f, 2.4f } };

// The impulse is processed in place in one call, so the whole response belongs to a single block.
// The reset keeps the tail of an earlier run out of it. The length must be at least 1, since x[0]
// is written unconditionally.
std::vector<float> impulseResponse (KwHeadphoneCorrection& eq, int length)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[0] = 1.0f;
    float* channels[] = { x.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) length);
    eq.reset();
    eq.process (block);
    return x;
}

// Evaluates the Fourier sum of h at one frequency, so hz need not fall on an FFT bin. The result
// is the filter's gain only if h is long enough for the response to have died away.
double magnitudeAt (const std::vector<float>& h, double hz, double rate)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -2.0 * testutil::pi * hz * (double) n / rate);
    return std::abs (sum);
}

TEST (HeadphoneProfiles, TableHoldsTheModelsInBrandGroupsWithTheCorrectionShape)
{
    KwHeadphoneCorrection eq;
    ASSERT_EQ (eq.profiles.size(), 33u);
    EXPECT_EQ (eq.profiles[0].model, "FLAT");
    EXPECT_EQ (eq.profiles[1].model, "HD280 PRO");
    EXPECT_EQ (eq.profiles[2].model, "HD599");
    EXPECT_EQ (eq.profiles[23].model, "K-240 MKII/STUDIO");
    EXPECT_EQ (eq.profiles[32].brand, "PHILIPS");

    std::set<juce::String> brandsSeen;
    // Starts at 1 because entry 0 is FLAT, which has no correction shape to check, and because the
    // loop looks back at entry i - 1.
    for (size_t i = 1; i < eq.profiles.size(); ++i)
    {
        const auto& p = eq.profiles[i];
        if (p.brand != eq.profiles[i - 1].brand)
        {
            // A brand is inserted only where it differs from the entry before, so a failed
            // insertion means its group was split. The order A, A, B, A would fail at the last A.
            EXPECT_TRUE (brandsSeen.insert (p.brand).second) << p.brand << " appears in two places";
        }
        EXPECT_EQ (p.freq[0], 105.0f) << p.model;
        EXPECT_EQ (p.q[0], 0.7f) << p.model;
        EXPECT_EQ (p.freq[9], 10000.0f) << p.model;
        EXPECT_EQ (p.q[9], 0.7f) << p.model;
        // Bands 1 to 8 are the peaks and vary by model. Bands 0 and 9 are the shelves, whose
        // frequency and q are the same in every correction profile.
        for (int k = 1; k < 9; ++k)
        {
            EXPECT_GE (p.freq[(size_t) k], 20.0f) << p.model << " band " << k;
            EXPECT_LE (p.freq[(size_t) k], 20000.0f) << p.model << " band " << k;
            EXPECT_GT (p.q[(size_t) k], 0.1f) << p.model << " band " << k;
        }
    }
    // One file-derived entry, bands in the order low shelf, the peaks as listed, high shelf.
    const auto& hd600 = eq.profiles[3];
    EXPECT_EQ (hd600.gainDb[0], 6.5f);
    EXPECT_EQ (hd600.freq[1], 125.0f);
    EXPECT_EQ (hd600.freq[5], 3158.0f);
    EXPECT_EQ (hd600.gainDb[9], -3.1f);
}

// The unit's response is the product of the ten sections designed from the published band values. The tolerance
// covers single-precision rounding in the low bands at high rates; the smallest band gain is 0.7 dB.
TEST (HeadphoneCorrection, Hd280ResponseIsTheCascadeOfItsTenBands)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        KwHeadphoneCorrection eq;
        eq.selectModelByName ("HD280 PRO");
        ASSERT_TRUE (eq.isEnabled());
        // Preparing after the selection checks that the sections already chosen follow the new
        // rate; other tests here select after preparing.
        eq.prepare (rate);
        const auto h = impulseResponse (eq, 1 << 16);

        std::array<KwBiquad, 10> reference;
        for (size_t k = 0; k < 10; ++k)
        {
            // w is the angle per sample for 1 Hz, so w times a frequency in Hz gives the radians
            // per sample.
            reference[k].w = (float) (2.0 * testutil::pi / rate);
            reference[k].type = k == 0 ? lowShelf : (k == 9 ? highShelf : peak);
            reference[k].frequency = hd280[k].freq;
            reference[k].q = hd280[k].q;
            reference[k].gainDb = hd280[k].gainDb;
            reference[k].design();
        }
        for (double hz : { 30.0, 80.0, 158.0, 274.0, 1000.0, 3895.0, 8089.0, 8366.0, 15000.0 })
        {
            // Sections in series multiply their magnitudes, so the expected gain starts at 1 and
            // takes one factor per band.
            double expected = 1.0;
            for (const auto& band : reference)
                expected *= band.magnitudeAt (hz, rate);
            EXPECT_NEAR (testutil::toDb (magnitudeAt (h, hz, rate)), testutil::toDb (expected), 0.1)
                << hz << " Hz at " << rate;
        }
    }
}

TEST (HeadphoneCorrection, ModelNamesMatchExactly)
{
    struct Case
    {
        const char* name;
        int index;
    };
    for (const auto& c : { Case { "HD600", 3 }, Case { "hd600", 0 }, Case { "HD600 ", 0 }, Case { "SENNHEISER", 0 },
                           Case { "FLAT", 0 }, Case { "", 0 }, Case { "K-240 MKII/STUDIO", 23 },
                           Case { "FIDELIO X2HR", 32 } })
    {
        KwHeadphoneCorrection eq;
        // Starting from an enabled profile makes index 0 meaningful: a failed lookup must switch
        // the correction off, not leave the previous model selected.
        eq.selectModelByName ("HD280 PRO");
        eq.selectModelByName (c.name);
        EXPECT_EQ (eq.getSelectedIndex(), c.index) << c.name;
        EXPECT_EQ (eq.isEnabled(), c.index != 0) << c.name;
        EXPECT_EQ (eq.getCurrentModelName(), c.index != 0 ? juce::String (c.name) : juce::String ("FLAT")) << c.name;
    }
}

TEST (HeadphoneCorrection, IndexesOutsideTheTableSwitchItOff)
{
    // The table has 33 entries, so 33 is the first index past its end; 0 is valid but is the off
    // entry.
    for (int index : { 33, 1000, -1, 0 })
    {
        KwHeadphoneCorrection eq;
        eq.selectModel (5);
        eq.selectModel (index);
        EXPECT_FALSE (eq.isEnabled()) << index;
        EXPECT_EQ (eq.getSelectedIndex(), 0) << index;
        EXPECT_EQ (eq.getCurrentModelName(), "FLAT") << index;
    }
}

// Switching off keeps the sections; selecting the same model again gives the same coefficients.
TEST (HeadphoneCorrection, OffAndOnAgainRestoresTheSameSections)
{
    KwHeadphoneCorrection eq;
    eq.prepare (48000.0);
    eq.selectModelByName ("HD280 PRO");
    const auto first = impulseResponse (eq, 256);
    eq.selectModelByName ("FLAT");
    EXPECT_FALSE (eq.isEnabled());
    // The response is unchanged while isEnabled is false, so process does not bypass by itself.
    // Whoever calls it has to test the flag.
    EXPECT_EQ (impulseResponse (eq, 256), first);
    eq.selectModelByName ("HD280 PRO");
    EXPECT_EQ (impulseResponse (eq, 256), first);
}

TEST (HeadphoneCorrection, TwoChannelsEachKeepTheirOwnState)
{
    KwHeadphoneCorrection eq;
    eq.selectModelByName ("DT770 PRO");
    eq.prepare (48000.0);
    const auto mono = impulseResponse (eq, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    // A different, negative amplitude on the second channel exposes shared state: with separate
    // states the filter is linear and the output is exactly the mono response times -0.5.
    buffer.setSample (1, 0, -0.5f);
    juce::dsp::AudioBlock<float> block (buffer);
    eq.reset();
    eq.process (block);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), mono[(size_t) i]) << i;
        ASSERT_FLOAT_EQ (buffer.getSample (1, i), -0.5f * mono[(size_t) i]) << i;
    }
}

// Selections made on another thread while blocks run: every block runs one whole profile, never a mixture.
TEST (HeadphoneCorrection, ASelectionReachesTheAudioThreadWhole)
{
    KwHeadphoneCorrection eq;
    eq.prepare (48000.0);
    eq.selectModel (1);
    // Both reference responses are taken before the thread starts, so they cannot contain a
    // half-made selection.
    const auto a = impulseResponse (eq, 64);
    eq.selectModel (18);
    const auto b = impulseResponse (eq, 64);
    ASSERT_NE (a, b);

    std::atomic<bool> running { true };
    std::thread selector ([&] {
        for (int i = 0; running; ++i)
            eq.selectModel (i % 2 == 0 ? 1 : 18);
    });
    int mixed = 0;
    for (int block = 0; block < 4000; ++block)
    {
        // A selection may land between the reset and the process call inside the helper. That is
        // still valid, because the 64 samples then follow one profile from a cleared state.
        const auto h = impulseResponse (eq, 64);
        // Mismatches are counted rather than asserted here: a fatal assertion would return before
        // the join, and destroying a joinable std::thread terminates the program.
        mixed += (h != a && h != b) ? 1 : 0;
    }
    running = false;
    selector.join();
    EXPECT_EQ (mixed, 0);
}
} // namespace
