#include "engine/ConsoleLog.h"
#include "engine/KwPluginAudioProcessor.h"
#include "support/AudioTestUtils.h"
#include "support/ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
void setParameter (KwPluginAudioProcessor& p, const char* id, float value)
{
    // Takes the value in the parameter's own units. ASSERT_NE needs a void function, and a failure
    // leaves only this helper, so the calling test carries on.
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct CountingOverdrive : KwOverdrive_I
{
    int calls = 0;
    void parameterChanged (const juce::String& id, float value) override
    {
        ++calls;
        // Forwarding keeps the base class's effect, so the clipper gain can be checked along with
        // the count.
        KwOverdrive_I::parameterChanged (id, value);
    }
};

TEST (OverdriveBinding, BindingTwiceDeliversOneCallPerChange)
{
    KwPluginAudioProcessor p;
    p.bindParameters();
    p.bindParameters();
    CountingOverdrive counting;
    counting.bind (p.apvts);
    counting.bind (p.apvts);

    setParameter (p, "odDrive", 1.0f);
    EXPECT_EQ (counting.calls, 1);
    EXPECT_NEAR (p.overdrive.overdrive.clipper (0).inputGain.load(), 100.0, 1.0e-9);
    EXPECT_NEAR (counting.overdrive.clipper (1).inputGain.load(), 100.0, 1.0e-9);
    setParameter (p, "odLevel", 0.0f);
    EXPECT_EQ (counting.calls, 2);
    // Level 0 corresponds to -6 dB: 10^(-6/20) = 0.5011872.
    EXPECT_NEAR (p.overdrive.overdrive.getLevel(), 0.5011872f, 1.0e-6f);
}

// One block of a 220 Hz tone through the whole chain, mono in, stereo out.
double chainRms (KwPluginAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    testutil::fill (buffer, testutil::sine (220.0, 48000.0, 512, 0.2f), 0);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // Measures the second half only, because the tone restarts at phase zero in each call and the
    // jump at the block start would disturb the reading.
    return testutil::rms (buffer.getReadPointer (0) + 256, 256);
}

TEST (AmpChain, OverdriveAndAmpStepsRunOnlyWhileSwitchedOn)
{
    KwPluginAudioProcessor p;
    testutil::setParameterDefaults (p);
    p.setPlayConfigDetails (1, 2, 48000.0, 512);
    setParameter (p, "volume_1", 6.0f);
    setParameter (p, "odLevel", 1.0f);
    p.prepareToPlay (48000.0, 512);
    // The always-running noise gate fades in over 100 ms after a reset: let it open first.
    for (int i = 0; i < 40; ++i)
        chainRms (p);
    const double dry = chainRms (p);
    const auto tone = testutil::sine (220.0, 48000.0, 512, 0.2f);
    EXPECT_NEAR (dry, testutil::rms (tone.data() + 256, 256), 1.0e-6); // every unit off: the tone passes

    // The amplifier's channel 1 after preparation carries the parameter values read at prepare time.
    EXPECT_NEAR (p.amp.toneStack1.volume[0].target.load(), std::pow (10.0f, 8.5f / 20.0f), 1.0e-5f);

    setParameter (p, "isAmpOn", 1.0f);
    chainRms (p);
    const double amped = chainRms (p);
    EXPECT_GT (std::abs (testutil::toDb (amped / dry)), 1.0);
    EXPECT_TRUE (std::isfinite (amped));

    setParameter (p, "isAmpOn", 0.0f);
    setParameter (p, "isOverdriveOn", 1.0f);
    chainRms (p);
    const double driven = chainRms (p);
    EXPECT_GT (std::abs (testutil::toDb (driven / dry)), 1.0);
}

TEST (AmpChain, GainKnobReachesTheSelectedModelsRampAtTheNextBlock)
{
    KwPluginAudioProcessor p;
    testutil::setParameterDefaults (p);
    p.setPlayConfigDetails (1, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    setParameter (p, "isAmpOn", 1.0f);
    EXPECT_FLOAT_EQ (p.amp.model1.ramps[0].current, 0.5f);

    setParameter (p, "gain_1", 1.0f);
    chainRms (p);
    // 512 of 7200 ramp steps from 0.5 toward 1.
    EXPECT_NEAR (p.amp.model1.ramps[0].current, 0.5f + 0.5f * 512.0f / 7200.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (p.amp.model2.ramps[0].target, 0.5f);
}

TEST (AmpChain, SettingsChangedOnAnotherThreadWhileBlocksRunStayFinite)
{
    // Listener bodies write unit settings while the audio thread reads them (run under TSan to see races).
    KwPluginAudioProcessor p;
    p.setPlayConfigDetails (1, 2, 48000.0, 128);
    p.prepareToPlay (48000.0, 128);
    setParameter (p, "isAmpOn", 1.0f);
    setParameter (p, "isOverdriveOn", 1.0f);
    std::FILE* sink = std::fopen ("/dev/null", "w");
    consolelog::setOutput (sink); // 400 setting lines

    std::atomic<bool> done { false };
    std::thread writer ([&] {
        const char* ids[] = { "odDrive", "odTone", "odLevel", "gain_1", "gain_2", "bass_1", "middle_2",
                              "treble_1", "volume_2", "ch1orCh2" };
        for (int i = 0; i < 400 && ! done; ++i)
        {
            auto* parameter = p.apvts.getParameter (ids[i % 10]);
            // Written directly as a normalised value from 0 to 1, for example i = 3 gives 111 %
            // 101 = 10, so 0.10.
            parameter->setValueNotifyingHost ((float) ((i * 37) % 101) / 100.0f);
        }
        done = true;
    });
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    int blocks = 0;
    bool finite = true;
    // Runs at least 8 blocks even if the writer finishes first.
    while (! done || blocks < 8)
    {
        testutil::fill (buffer, testutil::sine (110.0, 48000.0, 128, 0.5f), 0);
        p.processBlock (buffer, midi);
        for (int i = 0; i < 128; ++i)
            finite = finite && std::isfinite (buffer.getSample (0, i));
        ++blocks;
    }
    // The writer must have ended and the log been redirected before the sink is closed, or a
    // setting line could go to a closed file.
    writer.join();
    consolelog::restoreDefaults();
    std::fclose (sink);
    EXPECT_TRUE (finite);
    EXPECT_GT (testutil::rms (buffer.getReadPointer (1), 128), 1.0e-3);
}
} // namespace
