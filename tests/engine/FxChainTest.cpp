// The compressor, chorus, phaser and plate reverb as the processor binds them to its parameters.

#include "engine/ConsoleLog.h"
#include "engine/KwPluginAudioProcessor.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <memory>
#include <vector>

namespace
{
// Takes the value in the parameter's own units and sends it the way a host would, so that the
// listeners run before this returns. A missing id ends only this helper, not the calling test,
// since a fatal assertion returns from the function it stands in.
void setParameter (KwPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // convertTo0to1 first snaps the value into the parameter's range, so a value beyond the end
    // arrives as the end.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<KwPluginAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<KwPluginAudioProcessor>();
    // Channel layout and rate are set before preparing, and tests get a processor that is ready
    // for blocks of 256 samples.
    p->setPlayConfigDetails (2, 2, 48000.0, 256);
    p->prepareToPlay (48000.0, 256);
    return p;
}

// A two-channel test signal and the block view the wrappers take.
struct Signal
{
    // The buffer must be declared before the block, because members are initialised in this order
    // and the block points into the buffer's samples. A copied Signal would keep a block on the
    // original's samples, so the tests build a new one each time.
    juce::AudioBuffer<float> buffer;
    juce::dsp::AudioBlock<float> block;

    explicit Signal (int samples, float amplitude = 0.5f) : buffer (2, samples), block (buffer)
    {
        // The channels carry different tones, 440 Hz and 650 Hz, so swapping or mixing them counts
        // as a change.
        testutil::fill (buffer, testutil::sine (440.0, 48000.0, samples, amplitude), 0);
        testutil::fill (buffer, testutil::sine (650.0, 48000.0, samples, amplitude), 1);
    }
    // Compares exactly, without tolerance: a bypassed unit has to leave each sample bit for bit as
    // it was.
    bool equals (const Signal& other) const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample (c, i) != other.buffer.getSample (c, i))
                    return false;
        return true;
    }
    bool silent() const { return buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f; }
};

bool allZero (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return v == 0.0f; });
}

TEST (FxChain, CompressionParameterSetsThresholdAndMakeup)
{
    auto p = makeProcessor();
    struct Case
    {
        float compression, thresholdDb, makeupDb;
    };
    // The middle row pins the curve and not just its ends: a straight line from -8.3333 to
    // -40.3333 dB would give -27.53 dB at 0.6, and a straight makeup 10.2 dB.
    for (const auto& c : { Case { 0.0f, -8.3333f, 0.0f }, Case { 0.6f, -26.05f, 4.9f }, Case { 1.0f, -40.3333f, 17.0f } })
    {
        setParameter (*p, "compCompression", c.compression);
        EXPECT_NEAR (testutil::toDb (p->compressor.unit.thresholdLinear), c.thresholdDb, 1e-3) << c.compression;
        EXPECT_NEAR (testutil::toDb (p->compressor.unit.makeupGain), c.makeupDb, 1e-3) << c.compression;
    }
    // Preparing re-reads the parameter and the fixed voicings.
    p->compressor.unit.setThreshold (0.3f);
    p->compressor.unit.setAttack (0.0f);
    p->prepareToPlay (96000.0, 256);
    // The loop left the parameter at 1.0, so its threshold must replace the 0.3 written straight
    // into the unit.
    EXPECT_NEAR (testutil::toDb (p->compressor.unit.thresholdLinear), -40.3333, 1e-3);
    EXPECT_FLOAT_EQ (p->compressor.unit.attackKnob, KwComp<float>::attackVoicing);
    // Changing the compression does not switch the unit on; only isCompOn does.
    EXPECT_FALSE (p->compressor.isOn());
    setParameter (*p, "isCompOn", 1.0f);
    EXPECT_TRUE (p->compressor.isOn());
}

TEST (FxChain, PreparingSetsTheLimiterThreshold)
{
    auto p = makeProcessor();
    EXPECT_FLOAT_EQ (p->limiter.thresholdDb, -0.5f);
}

// Runs a modulation wrapper at every placement; returns the placements at which it changed the signal.
template <typename Wrapper>
std::vector<int> placementsThatChange (Wrapper& wrapper)
{
    std::vector<int> changed;
    for (int placement : { monoPre, monoPost, stereoPost })
    {
        // The wrapper works in place on out, while in keeps the same starting signal for
        // comparison. The wrapper itself is not reset between placements.
        Signal in (4096), out (4096);
        wrapper.processAt (out.block, placement);
        if (! out.equals (in))
            changed.push_back (placement);
    }
    return changed;
}

