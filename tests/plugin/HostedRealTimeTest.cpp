// The processor as a plug-in wrapper drives it: built as a plug-in (so the host's play head is read and the
// standalone-only steps are skipped), prepared at the host's rates, then blocks of varying and odd sizes up to the
// prepared size, with a transport that starts and stops, a tempo that changes and program changes in the MIDI.
// No route may allocate inside a block: this executable replaces malloc and its relatives (which every allocator
// in the process, operator new, FFTW and the framework included, ends in) and operator new, and counts the calls
// made on a thread while it is inside a block.

#include "plugin/HostedProcessor.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocationsInBlocks { 0 }, newCallsInBlocks { 0 };

inline void count()
{
    if (countingThisThread)
        allocationsInBlocks.fetch_add (1, std::memory_order_relaxed);
}

void* countedNew (std::size_t size)
{
    if (countingThisThread)
        newCallsInBlocks.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedNew (size); }
void* operator new[] (std::size_t size) { return countedNew (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C"
{
void* malloc (size_t size)
{
    count();
    return __libc_malloc (size);
}
void* calloc (size_t n, size_t size)
{
    count();
    return __libc_calloc (n, size);
}
void* realloc (void* p, size_t size)
{
    count();
    return __libc_realloc (p, size);
}
void* memalign (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}
void* aligned_alloc (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}
int posix_memalign (void** result, size_t alignment, size_t size)
{
    count();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}
void* valloc (size_t size)
{
    count();
    return __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), size);
}
void free (void* p) { __libc_free (p); }
}

namespace
{
struct HostPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setTimeInSamples (samples);
        return info;
    }
    double bpm = 120.0;
    bool playing = false;
    juce::int64 samples = 0;
};

void setParameter (KwPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct HostCase
{
    double rate;
    int maxBlock;
    int inputs;
};

class HostedRealTime : public ::testing::TestWithParam<HostCase>
{
};

TEST_P (HostedRealTime, BlocksOfEverySizeAllocateNothing)
{
    const auto [rate, maxBlock, inputs] = GetParam();
    auto p = makeHostedProcessor();
    ASSERT_EQ (p->wrapperType, juce::AudioProcessor::wrapperType_VST3);
    for (const char* id : { "isLowCutOn", "isHighCutOn", "isGateOn", "isCompOn", "isOverdriveOn", "isAmpOn", "isCabOn",
                            "isChorusOn", "isPhaserOn", "isDelayOn", "isReverbOn", "isDynControlOn", "isDynOn_0" })
        setParameter (*p, id, 1.0f);
    setParameter (*p, "fxVisible", 0.0f); // the tuner analyses while its page is shown
    setParameter (*p, "isTunerMuted", 0.0f);
    p->inputMode = inputs == 2 ? inputStereo : 1;

    // As a wrapper does: the bus layout, the play head, then prepare.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputs == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p->setBusesLayout (layout));
    HostPlayHead playHead;
    p->setPlayHead (&playHead);
    p->setRateAndBufferSizeDetails (rate, maxBlock);
    p->prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    const int sizes[] { maxBlock, 1, 7, 64, 173, maxBlock - 1, 33, maxBlock / 2 };
    float peak = 0.0f;
    auto runBlocks = [&] (int count, bool counting) {
        for (int b = 0; b < count; ++b)
        {
            const int n = std::min (sizes[b % 8], maxBlock);
            // A wrapper hands the processor a buffer of the block's length over its own channel memory.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            const auto tone = testutil::sine (110.0 * (1 + b % 3), rate, n, 0.3f);
            testutil::fill (block, tone, 0);
            testutil::fill (block, tone, 1);
            midi.clear();
            if (b % 5 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, 12 + b % 3), 0);
            playHead.bpm = 60.0 + (b % 130);
            playHead.playing = (b / 40) % 2 == 1; // the transport starts and stops
            playHead.samples += n;
            countingThisThread = counting;
            p->processBlock (block, midi);
            countingThisThread = false;
            peak = std::max (peak, block.getMagnitude (0, n));
        }
    };

    // The counter sees an allocation made inside the window, by malloc as by operator new.
    countingThisThread = true;
    void* probe = std::malloc (16);
    auto* text = new juce::String ("probe");
    countingThisThread = false;
    std::free (probe);
    delete text;
    ASSERT_GE (allocationsInBlocks.exchange (0), 2);
    ASSERT_EQ (newCallsInBlocks.exchange (0), 2);

    // The cabinet hands its first response to the convolution engines during the first blocks.
    for (int i = 0; i < 20; ++i)
    {
        runBlocks (5, false);
        juce::Thread::sleep (5);
    }
    runBlocks (400, true);
    EXPECT_EQ (newCallsInBlocks.load(), 0);
    EXPECT_EQ (allocationsInBlocks.load(), 0);
    EXPECT_GT (peak, 0.01f);
    EXPECT_GT (p->hostBpm.load(), 59);
    p->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (HostRates, HostedRealTime,
                          ::testing::Values (HostCase { 44100.0, 512, 2 }, HostCase { 48000.0, 256, 1 },
                                             HostCase { 96000.0, 1024, 2 }, HostCase { 88200.0, 173, 1 }));
} // namespace
