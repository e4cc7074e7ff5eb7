#include "engine/dsp/KwFftwPlan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Every array the plans run on starts on a cache line, so an array planned on and one executed on agree in
// alignment, which FFTW's new-array execution requires.
constexpr size_t floatAlignment = 64;
} // namespace

float* kwAllocateFloats (size_t count)
{
    const size_t bytes = (std::max ((size_t) 1, count) * sizeof (float) + floatAlignment - 1) / floatAlignment
                         * floatAlignment;
    auto* p = static_cast<float*> (std::aligned_alloc (floatAlignment, bytes));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, bytes);
    return p;
}

void kwFreeFloats (float* p) noexcept { std::free (p); }

#if JUCE_DSP_USE_STATIC_FFTW

#include <fftw3.h>

#include <mutex>

namespace
{
// FFTW's planner is not thread-safe: every plan of the program, JUCE's and ours, is made and destroyed under this.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// A plan runs on aligned arrays of its own: the caller's input is copied in, the result copied out. Aligned arrays
// let FFTW take its SIMD codelets, which JUCE's unaligned plans cannot; that pays for the two copies several times
// over.
struct KwFftwPlan
{
    fftwf_plan plan = nullptr;
    void* in = nullptr;
    void* out = nullptr;
    size_t inBytes = 0;
    size_t outBytes = 0;
};

void release (KwFftwPlan* p) noexcept
{
    if (p->plan != nullptr)
        fftwf_destroy_plan (p->plan);
    fftwf_free (p->in);
    fftwf_free (p->out);
    delete p;
}

// No buffered solver may be chosen: those allocate on each execution.
unsigned planFlags (int flags) noexcept
{
    return ((unsigned) flags & ~(unsigned) FFTW_UNALIGNED) | FFTW_NO_BUFFERING;
}

template <typename In, typename Out, typename Plan>
void* make (size_t inCount, size_t outCount, int flags, Plan&& plan)
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    auto* p = new KwFftwPlan();
    p->inBytes = sizeof (In) * inCount;
    p->outBytes = sizeof (Out) * outCount;
    p->in = fftwf_malloc (p->inBytes);
    p->out = fftwf_malloc (p->outBytes);
    if (p->in != nullptr && p->out != nullptr)
        p->plan = plan (static_cast<In*> (p->in), static_cast<Out*> (p->out), planFlags (flags));
    if (p->plan == nullptr)
    {
        release (p);
        return nullptr;
    }
    return p;
}

// Also right when the caller transforms in place: the input is read whole before the output is written.
void execute (void* plan, const void* in, void* out) noexcept
{
    auto* p = static_cast<KwFftwPlan*> (plan);
    std::memcpy (p->in, in, p->inBytes);
    fftwf_execute (p->plan);
    std::memcpy (out, p->out, p->outBytes);
}

size_t halfSpectrum (int n) noexcept { return (size_t) n / 2 + 1; }
} // namespace

extern "C"
{
void* kwFftwPlanComplex (int n, void*, void*, int sign, int flags)
{
    return make<fftwf_complex, fftwf_complex> ((size_t) n, (size_t) n, flags,
                                               [&] (fftwf_complex* in, fftwf_complex* out, unsigned f) {
                                                   return fftwf_plan_dft_1d (n, in, out, sign, f);
                                               });
}

void* kwFftwPlanRealToComplex (int n, void*, void*, int flags)
{
    return make<float, fftwf_complex> ((size_t) n, halfSpectrum (n), flags,
                                       [&] (float* in, fftwf_complex* out, unsigned f) {
                                           return fftwf_plan_dft_r2c_1d (n, in, out, f);
                                       });
}

void* kwFftwPlanComplexToReal (int n, void*, void*, int flags)
{
    return make<fftwf_complex, float> (halfSpectrum (n), (size_t) n, flags,
                                       [&] (fftwf_complex* in, float* out, unsigned f) {
                                           return fftwf_plan_dft_c2r_1d (n, in, out, f);
                                       });
}

void kwFftwDestroyPlan (void* plan)
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    if (plan != nullptr)
        release (static_cast<KwFftwPlan*> (plan));
}

