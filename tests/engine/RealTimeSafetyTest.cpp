// processBlock must not allocate: this executable's global operator new counts the allocations made on a thread
// while that thread is inside a block.

#include "engine/KwPluginAudioProcessor.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocationsInBlocks { 0 };

void* allocate (std::size_t size)
{
    if (countingThisThread)
        ++allocationsInBlocks;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// The non-throwing forms too (the standard library's temporary buffers use them): memory from one family must never
// reach the other's delete, which AddressSanitizer reports as a mismatch.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingThisThread)
        ++allocationsInBlocks;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace
{
void setParameter (KwPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (RealTimeSafety, BlocksWithEveryUnitOnAllocateNothing)
{
    KwPluginAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 256);
    for (const char* id : { "isLowCutOn", "isHighCutOn", "isGateOn", "isCompOn", "isOverdriveOn", "isAmpOn", "isCabOn",
                            "isChorusOn", "isPhaserOn", "isDelayOn", "isDelayDigitalAnalog", "isReverbOn",
                            "isDynControlOn", "isDynOn_0", "isDynOn_8" })
        setParameter (p, id, 1.0f);
    setParameter (p, "isChorusMonoStereo", 2.0f);
    setParameter (p, "isPhaserMonoStereo", 1.0f);
    setParameter (p, "fxVisible", 0.0f); // the tuner analyses while its page is shown
    p.inputMode = inputStereo;
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (64);
    auto runBlocks = [&] (int count) {
        for (int b = 0; b < count; ++b)
        {
            const auto tone = testutil::sine (196.0 + b, 48000.0, 256, 0.3f);
            testutil::fill (buffer, tone, 0);
            testutil::fill (buffer, tone, 1);
            midi.clear();
            midi.addEvent (juce::MidiMessage::programChange (1, b % 8), 0);
            midi.addEvent (juce::MidiMessage::midiClock(), 1);
            countingThisThread = true;
            p.processBlock (buffer, midi);
            countingThisThread = false;
        }
    };

    // The counter itself works: an allocation inside the window is seen.
    countingThisThread = true;
    auto* probe = new juce::String ("probe");
    countingThisThread = false;
    delete probe;
    ASSERT_GT (allocationsInBlocks.load(), 0);
    allocationsInBlocks = 0;

    // The cabinet hands its first response to the convolution engines during the first blocks.
    runBlocks (20);
    allocationsInBlocks = 0;
    runBlocks (200);
    EXPECT_EQ (allocationsInBlocks.load(), 0);

    // A new impulse response chosen while playing is handed to the engines inside a block.
    p.cabIR.setIRFile (p.irFolder.getChildFile ("ZVR_BritClassic.wav").getFullPathName());
    ASSERT_TRUE (p.cabIR.isLoadPending());
    runBlocks (50);
    EXPECT_FALSE (p.cabIR.isLoadPending());
    EXPECT_EQ (allocationsInBlocks.load(), 0);
}
} // namespace
