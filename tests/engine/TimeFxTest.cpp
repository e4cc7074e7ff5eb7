// The delay, tuner and dynamic-control wrappers inside the processor: switches, deferred resets, the spill-over
// tail and the morph timer.

#include "engine/KwPluginAudioProcessor.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
void set (KwPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float valueOf (KwPluginAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

std::unique_ptr<KwPluginAudioProcessor> makeProcessor (double rate = 48000.0, int blockSize = 256)
{
    auto p = std::make_unique<KwPluginAudioProcessor>();
    p->setPlayConfigDetails (2, 2, rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Runs a stereo signal through the delay wrapper alone, in blocks of 256.
void runDelay (KwPluginAudioProcessor& p, std::vector<float>& left, std::vector<float>& right)
{
    for (int start = 0; start < (int) left.size(); start += 256)
    {
        float* channels[2] = { left.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) std::min (256, (int) left.size() - start));
        p.delay.process (block, false);
    }
}

std::vector<float> impulseAt (int length, int at)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[(size_t) at] = 1.0f;
    return x;
}

double linesPeak (KwPluginAudioProcessor& p)
{
    double peak = 0.0;
    for (const auto& line : p.delay.engine.lines)
        for (const float v : line.buffer)
            peak = std::max (peak, (double) std::fabs (v));
    return peak;
}

TEST (TimeEffects, SwitchedOffOrInactiveTheyLeaveTheSignalUntouched)
{
    auto p = makeProcessor();
    ASSERT_FALSE (params::isOn (p->delay.isDelayOn));
    auto left = testutil::sine (440.0, 48000.0, 4096, 0.5f), right = testutil::sine (220.0, 48000.0, 4096, 0.5f);
    const auto l0 = left, r0 = right;
    runDelay (*p, left, right);
    EXPECT_EQ (left, l0);
    EXPECT_EQ (right, r0);

    // The tuner mutes only while its page is shown: a muted, hidden tuner changes nothing, a shown one silences
    // the input exactly as a silent input would.
    const auto chainOutput = [] (float page, bool muted, bool silentInput) {
        auto q = makeProcessor();
        set (*q, "fxVisible", page);
        set (*q, "isTunerMuted", muted ? 1.0f : 0.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::vector<float> out;
        const auto x = testutil::sine (110.0, 48000.0, 256 * 8, 0.3f);
        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            if (! silentInput)
                buffer.copyFrom (0, 0, x.data() + 256 * b, 256);
            q->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        return out;
    };
    EXPECT_EQ (chainOutput (1.0f, true, false), chainOutput (1.0f, false, false));
    EXPECT_EQ (chainOutput (0.0f, true, false), chainOutput (1.0f, false, true));
    EXPECT_NE (chainOutput (0.0f, false, false), chainOutput (1.0f, false, true));
}

TEST (TimeEffects, SwitchingTheDelayOnClearsItAtTheNextBlockOnly)
{
    auto p = makeProcessor();
    set (*p, "delayBpm", 120.0f);
    set (*p, "delayTimeDivision", 2.0f); // 6000 samples
    set (*p, "isDelayOn", 1.0f);
    auto l = impulseAt (1024, 0), r = std::vector<float> (1024, 0.0f);
    runDelay (*p, l, r);
    ASSERT_GT (linesPeak (*p), 0.01);

    set (*p, "isDelayOn", 0.0f); // no spill-over: the tail stops at once
    EXPECT_FALSE (p->delay.tailActive);
    set (*p, "isDelayOn", 1.0f);
    EXPECT_GT (linesPeak (*p), 0.01); // the listener leaves the running lines alone

    std::vector<float> quietL (8000, 0.0f), quietR (8000, 0.0f);
    runDelay (*p, quietL, quietR);
    EXPECT_EQ (linesPeak (*p), 0.0);
    EXPECT_EQ (testutil::rms (quietL), 0.0); // the old echo at 6000 never sounds
}

// A host's change as the framework makes it: the parameter's new value is stored first and the listener told
// after, so a block can run in between.
template <typename Block>
void switchWithBlockBetween (KwPluginAudioProcessor& p, juce::AudioProcessorValueTreeState::Listener& listener,
                             const char* id, float value, Block&& block)
{
    p.apvts.getParameter (id)->setValue (value);
    p.apvts.getRawParameterValue (id)->store (value);
    block();
    listener.parameterChanged (id, value);
}

// A processor whose delay is on, echoing every 6000 samples at full level with feedback 0.5, mono.
std::unique_ptr<KwPluginAudioProcessor> makeEchoingProcessor (bool spillOver)
{
    auto p = makeProcessor();
    set (*p, "delayBpm", 120.0f);
    set (*p, "delayTimeDivision", 2.0f); // 6000 samples
    set (*p, "delayLevel", 1.0f);
    set (*p, "delayFeedback", 0.5f);
    set (*p, "isDelayMonoStereo", 0.0f);
    set (*p, "isDelaySpillOverOn", spillOver ? 1.0f : 0.0f);
    set (*p, "isDelayOn", 1.0f);
    return p;
}

TEST (TimeEffects, SwitchingTheDelayOnNeverReplaysAnOldEcho)
{
    auto p = makeEchoingProcessor (false);
    int oldEchoes = 0;
    for (int cycle = 0; cycle < 200; ++cycle)
    {
        // A note whose echo falls due in the first block after the switch; every other time a block sees the
        // delay off.
        const bool blockWhileOff = cycle % 2 == 1;
        auto l = impulseAt (5888 - (blockWhileOff ? 256 : 0), 0), r = std::vector<float> (l.size(), 0.0f);
        runDelay (*p, l, r);
        set (*p, "isDelayOn", 0.0f);
        std::vector<float> offL (blockWhileOff ? 256 : 0, 0.0f), offR = offL;
        runDelay (*p, offL, offR);

        std::vector<float> firstL (256, 0.0f), firstR (256, 0.0f), laterL (8000, 0.0f), laterR (8000, 0.0f);
        switchWithBlockBetween (*p, p->delay, "isDelayOn", 1.0f, [&] { runDelay (*p, firstL, firstR); });
        runDelay (*p, laterL, laterR);
        if (testutil::rms (firstL) + testutil::rms (laterL) > 0.0)
            ++oldEchoes;
    }
    EXPECT_EQ (oldEchoes, 0);
}

TEST (TimeEffects, ReverbTailSoundsFromTheFirstBlockAfterTheSwitch)
{
    auto p = makeProcessor();
    set (*p, "isReverbSpillOverOn", 1.0f);
    set (*p, "reverbLevel", 1.0f);
    const auto runReverb = [&] (std::vector<float>& left, std::vector<float>& right) {
        float* channels[2] = { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, left.size());
        p->reverb.process (block);
    };
    juce::Random random (15);
    int droppedTails = 0;
    for (int cycle = 0; cycle < 200; ++cycle)
    {
        set (*p, "isReverbOn", 1.0f);
        std::vector<float> l (2048), r (2048);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.5f * (random.nextFloat() - 0.5f);
        runReverb (l, r);

        std::vector<float> firstL (256, 0.0f), firstR (256, 0.0f);
        switchWithBlockBetween (*p, p->reverb, "isReverbOn", 0.0f, [&] { runReverb (firstL, firstR); });
        EXPECT_TRUE (p->reverb.tailActive);
        if (testutil::rms (firstL) < 1e-4)
            ++droppedTails;
    }
    EXPECT_EQ (droppedTails, 0);
}

TEST (TimeEffects, SpillOverTailSoundsAfterSwitchOffAndEnds)
{
    auto p = makeEchoingProcessor (true);
    auto l = impulseAt (512, 0), r = std::vector<float> (512, 0.0f);
    runDelay (*p, l, r);

    set (*p, "isDelayOn", 0.0f);
    EXPECT_TRUE (p->delay.tailActive);
    EXPECT_TRUE (p->delay.isTimerRunning());
    EXPECT_EQ (p->delay.getTimerInterval(), KwDelay_I::spillOverMs);

    // Samples from 512 on: a new note at 612 during the tail.
    auto tailL = impulseAt (6000, 100), tailR = std::vector<float> (6000, 0.0f);
    runDelay (*p, tailL, tailR);
    EXPECT_NEAR (tailL[6000 - 512], 1.0f, 1e-5f); // the echo of the note played before the switch
    EXPECT_FLOAT_EQ (tailL[100], 1.0f);           // the new note passes dry
    // Samples from 6512 on.
    auto after = std::vector<float> (12000, 0.0f), afterR = after;
    runDelay (*p, after, afterR);
    EXPECT_LT (std::fabs (after[6612 - 6512]), 1e-9f);  // the new note is not echoed
    EXPECT_NEAR (after[12000 - 6512], 0.35f, 1e-5f);    // the old echo repeats

    p->delay.timerCallback(); // 15 s later, on the message thread
    EXPECT_FALSE (p->delay.tailActive);
    EXPECT_FALSE (p->delay.isTimerRunning());
    auto ended = std::vector<float> (8000, 0.0f), endedR = ended;
    runDelay (*p, ended, endedR);
    EXPECT_EQ (testutil::rms (ended), 0.0);

    // Switching on during a tail clears it.
    set (*p, "isDelayOn", 1.0f);
    set (*p, "isDelayOn", 0.0f);
    ASSERT_TRUE (p->delay.tailActive);
    set (*p, "isDelayOn", 1.0f);
    EXPECT_FALSE (p->delay.tailActive);
    EXPECT_FALSE (p->delay.isTimerRunning());
}

TEST (TimeEffects, TapTimesStartAtConstruction)
{
    const double before = juce::Time::getMillisecondCounterHiRes();
    KwPluginAudioProcessor p;
    EXPECT_EQ (p.delay.previousTapMs, 0.0);
    EXPECT_GE (p.delay.lastTapMs, before);
    EXPECT_LE (p.delay.lastTapMs, juce::Time::getMillisecondCounterHiRes());
}

TEST (TimeEffects, DynamicControlMorphsEnabledTargetsOnItsTimer)
{
    auto p = makeProcessor();
    EXPECT_TRUE (p->dynamicControl.isTimerRunning()); // started on the message thread at construction
    EXPECT_EQ (p->dynamicControl.getTimerInterval(), KwDynamicControl_I::morphIntervalMs);

    // No slot enabled: nothing is armed, detected or set.
    EXPECT_FALSE (p->dynamicControl.detector.armed);
    EXPECT_FALSE (p->dynamicControl.shouldDetect());
    const float volumeBefore = valueOf (*p, "volume_1");
    p->dynamicControl.detector.control = 0.5f;
    p->dynamicControl.timerCallback();
    EXPECT_EQ (valueOf (*p, "volume_1"), volumeBefore);

    set (*p, "isDynOn_1", 1.0f);
    set (*p, "dynRhytmVal_1", -3.0f);
    set (*p, "dynLeadVal_1", 1.0f);
    set (*p, "isDynOn_4", 1.0f); // "odDrive", rhythm 0.25, lead 0.75
    EXPECT_TRUE (p->dynamicControl.detector.armed);
    p->dynamicControl.detector.control = 0.5f;
    p->dynamicControl.timerCallback();
    EXPECT_NEAR (valueOf (*p, "volume_1"), -1.0f, 0.011f);
    EXPECT_NEAR (p->apvts.getParameter ("volume_1")->getValue(), 0.4583f, 5e-4f);
    EXPECT_NEAR (valueOf (*p, "odDrive"), 0.5f, 0.011f);

    p->dynamicControl.detector.control = 2.0f; // clamped to lead
    p->dynamicControl.timerCallback();
    EXPECT_NEAR (valueOf (*p, "volume_1"), 1.0f, 0.011f);

    set (*p, "isDynControlOn", 0.0f); // switched off: the morph stands still
    EXPECT_FALSE (p->dynamicControl.shouldDetect());
    p->dynamicControl.detector.control = 0.0f;
    p->dynamicControl.timerCallback();
    EXPECT_NEAR (valueOf (*p, "volume_1"), 1.0f, 0.011f);
}

TEST (TimeEffects, ArmingResetsTheDetectorAtTheNextBlock)
{
    auto p = makeProcessor();
    set (*p, "isDynOn_0", 1.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto bass = testutil::sine (150.0, 48000.0, 256 * 40, 0.3f);
    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        buffer.copyFrom (0, 0, bass.data() + 256 * b, 256);
        p->processBlock (buffer, midi);
    }
    auto& detector = p->dynamicControl.detector;
    ASSERT_GT (detector.lowSum, 1.0f);

    set (*p, "isDynOn_2", 1.0f);
    EXPECT_GT (detector.lowSum, 1.0f); // the listener only asks
    buffer.clear();
    p->processBlock (buffer, midi);
    EXPECT_EQ (detector.lowSum, 0.0f);
    EXPECT_EQ (detector.ringIndex, 256);
}

TEST (TimeEffects, WholeChainStaysInsideItsBuffersAtEveryRate)
{
    // Every time unit running at once (analog ping-pong delay, tuner page, armed dynamic control) at the rates
    // devices offer; run under ASan for the bounds.
    for (const double rate : { 8000.0, 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = makeProcessor (rate, 512);
        p->inputMode = inputStereo;
        for (const auto& [id, v] : { std::pair { "isDelayOn", 1.0f }, { "isDelayDigitalAnalog", 1.0f },
                                     { "isDelayMonoStereo", 1.0f }, { "delayFeedback", 1.0f },
                                     { "delayBpm", 40.0f }, { "delayTimeDivision", 14.0f }, { "fxVisible", 0.0f },
                                     { "isTunerMuted", 0.0f }, { "isDynOn_0", 1.0f }, { "dynSmooth", 1.0f } })
            set (*p, id, v);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Half a second, and at least two tuner analyses.
        const int blocks = std::max ((int) (0.5 * rate), 2 * p->tuner.fillBuffer.getNumSamples()) / 512 + 1;
        const auto x = testutil::sine (110.0, rate, 512 * blocks, 0.3f);
        for (int b = 0; b < blocks; ++b)
        {
            if (b == blocks / 2)
                set (*p, "delayBpm", 180.0f); // a glide across the whole line
            buffer.copyFrom (0, 0, x.data() + 512 * b, 512);
            buffer.copyFrom (1, 0, x.data() + 512 * b, 512);
            p->processBlock (buffer, midi);
        }
        EXPECT_TRUE (std::isfinite (p->tuner.detectedFrequency.load()));
        EXPECT_NEAR (p->tuner.detectedFrequency, 110.0, 1.0);
        EXPECT_LE (p->dynamicControl.detector.control, 1.0f);
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
    }
}
TEST (TimeEffects, SettingsFromTheMessageThreadNeverTouchARunningBlock)
{
    // An audio thread runs blocks while this thread, as the message thread, switches the units, changes their
    // times, arms the dynamic control, runs its morph and ends spill-over tails. Built with TSan this shows any
    // unsynchronised access; in every build no sample may become non-finite.
    auto p = makeProcessor (48000.0, 128);
    p->inputMode = inputStereo;
    set (*p, "isDelaySpillOverOn", 1.0f);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        const auto x = testutil::sine (196.0, 48000.0, 128 * 64, 0.3f);
        for (int b = 0; running; ++b)
        {
            buffer.copyFrom (0, 0, x.data() + 128 * (b % 64), 128);
            buffer.copyFrom (1, 0, x.data() + 128 * ((b + 7) % 64), 128);
            p->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            ++blocks;
        }
    });

    double seen = 0.0;
    for (int round = 0; round < 300; ++round)
    {
        const float flip = (float) (round % 2);
        set (*p, "isDelayOn", flip);
        set (*p, "isDelayDigitalAnalog", (float) ((round / 2) % 2));
        set (*p, "delayBpm", 40.0f + (float) (round % 141));
        set (*p, "delayTimeDivision", (float) (round % 15));
        set (*p, "fxVisible", (float) (round % 3 == 0 ? 0 : 1));
        set (*p, ("isDynOn_" + juce::String (round % 10)).toRawUTF8(), flip);
        set (*p, "dynBal", (float) (round % 11) / 10.0f);
        set (*p, "dynSmooth", (float) (round % 7) / 6.0f);
        p->dynamicControl.timerCallback();
        if (round % 5 == 0)
            p->delay.timerCallback();
        seen += p->tuner.detectedFrequency + p->dynamicControl.detector.control;
        const int target = blocks + 1;
        while (blocks < target)
            std::this_thread::yield();
    }
    running = false;
    audio.join();
    EXPECT_TRUE (finite);
    EXPECT_TRUE (std::isfinite (seen));
}
} // namespace