TEST (FxChain, ModulationRunsOnlyWhenOnAndOnlyAtItsPlacement)
{
    auto p = makeProcessor();
    for (const char* unit : { "Chorus", "Phaser" })
    {
        // Gives the ids isChorusOn and isChorusMonoStereo, and the same pair for the phaser.
        const juce::String on = juce::String ("is") + unit + "On", placement = juce::String ("is") + unit + "MonoStereo";
        // The wrappers have different types, so the unit's name selects the call to the template.
        auto check = [&] (std::vector<int> expected) {
            if (juce::String (unit) == "Chorus")
                EXPECT_EQ (placementsThatChange (p->chorus), expected) << unit;
            else
                EXPECT_EQ (placementsThatChange (p->phaser), expected) << unit;
        };
        // Placement 1 is monoPost. With the unit off, even its own placement must leave the signal
        // alone.
        setParameter (*p, placement.toRawUTF8(), 1.0f);
        check ({});
        setParameter (*p, on.toRawUTF8(), 1.0f);
        check ({ monoPost });
        setParameter (*p, placement.toRawUTF8(), 1.5f); // the integer part counts
        check ({ monoPost });
        setParameter (*p, placement.toRawUTF8(), 2.0f);
        check ({ stereoPost });
        // The placement still stands at stereoPost here, so only the switch can silence the
        // effect.
        setParameter (*p, on.toRawUTF8(), 0.0f);
        check ({});
    }
}

TEST (FxChain, SwitchingAModulationOnResetsItBeforeItsNextBlockOnly)
{
    auto p = makeProcessor();
    setParameter (*p, "isChorusOn", 1.0f);
    setParameter (*p, "isPhaserOn", 1.0f);
    Signal s (4096);
    // No placement has been set, so these calls rely on monoPre being the default. The assertion
    // below confirms that the chorus really filled its delay line.
    p->phaser.processAt (s.block, monoPre);
    p->chorus.processAt (s.block, monoPre);
    ASSERT_FALSE (allZero (p->chorus.unit.line.buffer));

    // Off leaves the state; on asks for a reset that the listener does not run itself.
    setParameter (*p, "isChorusOn", 0.0f);
    setParameter (*p, "isPhaserOn", 0.0f);
    setParameter (*p, "isChorusOn", 1.0f);
    setParameter (*p, "isPhaserOn", 1.0f);
    EXPECT_FALSE (allZero (p->chorus.unit.line.buffer));
    EXPECT_NE (p->chorus.unit.lfo[0].phase, 0.0f);
    EXPECT_NE (p->phaser.unit.lfo.phase, 0.0f);

    // The next block starts from a cleared unit, whichever placement the chain calls first.
    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> none (empty);
    p->chorus.processAt (none, stereoPost);
    p->phaser.processAt (none, stereoPost);
    EXPECT_TRUE (allZero (p->chorus.unit.line.buffer));
    EXPECT_EQ (p->chorus.unit.lfo[0].phase, 0.0f);
    EXPECT_EQ (p->phaser.unit.lfo.phase, 0.0f);
    EXPECT_EQ (p->phaser.unit.state[0].output[5], 0.0f);
}

TEST (FxChain, StereoPostPlacementSeesTwoChannelsInMonoInput)
{
    for (int placement : { monoPre, stereoPost })
    {
        auto p = makeProcessor();
        p->inputMode = inputMono;
        setParameter (*p, "isChorusOn", 1.0f);
        setParameter (*p, "isChorusMonoStereo", (float) placement);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // One unbroken sine of 10240 samples, about 0.21 s, which the loop cuts into 40 blocks by
        // the offset b * 256.
        const auto input = testutil::sine (440.0, 48000.0, 256 * 40, 0.3f);
        float difference = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            // Both channels get the same samples, so any difference at the output was made by the
            // chain.
            buffer.copyFrom (0, 0, input.data() + b * 256, 256);
            buffer.copyFrom (1, 0, input.data() + b * 256, 256);
            p->processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                difference = std::max (difference, std::fabs (buffer.getSample (0, i) - buffer.getSample (1, i)));
        }
        if (placement == stereoPost)
            EXPECT_GT (difference, 1e-3f);
        else
            EXPECT_EQ (difference, 0.0f); // mono chorus, then copied to both sides
    }
}

TEST (FxChain, ReverbRunsWhileOnAndIsSkippedWhenOff)
{
    auto p = makeProcessor();
    Signal in (2048), off (2048), on (2048);
    // The unit is still off here, so the block must come back unchanged.
    p->reverb.process (off.block);
    EXPECT_TRUE (off.equals (in));
    setParameter (*p, "isReverbOn", 1.0f);
    p->reverb.process (on.block);
    EXPECT_FALSE (on.equals (in));
    // Off without spill-over: no tail, the signal passes untouched at once.
    setParameter (*p, "isReverbOn", 0.0f);
    EXPECT_FALSE (p->reverb.tailActive.load());
    Signal after (2048);
    p->reverb.process (after.block);
    EXPECT_TRUE (after.equals (in));
}

