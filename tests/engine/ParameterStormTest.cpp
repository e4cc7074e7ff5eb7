// Blocks run on one thread while another changes every parameter at random: under ThreadSanitizer this shows
// that no listener writes unit state the audio thread reads without synchronisation.

#include "engine/KwPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>
#include <thread>

namespace
{
TEST (ParameterStorm, RandomChangesWhileProcessingKeepTheOutputFinite)
{
    KwPluginAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    processor.inputMode = inputStereo;

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        // Fixed seeds here and below repeat the same sequences in each run; only the interleaving
        // of the threads varies.
        juce::Random noise (7);
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.5f * (noise.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    juce::Random random (42);
    const auto& all = processor.getParameters();
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int changes = 0;
    // Runs for at least 1.5 s and until 50 blocks are done, so a slow instrumented build still
    // processes enough audio.
    while (juce::Time::getMillisecondCounter() < deadline || blocks.load() < 50)
    {
        auto* p = all[random.nextInt (all.size())];
        p->setValueNotifyingHost (random.nextFloat());
        // Every 64th change also calls resetDsp from this thread while the other may be inside
        // processBlock, so it has to tolerate that.
        if (++changes % 64 == 0)
            processor.resetDsp();
    }
    // The audio thread uses the processor and the counters by reference, so it is joined before
    // they are read or destroyed.
    stop = true;
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (changes, 1000);
}
// RMS of the last half of `blocks` blocks of a 220 Hz sine through the processor.
double playSine (KwPluginAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    double sum = 0.0;
    int counted = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (6.283185307179586 * 220.0 * (b * 128 + i) / 48000.0));
        processor.processBlock (buffer, midi);
        // The first half gives levels and smoothing time to settle. With 400 blocks, blocks 200 to
        // 399 count, which is 51200 samples over both channels. At least one block is needed, or
        // the division below would be 0 by 0.
        if (b >= blocks / 2)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i, ++counted)
                    sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    }
    return std::sqrt (sum / counted);
}

// A host can automate any value, NaN included; the framework keeps it as it is.
TEST (ParameterStorm, NonFiniteValuesInEveryParameterLeaveTheProgramPlaying)
{
    KwPluginAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    processor.inputMode = inputStereo;
    const auto& all = processor.getParameters();
    // The count is pinned, so adding or removing a parameter fails here first.
    ASSERT_EQ (all.size(), 85);
    // Every unit on, the home page shown (the tuner page mutes).
    for (auto* p : all)
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            p->setValueNotifyingHost (1.0f);
    // These two follow the loop, which would switch back on any bool set before it.
    processor.setParameterValue ("fxVisible", 1.0f / 3.0f);
    processor.setParameterValue ("isTunerMuted", 0.0f);
    // Keeps the normalised values of the playing state, in parameter order, to restore them at the
    // end.
    std::vector<float> playing;
    for (auto* p : all)
        playing.push_back (p->getValue());
    const double before = playSine (processor, 400);
    // A silent reference would make the final comparison meaningless.
    ASSERT_GT (before, 0.01);

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
        for (auto* p : all)
        {
            // Bad values are not taken back between steps, so they add up across the parameters.
            // Two blocks after each one make the units process with it.
            p->setValueNotifyingHost (bad);
            playSine (processor, 2);
        }
    playSine (processor, 100);

    // The framework clamps a normalised infinity; values in their own range reach the units unclamped.
    juce::AudioProcessorValueTreeState::Listener* const units[] = {
        &processor,          &processor.tuner,      &processor.dynamicControl, &processor.prePostEQ,
        &processor.noiseGate, &processor.compressor, &processor.overdrive,     &processor.chorus,
        &processor.phaser,   &processor.amp,        &processor.delay,          &processor.reverb,
    };
    // Calls the listeners directly, past the parameters and their ranges. Each id goes to all
    // twelve listeners, so a listener must ignore ids that are not its own.
    const auto tellUnits = [&] (const juce::String& id, float value) {
        for (auto* unit : units)
            unit->parameterChanged (id, value);
    };
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
        for (auto* p : all)
        {
            tellUnits (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID(), bad);
            playSine (processor, 2);
        }
    playSine (processor, 100);

    for (int i = 0; i < all.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        // Both routes are restored. The direct calls changed the units without the parameters
        // knowing, and a parameter that already holds the saved value need not notify anyone. The
        // listeners expect the parameter's own units, hence the conversion.
        ranged->setValueNotifyingHost (playing[(size_t) i]);
        tellUnits (ranged->getParameterID(), ranged->convertFrom0to1 (playing[(size_t) i]));
    }
    const double after = playSine (processor, 400);
    EXPECT_TRUE (std::isfinite (after));
    // Allows 10 percent either way: a level of 0.1 before accepts 0.09 to 0.11 after. A unit left
    // silent or stuck on a bad value would fall outside.
    EXPECT_NEAR (after, before, 0.1 * before);
}
} // namespace
