// processBlock must not allocate by any route. This executable counts every allocation a thread makes while that
// thread is inside a block: it replaces the C allocation functions (malloc, calloc, realloc, memalign,
// posix_memalign, aligned_alloc, valloc, pvalloc), forwarding to glibc's own allocator, and every form of operator
// new; under AddressSanitizer and ThreadSanitizer the sanitizer's allocation hook counts instead, so the count holds
// in every build the project tests.

#include "engine/KwPluginAudioProcessor.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VESKA_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VESKA_SANITIZER_ALLOCATOR 1
 #endif
#endif

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocationsInBlocks { 0 };

void noteAllocation() noexcept
{
    if (countingThisThread)
        allocationsInBlocks.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// A counted C allocation function: one count, then the real allocator.
#define VESKA_COUNTED(result, name, parameters, call) \
    result name parameters noexcept                     \
    {                                                   \
        noteAllocation();                               \
        return call;                                    \
    }

#if VESKA_SANITIZER_ALLOCATOR
// The sanitizer owns the allocator (and needs malloc before this program's code may run): its allocation hook
// counts. ThreadSanitizer's hook misses the memalign family, so under it those are replaced as well, forwarding to
// its own entry points.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));
namespace
{
void onSanitizerAllocation (const volatile void*, std::size_t) { noteAllocation(); }
void onSanitizerRelease (const volatile void*) {}
[[maybe_unused]] const int sanitizerHooks = __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation, onSanitizerRelease);
} // namespace

 #if defined(__SANITIZE_THREAD__) || (defined(__has_feature) && __has_feature(thread_sanitizer))
extern "C"
{
void* __interceptor_memalign (std::size_t, std::size_t);
int __interceptor_posix_memalign (void**, std::size_t, std::size_t);
void* __interceptor_aligned_alloc (std::size_t, std::size_t);
void* __interceptor_valloc (std::size_t);
void* __interceptor_pvalloc (std::size_t);

VESKA_COUNTED (void*, memalign, (std::size_t alignment, std::size_t size), __interceptor_memalign (alignment, size))
VESKA_COUNTED (int, posix_memalign, (void** result, std::size_t alignment, std::size_t size),
               __interceptor_posix_memalign (result, alignment, size))
VESKA_COUNTED (void*, aligned_alloc, (std::size_t alignment, std::size_t size),
               __interceptor_aligned_alloc (alignment, size))
VESKA_COUNTED (void*, valloc, (std::size_t size), __interceptor_valloc (size))
VESKA_COUNTED (void*, pvalloc, (std::size_t size), __interceptor_pvalloc (size))
}
 #endif
#else
// glibc's allocator behind every C allocation function.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);

VESKA_COUNTED (void*, malloc, (std::size_t size), __libc_malloc (size))
VESKA_COUNTED (void*, calloc, (std::size_t count, std::size_t size), __libc_calloc (count, size))
VESKA_COUNTED (void*, realloc, (void* p, std::size_t size), __libc_realloc (p, size))
VESKA_COUNTED (void*, memalign, (std::size_t alignment, std::size_t size), __libc_memalign (alignment, size))
VESKA_COUNTED (void*, aligned_alloc, (std::size_t alignment, std::size_t size), __libc_memalign (alignment, size))
VESKA_COUNTED (void*, valloc, (std::size_t size), __libc_valloc (size))
VESKA_COUNTED (void*, pvalloc, (std::size_t size), __libc_pvalloc (size))
int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
}
#endif

// Every operator new takes its memory from the counted C functions (one count each) and every operator delete
// gives it back with free, so memory of one family never reaches the other's release.
namespace
{
void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
{
    if (size == 0)
        size = 1;
    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);
    void* p = nullptr;
    return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
}

void* allocate (std::size_t size, std::size_t alignment)
{
    if (void* p = allocateOrNull (size, alignment))
        return p;
    throw std::bad_alloc();
}

constexpr auto plain = alignof (std::max_align_t);
} // namespace

void* operator new (std::size_t size) { return allocate (size, plain); }
void* operator new[] (std::size_t size) { return allocate (size, plain); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, plain); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, plain); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, (std::size_t) a);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

