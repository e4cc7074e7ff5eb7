// Blocks run on one thread while another changes every parameter at random: under ThreadSanitizer this shows
// that no listener writes unit state the audio thread reads without synchronisation.

#include "engine/KwPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
    while (juce::Time::getMillisecondCounter() < deadline || blocks.load() < 50)
    {
        auto* p = all[random.nextInt (all.size())];
        p->setValueNotifyingHost (random.nextFloat());
        if (++changes % 64 == 0)
            processor.resetDsp();
    }
    stop = true;
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (changes, 1000);
}
} // namespace
