#include "engine/dsp/KwAmp.h"
#include "engine/dsp/KwToneStack.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

namespace
{
constexpr double fs = 48000.0;

// Evaluates the response at the shared rate, so the filters must have been prepared with the same
// one.
double gainDb (const KwBiquad& f, double hz) { return testutil::toDb (f.magnitudeAt (hz, fs)); }

// Neither prepare nor a setter runs first, so the constructor alone must give each filter its
// type, on both audio channels.
TEST (ToneStack, FiltersHaveTheirOwnTypesFromConstruction)
{
    const KwToneStack t (1000.0f, 500.0f, 150.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ ((int) t.bassShelf[(size_t) c].type, (int) lowShelf);
        EXPECT_EQ ((int) t.trebleShelf[(size_t) c].type, (int) highShelf);
        EXPECT_EQ ((int) t.middlePeak[(size_t) c].type, (int) peak);
    }
}

// One knob position applied to all four controls, with the decibels each band must then have: the
// knob plus the channel's offset. Channel 1 at 9 gives 9 - 1.3 = 7.7 for the bass.
struct KnobCase
{
    int channel;
    float knob;
    double bassDb, middleDb, trebleDb, volumeDb;
};

TEST (ToneStack, KnobPlusChannelOffsetSetsEachBand)
{
    KwAmp amp;
    amp.prepare (fs, 256);
    for (const auto c : { KnobCase { 1, 0.0f, -1.3, -0.8, 1.3, 2.5 }, { 2, 0.0f, 0.0, 0.0, 0.0, 3.2 },
                          { 1, 9.0f, 7.7, 8.2, 10.3, 11.5 }, { 2, -9.0f, -9.0, -9.0, -9.0, -5.8 } })
    {
        // Channels count from 1 in the IDs but from 0 in the array.
        auto& t = *amp.toneStacks[(size_t) c.channel - 1];
        const juce::String suffix = "_" + juce::String (c.channel);
        for (const char* name : { "bass", "middle", "treble", "volume" })
            amp.parameterChanged (name + suffix, c.knob);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Each band is measured where its full gain applies: the low shelf near 0 Hz, the peak
            // at its centre, the high shelf at Nyquist.
            EXPECT_NEAR (gainDb (t.bassShelf[(size_t) ch], 1.0), c.bassDb, 0.01) << c.channel << " " << c.knob;
            EXPECT_NEAR (gainDb (t.middlePeak[(size_t) ch], 500.0), c.middleDb, 0.01) << c.channel << " " << c.knob;
            EXPECT_NEAR (gainDb (t.trebleShelf[(size_t) ch], 24000.0), c.trebleDb, 0.01) << c.channel << " " << c.knob;
            EXPECT_NEAR (testutil::toDb (t.volume[(size_t) ch].target), c.volumeDb, 1.0e-4) << c.channel;
        }
        // Shelves are flat at the far end; the peak is narrow enough to leave 60 Hz nearly alone.
        EXPECT_NEAR (gainDb (t.bassShelf[0], 20000.0), 0.0, 0.05);
        EXPECT_NEAR (gainDb (t.trebleShelf[0], 1.0), 0.0, 0.01);
        // The Q rises with the size of the boost or cut, from 1.2 at 0 dB to 1.6 at 9 dB either
        // way.
        EXPECT_NEAR (t.middlePeak[0].q.load(), (std::abs (c.middleDb) + 9.0) * 0.8 / 18.0 + 0.8, 1.0e-5);
    }
}

