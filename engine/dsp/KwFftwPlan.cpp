#include "engine/dsp/KwFftwPlan.h"

#if JUCE_DSP_USE_STATIC_FFTW

#include <fftw3.h>

#include <cstring>

namespace
{
struct KwFftwPlan
{
    fftwf_plan plan = nullptr;
    // Complex transforms: room for the input when it is run in place. Real transforms: room for the output.
    void* scratch = nullptr;
    size_t scratchBytes = 0;
};

KwFftwPlan* make (size_t scratchBytes, const auto& planInto)
{
    auto* p = new KwFftwPlan();
    p->scratchBytes = scratchBytes;
    p->scratch = fftwf_malloc (scratchBytes);
    if (p->scratch != nullptr)
        p->plan = planInto (p->scratch);
    if (p->plan == nullptr)
    {
        fftwf_free (p->scratch);
        delete p;
        return nullptr;
    }
    return p;
}

KwFftwPlan* get (void* plan) noexcept { return static_cast<KwFftwPlan*> (plan); }

// Every plan runs on arrays other than those it was planned with, and no buffered solver may be chosen (those
// allocate on each execution).
unsigned planFlags (int flags) noexcept { return (unsigned) flags | FFTW_UNALIGNED | FFTW_NO_BUFFERING; }

// A real transform is planned out of place into the scratch; run in place, its result is copied back from there.
template <typename In, typename Out, typename Execute>
void executeReal (void* plan, void* in, void* out, Execute execute) noexcept
{
    auto* p = get (plan);
    if (in != out)
    {
        execute (p->plan, static_cast<In*> (in), static_cast<Out*> (out));
        return;
    }
    execute (p->plan, static_cast<In*> (in), static_cast<Out*> (p->scratch));
    std::memcpy (out, p->scratch, p->scratchBytes);
}

size_t complexBytes (int count) noexcept { return sizeof (fftwf_complex) * (size_t) count; }
} // namespace

extern "C"
{
void* kwFftwPlanComplex (int n, void* in, void* out, int sign, int flags)
{
    // The caller's arrays are apart; an in-place call later goes through the scratch.
    return make (complexBytes (n), [&] (void*) {
        return fftwf_plan_dft_1d (n, static_cast<fftwf_complex*> (in), static_cast<fftwf_complex*> (out), sign,
                                  planFlags (flags));
    });
}

void* kwFftwPlanRealToComplex (int n, void* in, void*, int flags)
{
    return make (complexBytes (n / 2 + 1), [&] (void* scratch) {
        return fftwf_plan_dft_r2c_1d (n, static_cast<float*> (in), static_cast<fftwf_complex*> (scratch),
                                      planFlags (flags));
    });
}

void* kwFftwPlanComplexToReal (int n, void* in, void*, int flags)
{
    return make (sizeof (float) * (size_t) n, [&] (void* scratch) {
        return fftwf_plan_dft_c2r_1d (n, static_cast<fftwf_complex*> (in), static_cast<float*> (scratch),
                                      planFlags (flags));
    });
}

void kwFftwDestroyPlan (void* plan)
{
    if (auto* p = get (plan))
    {
        fftwf_destroy_plan (p->plan);
        fftwf_free (p->scratch);
        delete p;
    }
}

void kwFftwExecuteComplex (void* plan, void* in, void* out)
{
    auto* p = get (plan);
    if (in == out)
    {
        std::memcpy (p->scratch, in, p->scratchBytes);
        in = p->scratch;
    }
    fftwf_execute_dft (p->plan, static_cast<fftwf_complex*> (in), static_cast<fftwf_complex*> (out));
}

void kwFftwExecuteRealToComplex (void* plan, void* in, void* out)
{
    executeReal<float, fftwf_complex> (plan, in, out, fftwf_execute_dft_r2c);
}

void kwFftwExecuteComplexToReal (void* plan, void* in, void* out)
{
    executeReal<fftwf_complex, float> (plan, in, out, fftwf_execute_dft_c2r);
}
}

#endif