void kwFftwExecuteComplex (void* plan, void* in, void* out) { execute (plan, in, out); }
void kwFftwExecuteRealToComplex (void* plan, void* in, void* out) { execute (plan, in, out); }
void kwFftwExecuteComplexToReal (void* plan, void* in, void* out) { execute (plan, in, out); }
}

KwRealFft::KwRealFft (int n, int offset) : size (n), imaginaryOffset (offset)
{
    float* in = kwAllocateFloats ((size_t) n);
    interleaved = kwAllocateFloats ((size_t) n + 2);
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        auto* bins = reinterpret_cast<fftwf_complex*> (interleaved);
        // Out of place and unbuffered: such plans allocate nothing when they run.
        const unsigned flags = FFTW_MEASURE | FFTW_NO_BUFFERING;
        forwardPlan = fftwf_plan_dft_r2c_1d (n, in, bins, flags);
        inversePlan = fftwf_plan_dft_c2r_1d (n, bins, in, flags);
    }
    kwFreeFloats (in);
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        destroyPlans();
        throw std::bad_alloc();
    }
}

KwRealFft::~KwRealFft() { destroyPlans(); }

void KwRealFft::destroyPlans() noexcept
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    forwardPlan = inversePlan = nullptr;
    kwFreeFloats (interleaved);
    interleaved = nullptr;
}

void KwRealFft::forward (const float* in, float* spectrum) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (in),
                           reinterpret_cast<fftwf_complex*> (interleaved));
    const float* __restrict from = interleaved;
    float* __restrict re = spectrum;
    float* __restrict im = spectrum + imaginaryOffset;
    for (int k = 0; k <= size / 2; ++k)
    {
        re[k] = from[2 * k];
        im[k] = from[2 * k + 1];
    }
}

void KwRealFft::inverse (const float* spectrum, float* out) const noexcept
{
    const float* __restrict re = spectrum;
    const float* __restrict im = spectrum + imaginaryOffset;
    float* __restrict to = interleaved;
    for (int k = 0; k <= size / 2; ++k)
    {
        to[2 * k] = re[k];
        to[2 * k + 1] = im[k];
    }
    // The inverse overwrites its input, which is the plan's own array.
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (interleaved), out);
}

#else

// Without FFTW: JUCE's own FFT, whose real transforms work in place on an interleaved array of 2 * size floats and
// scale the inverse by 1 / size.
#include <juce_dsp/juce_dsp.h>

#include <cmath>

KwRealFft::KwRealFft (int n, int offset) : size (n), imaginaryOffset (offset)
{
    forwardPlan = new juce::dsp::FFT (juce::roundToInt (std::log2 (n)));
    interleaved = kwAllocateFloats (2 * (size_t) n);
}

KwRealFft::~KwRealFft() { destroyPlans(); }

void KwRealFft::destroyPlans() noexcept
{
    delete static_cast<juce::dsp::FFT*> (forwardPlan);
    forwardPlan = nullptr;
    kwFreeFloats (interleaved);
    interleaved = nullptr;
}

void KwRealFft::forward (const float* in, float* spectrum) const noexcept
{
    std::copy (in, in + size, interleaved);
    std::fill (interleaved + size, interleaved + 2 * size, 0.0f);
    static_cast<juce::dsp::FFT*> (forwardPlan)->performRealOnlyForwardTransform (interleaved, true);
    for (int k = 0; k <= size / 2; ++k)
    {
        spectrum[k] = interleaved[2 * k];
        spectrum[imaginaryOffset + k] = interleaved[2 * k + 1];
    }
}

void KwRealFft::inverse (const float* spectrum, float* out) const noexcept
{
    for (int k = 0; k <= size / 2; ++k)
    {
        interleaved[2 * k] = spectrum[k];
        interleaved[2 * k + 1] = spectrum[imaginaryOffset + k];
    }
    std::fill (interleaved + size + 2, interleaved + 2 * size, 0.0f);
    static_cast<juce::dsp::FFT*> (forwardPlan)->performRealOnlyInverseTransform (interleaved);
    for (int i = 0; i < size; ++i)
        out[i] = interleaved[i] * (float) size;
}

#endif