TEST (ToneStack, VolumeRangeEndsAndSmoothingClose99PercentIn50Ms)
{
    KwToneStack one (1000.0f, 500.0f, 150.0f, 1.3f, -0.8f, -1.3f, 2.5f);
    // The last constructor argument is the volume offset: -12 + 2.5 = -9.5 dB here, and 12 + 3.2 =
    // 15.2 dB below.
    one.setVolume (-12.0f);
    EXPECT_NEAR (one.volume[0].target.load(), std::pow (10.0f, -9.5f / 20.0f), 1.0e-6f);
    KwToneStack two (1000.0f, 500.0f, 150.0f, 0.0f, 0.0f, 0.0f, 3.2f);
    two.setVolume (12.0f);
    EXPECT_NEAR (two.volume[1].target.load(), std::pow (10.0f, 15.2f / 20.0f), 1.0e-5f);

    two.prepare (fs);
    two.setVolume (0.0f);
    // The reset moves the smoothed gain onto its target, so the next change starts from a settled
    // value.
    two.reset();
    const float from = two.volume[0].current;
    two.setVolume (-20.0f);
    const float to = two.volume[0].target;
    std::vector<float> ones (2400, 1.0f);
    float* channels[1] = { ones.data() };
    two.processPost (channels, 2400, 1);
    // The 2400 samples are 50 ms, after which 1 percent of the distance must be left.
    EXPECT_NEAR ((two.volume[0].current - to) / (from - to), 0.01f, 1.0e-4f);
    EXPECT_EQ (two.volume[1].current, from); // the second channel did not run
}

TEST (Amp, SelectedChannelRunsAloneAndTheOtherStillTakesSettings)
{
    KwAmp amp;
    amp.prepare (fs, 256);
    amp.reset (true);
    amp.parameterChanged ("ch1orCh2", 1.0f);
    EXPECT_TRUE (amp.ch1orCh2.load());

    // Channel 1's knobs still reach tone stack 1 and model 1 while channel 2 plays.
    amp.parameterChanged ("bass_1", 6.0f);
    // The knob at 6 plus channel 1's bass offset of -1.3 gives 4.7 dB.
    EXPECT_NEAR (gainDb (amp.toneStack1.bassShelf[0], 1.0), 4.7, 0.01);
    amp.parameterChanged ("gain_1", 0.9f);

    auto x = testutil::sine (220.0, fs, 512, 0.5f);
    juce::AudioBuffer<float> buffer (1, 512);
    testutil::fill (buffer, x, 0);
    juce::dsp::AudioBlock<float> block (buffer);
    amp.process (block);

    // Exact comparisons: a single processed sample could already disturb these resting values.
    EXPECT_EQ (amp.model1.networks[0].output, 0.0f);
    EXPECT_EQ (amp.model1.ramps[0].current, 0.5f);       // not run: the new target waits
    EXPECT_EQ (amp.toneStack1.bassShelf[0].state[0], 0.0f);
    EXPECT_EQ (amp.model1.highPass[0].state[0], 0.0f);
    EXPECT_NE (amp.model2.highPass[0].state[0], 0.0f);
    EXPECT_GT (amp.model2.ramps[0].current, 0.0f);
    EXPECT_GT (testutil::rms (buffer.getReadPointer (0), 512), 0.01);

    // Unknown IDs are ignored.
    amp.parameterChanged ("gain_3", 0.1f);
    // The ID must match as a whole. Matching only its start would switch back to channel 1 here.
    amp.parameterChanged ("ch1orCh2x", 0.0f);
    EXPECT_TRUE (amp.ch1orCh2.load());
}

TEST (Amp, EmbeddedModelsLoadIntoBothChannels)
{
    KwAmp amp;
    for (const auto* model : amp.models)
    {
        EXPECT_TRUE (model->isLoaded()) << model->getLoadError();
        EXPECT_GT (model->networks[1].lstm.weights().cwiseAbs().maxCoeff(), 0.01f);
        EXPECT_TRUE (model->networks[0].lstm.weights() == model->networks[1].lstm.weights());
    }
    EXPECT_FALSE (amp.model1.networks[0].lstm.weights() == amp.model2.networks[0].lstm.weights());
}

TEST (Amp, GainKnobIsTheConditioningTargetNotASignalGain)
{
    KwAmp amp;
    amp.prepare (fs, 256);
    amp.reset (true);
    amp.parameterChanged ("gain_1", 1.0f);
    amp.model1.reset (false); // takes the target up at once
    EXPECT_FLOAT_EQ (amp.model1.ramps[0].target, 1.0f);
    EXPECT_FLOAT_EQ (amp.model1.ramps[1].target, 1.0f);
    // Channel 2 keeps its initial 0.5, so the knob reached only its own model.
    EXPECT_FLOAT_EQ (amp.model2.ramps[0].target, 0.5f);
    EXPECT_EQ (amp.model1.ramps[0].remaining, 7200);
}
} // namespace
