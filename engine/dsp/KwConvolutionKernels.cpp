#include "engine/dsp/KwConvolutionKernels.h"

#include <cstdlib>
#include <cstring>

#if VESKA_AVX2_KERNELS
namespace kwconv::avx2
{
extern const Kernels set;
}
#endif

namespace kwconv
{
namespace
{
// One partition into one channel; __restrict on parameters is what lets the compiler vectorise without checks.
void multiplyAdd (float* __restrict ar, float* __restrict ai, const float* __restrict xr, const float* __restrict xi,
                  const float* __restrict hr, const float* __restrict hi, int n) noexcept
{
    for (int b = 0; b < n; ++b)
    {
        ar[b] += xr[b] * hr[b] - xi[b] * hi[b];
        ai[b] += xr[b] * hi[b] + xi[b] * hr[b];
    }
}

void accumulatePlain (float* acc0, const float* const* x0, float* acc1, const float* const* x1, const float* const* h,
                      int parts, int stride) noexcept
{
    for (int p = 0; p < parts; ++p)
    {
        multiplyAdd (acc0, acc0 + stride, x0[p], x0[p] + stride, h[p], h[p] + stride, stride);
        if (acc1 != nullptr)
            multiplyAdd (acc1, acc1 + stride, x1[p], x1[p] + stride, h[p], h[p] + stride, stride);
    }
}

void multiplyAddIntoPlain (float* __restrict sum, const float* __restrict acc, const float* __restrict x,
                           const float* __restrict h, int stride) noexcept
{
    for (int b = 0; b < stride; ++b)
    {
        sum[b] = acc[b] + (x[b] * h[b] - x[stride + b] * h[stride + b]);
        sum[stride + b] = acc[stride + b] + (x[b] * h[stride + b] + x[stride + b] * h[b]);
    }
}

const Kernels portable { accumulatePlain, multiplyAddIntoPlain, "plain" };

const Kernels* best() noexcept
{
#if VESKA_AVX2_KERNELS
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return &avx2::set;
#endif
    return &portable;
}
} // namespace

const Kernels& kernels() noexcept
{
    static const Kernels* const chosen = [] {
        const char* choice = std::getenv ("VESKA_DSP_KERNELS");
        return choice != nullptr && std::strcmp (choice, "plain") == 0 ? &portable : best();
    }();
    return *chosen;
}

const Kernels& plainKernels() noexcept { return portable; }

const Kernels* avx2Kernels() noexcept
{
    const auto* b = best();
    return b != &portable ? b : nullptr;
}
} // namespace kwconv
