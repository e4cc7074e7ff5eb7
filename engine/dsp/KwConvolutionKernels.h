#pragma once

// The convolution's multiply-accumulate over split spectra, built twice: once for any x86-64 and once for CPUs with
// AVX2 and FMA, chosen once from the CPU's features (VESKA_DSP_KERNELS=plain in the environment keeps the portable
// set, as for the amplifier's kernels). A spectrum is `stride` real parts followed by `stride` imaginary parts;
// stride is a multiple of 16 and every pointer is 64-byte aligned.
//
// Free of inline code: the AVX2 unit includes this header, and an inline function compiled there could be the copy
// the linker keeps for every unit.

namespace kwconv
{
// At most this many partitions per call to accumulate.
constexpr int maxParts = 8;

struct Kernels
{
    // acc0 += sum over p of x0[p] * h[p], and the same for acc1 and x1 when acc1 is not null (one load of each h[p]
    // serves both channels).
    void (*accumulate) (float* acc0, const float* const* x0, float* acc1, const float* const* x1,
                        const float* const* h, int parts, int stride) noexcept;
    // sum = acc + x * h.
    void (*multiplyAddInto) (float* sum, const float* acc, const float* x, const float* h, int stride) noexcept;
    const char* name;
};

// The set in use ("avx2-fma" or "plain").
const Kernels& kernels() noexcept;
const Kernels& plainKernels() noexcept;
// Null when the CPU (or the build) lacks them.
const Kernels* avx2Kernels() noexcept;
} // namespace kwconv
