// The convolution's kernels for AVX2 and FMA (this unit alone is compiled with -mavx2 -mfma).

#include "engine/dsp/KwConvolutionKernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace kwconv::avx2
{
namespace
{
// Eight bins at a time, the accumulators held in registers over every partition of the call.
template <bool pair>
void accumulateBins (float* acc0, const float* const* x0, float* acc1, const float* const* x1, const float* const* h,
                     int parts, int stride) noexcept
{
    for (int b = 0; b < stride; b += 8)
    {
        __m256 r0 = _mm256_load_ps (acc0 + b), i0 = _mm256_load_ps (acc0 + stride + b);
        __m256 r1 = _mm256_setzero_ps(), i1 = _mm256_setzero_ps();
        if constexpr (pair)
        {
            r1 = _mm256_load_ps (acc1 + b);
            i1 = _mm256_load_ps (acc1 + stride + b);
        }
        for (int p = 0; p < parts; ++p)
        {
            const __m256 hr = _mm256_load_ps (h[p] + b), hi = _mm256_load_ps (h[p] + stride + b);
            const __m256 xr0 = _mm256_load_ps (x0[p] + b), xi0 = _mm256_load_ps (x0[p] + stride + b);
            r0 = _mm256_fnmadd_ps (xi0, hi, _mm256_fmadd_ps (xr0, hr, r0));
            i0 = _mm256_fmadd_ps (xi0, hr, _mm256_fmadd_ps (xr0, hi, i0));
            if constexpr (pair)
            {
                const __m256 xr1 = _mm256_load_ps (x1[p] + b), xi1 = _mm256_load_ps (x1[p] + stride + b);
                r1 = _mm256_fnmadd_ps (xi1, hi, _mm256_fmadd_ps (xr1, hr, r1));
                i1 = _mm256_fmadd_ps (xi1, hr, _mm256_fmadd_ps (xr1, hi, i1));
            }
        }
        _mm256_store_ps (acc0 + b, r0);
        _mm256_store_ps (acc0 + stride + b, i0);
        if constexpr (pair)
        {
            _mm256_store_ps (acc1 + b, r1);
            _mm256_store_ps (acc1 + stride + b, i1);
        }
    }
}

void accumulate (float* acc0, const float* const* x0, float* acc1, const float* const* x1, const float* const* h,
                 int parts, int stride) noexcept
{
    if (acc1 != nullptr)
        accumulateBins<true> (acc0, x0, acc1, x1, h, parts, stride);
    else
        accumulateBins<false> (acc0, x0, acc1, x1, h, parts, stride);
}

void multiplyAddInto (float* sum, const float* acc, const float* x, const float* h, int stride) noexcept
{
    for (int b = 0; b < stride; b += 8)
    {
        const __m256 hr = _mm256_load_ps (h + b), hi = _mm256_load_ps (h + stride + b);
        const __m256 xr = _mm256_load_ps (x + b), xi = _mm256_load_ps (x + stride + b);
        _mm256_store_ps (sum + b, _mm256_fnmadd_ps (xi, hi, _mm256_fmadd_ps (xr, hr, _mm256_load_ps (acc + b))));
        _mm256_store_ps (sum + stride + b,
                         _mm256_fmadd_ps (xi, hr, _mm256_fmadd_ps (xr, hi, _mm256_load_ps (acc + stride + b))));
    }
}
} // namespace

extern const Kernels set;
const Kernels set { accumulate, multiplyAddInto, "avx2-fma" };
} // namespace kwconv::avx2

#endif