// Level 1 with spill-over: the reverb hears 0.1 s of sound and is switched off.
void startSpillOverTail (KwPluginAudioProcessor& p)
{
    // Spill-over has to be on by the time the reverb goes off, because the switch-off decides
    // whether a tail and its timer start. Without it the tail stays inactive, as the preceding
    // test shows.
    setParameter (p, "isReverbSpillOverOn", 1.0f);
    setParameter (p, "reverbLevel", 1.0f);
    setParameter (p, "isReverbOn", 1.0f);
    Signal sound (4800);
    p.reverb.process (sound.block);
    setParameter (p, "isReverbOn", 0.0f);
}

TEST (FxChain, SpillOverTailSoundsAfterSwitchOffUntilTheTimerEndsIt)
{
    auto p = makeProcessor();
    startSpillOverTail (*p);
    EXPECT_TRUE (p->reverb.tailActive.load());
    EXPECT_TRUE (p->reverb.isTimerRunning());
    EXPECT_EQ (p->reverb.getTimerInterval(), 15000);

    // Silence in, the tail out; new input no longer reaches the network.
    Signal tail (4800, 0.0f);
    // The unit is off and its input is silent, so whatever sounds here was stored in the network
    // earlier.
    p->reverb.process (tail.block);
    EXPECT_GT (tail.buffer.getRMSLevel (0, 0, 4800), 1e-4f);
    EXPECT_GT (tail.buffer.getRMSLevel (1, 0, 4800), 1e-4f);

    // Calling the callback directly ends the tail without waiting 15 seconds. It must also stop
    // the timer, which would otherwise fire again.
    p->reverb.timerCallback(); // the message thread's 15 s end
    EXPECT_FALSE (p->reverb.tailActive.load());
    EXPECT_FALSE (p->reverb.isTimerRunning());
    Signal ended (4800, 0.0f);
    p->reverb.process (ended.block);
    EXPECT_TRUE (ended.silent());
}

TEST (FxChain, SwitchingTheReverbOnAgainCutsTheTailAtTheNextBlock)
{
    auto p = makeProcessor();
    startSpillOverTail (*p);
    ASSERT_TRUE (p->reverb.tailActive.load());

    setParameter (*p, "isReverbOn", 1.0f);
    // Switching on ends the tail flag and the timer at once, while the network keeps its contents
    // until the next process call.
    EXPECT_FALSE (p->reverb.tailActive.load());
    EXPECT_FALSE (p->reverb.isTimerRunning());
    EXPECT_FALSE (allZero (p->reverb.unit.tankDelays[0].buffer)); // not reset from the listener's thread

    Signal silence (4800, 0.0f);
    p->reverb.process (silence.block);
    // The tail in the preceding test has an RMS above 1e-4; with the same preparation the peak
    // here must stay below 1e-12.
    EXPECT_LT (silence.buffer.getMagnitude (0, 4800), 1e-12f); // a fresh network: the old tail is gone
}

// Switches, levels and placements change on another thread while blocks run: every value the units share is
// atomic and every switch-on reset waits for the audio thread (a TSan build reports any race here).
TEST (FxChain, ParameterStormWhileBlocksRun)
{
    auto p = makeProcessor();
    p->inputMode = inputStereo;
    std::FILE* quiet = std::fopen ("/dev/null", "w");
    consolelog::setOutput (quiet);
    setParameter (*p, "isReverbSpillOverOn", 1.0f);

    std::atomic<bool> running { true };
    std::thread storm ([&] {
        const char* switches[] = { "isCompOn", "isChorusOn", "isPhaserOn", "isReverbOn" };
        const char* knobs[] = { "compCompression", "chorusLevel", "chorusRate", "chorusDepth", "phaserLevel",
                                "phaserRate", "phaserDepth", "reverbLevel", "isChorusMonoStereo", "isPhaserMonoStereo" };
        for (int i = 0; running.load(); ++i)
        {
            // Steps 0 to 3 switch the four units off, 4 to 7 switch them on, 8 to 11 off again.
            setParameter (*p, switches[i % 4], (float) ((i / 4) % 2));
            // Values run from 0 to 2 in thirds. As 10 and 7 share no factor, each knob meets each
            // of the seven values within 70 steps.
            setParameter (*p, knobs[i % 10], (float) (i % 7) / 3.0f);
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto input = testutil::sine (220.0, 48000.0, 256, 0.5f);
    bool finite = true;
    for (int b = 0; b < 400; ++b)
    {
        buffer.copyFrom (0, 0, input.data(), 256);
        buffer.copyFrom (1, 0, input.data(), 256);
        p->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
    }
    // The storm thread uses the processor by reference and must have ended before the clean-up
    // below.
    running = false;
    storm.join();
    // Only after the join and with the default output back can the file be closed, or a late log
    // line would go to a closed stream.
    consolelog::restoreDefaults();
    std::fclose (quiet);
    // The last changes may have switched the reverb off with spill-over on, which leaves its 15 s
    // timer running.
    p->reverb.stopTimer();
    EXPECT_TRUE (finite);
}
} // namespace