namespace
{
// Allocations counted while `work` runs on this thread.
int allocationsDuring (const std::function<void()>& work)
{
    allocationsInBlocks = 0;
    countingThisThread = true;
    work();
    countingThisThread = false;
    return allocationsInBlocks.exchange (0);
}

// Keeps the compiler from dropping an allocation whose memory is never used.
void* volatile keep = nullptr;

TEST (RealTimeSafety, CounterSeesEveryAllocationRoute)
{
    struct Route
    {
        const char* name;
        std::function<void()> allocateAndFree;
    };
    const Route routes[] = {
        { "malloc", [] { keep = std::malloc (24); std::free (keep); } },
        { "calloc", [] { keep = std::calloc (3, 8); std::free (keep); } },
        { "realloc", [] { keep = std::realloc (nullptr, 24); std::free (keep); } },
        { "memalign", [] { keep = memalign (64, 24); std::free (keep); } },
        { "posix_memalign", [] { void* p = nullptr; (void) posix_memalign (&p, 64, 24); keep = p; std::free (p); } },
        { "aligned_alloc", [] { keep = std::aligned_alloc (64, 64); std::free (keep); } },
        { "valloc", [] { keep = valloc (24); std::free (keep); } },
        { "new", [] { auto* p = new int (1); keep = p; delete p; } },
        { "new[]", [] { auto* p = new int[6]; keep = p; delete[] p; } },
        { "new nothrow", [] { auto* p = new (std::nothrow) int (1); keep = p; delete p; } },
        { "new aligned", [] { struct alignas (64) A { float x[16]; }; auto* p = new A; keep = p; delete p; } },
        { "new[] aligned", [] { struct alignas (64) A { float x[16]; }; auto* p = new A[2]; keep = p; delete[] p; } },
        { "std::vector", [] { std::vector<float> v (100); keep = v.data(); } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> h (100); keep = h.get(); } },
    };
    for (const auto& route : routes)
        EXPECT_EQ (allocationsDuring (route.allocateAndFree), 1) << route.name;
    EXPECT_EQ (allocationsDuring ([] {}), 0);
}

// The cabinet's convolution (and the tuner) run JUCE's FFT through FFTW at power-of-two sizes up to 4096 points;
// each size has plans of its own, and some of FFTW's allocate when they run. Checked here up to 16384 points.
TEST (RealTimeSafety, FftTransformsOfEverySizeAllocateNothingAndStayExact)
{
    for (int order = 0; order <= 14; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 * n), 0.0f), input ((size_t) n);
        std::vector<juce::dsp::Complex<float>> complexIn ((size_t) n), complexOut ((size_t) n);
        const int bin = n / 4;
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (float) std::cos (2.0 * testutil::pi * bin * i / n) + 0.25f;
        std::copy (input.begin(), input.end(), data.begin());
        for (int i = 0; i < n; ++i)
            complexIn[(size_t) i] = { input[(size_t) i], 0.0f };

        std::vector<float> spectrum ((size_t) (2 * n));
        const int allocations = allocationsDuring ([&] {
            fft.performRealOnlyForwardTransform (data.data(), true);
            std::copy (data.begin(), data.end(), spectrum.begin());
            fft.performRealOnlyInverseTransform (data.data());
            fft.perform (complexIn.data(), complexOut.data(), false);
        });
        EXPECT_EQ (allocations, 0);

        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (data[(size_t) i], input[(size_t) i], 1.0e-4f) << "round trip, sample " << i;
        // A cosine at bin n/4 over an offset of 0.25: the offset's n/4 at bin 0, the cosine's n/2 at its bin.
        if (order >= 2)
        {
            const float tolerance = 1.0e-4f * (float) n;
            EXPECT_NEAR (spectrum[0], 0.25f * (float) n, tolerance);
            EXPECT_NEAR (spectrum[(size_t) (2 * bin)], 0.5f * (float) n, tolerance);
            EXPECT_NEAR (spectrum[(size_t) (2 * bin + 1)], 0.0f, tolerance);
            EXPECT_NEAR (complexOut[0].real(), 0.25f * (float) n, tolerance);
            EXPECT_NEAR (complexOut[(size_t) bin].real(), 0.5f * (float) n, tolerance);
        }
    }
}

void setParameter (KwPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (RealTimeSafety, BlocksWithEveryUnitOnAllocateNothingAtEveryRateAndBlockSize)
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

    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    midi.ensureSize (64);
    const auto tone = testutil::sine (196.0, 8000.0, 1 << 16, 0.3f);
    int position = 0;
    // Blocks of `blockSize` covering at least `seconds` of audio (and 8 blocks), counted.
    auto runBlocks = [&] (double rate, int blockSize, double seconds) {
        const int count = std::max (8, (int) std::ceil (seconds * rate / blockSize));
        buffer.setSize (2, blockSize, false, false, true);
        return allocationsDuring ([&] {
            for (int b = 0; b < count; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, tone[(size_t) ((position + i) & 0xffff)]);
                position += blockSize;
                midi.clear();
                midi.addEvent (juce::MidiMessage::programChange (1, b % 8), 0);
                midi.addEvent (juce::MidiMessage::midiClock(), 1);
                p.processBlock (buffer, midi);
            }
        });
    };

    // The convolution's head transforms once per block (its size follows the block size) and its tail once per 512
    // samples: a quarter of a second runs both many times at every rate.
    for (const double rate :
             { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const int blockSize : { 1, 7, 64, 127, 256, 480, 511, 512, 1000, 1024, 2047, 2048 })
        {
            p.prepareToPlay (rate, blockSize);
            EXPECT_EQ (runBlocks (rate, blockSize, 0.25), 0) << rate << " Hz, blocks of " << blockSize;
        }

    // A new impulse response chosen while playing is handed to the engines inside a block.
    p.prepareToPlay (48000.0, 256);
    p.cabIR.setIRFile (p.irFolder.getChildFile ("ZVR_BritClassic.wav").getFullPathName());
    ASSERT_TRUE (p.cabIR.isLoadPending());
    EXPECT_EQ (runBlocks (48000.0, 256, 0.3), 0);
    EXPECT_FALSE (p.cabIR.isLoadPending());
}
} // namespace
