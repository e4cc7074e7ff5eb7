// The network kernels' source, compiled once per instruction set (KwLstmKernels.cpp, KwLstmKernelsAvx2.cpp): each
// including unit defines KWLSTM_VARIANT as the namespace of its copy. Everything here has internal linkage and
// uses no library code, so no function compiled for AVX2 can stand in for the portable one at link time.
//
// Arithmetic: vectors of KWLSTM_LANES floats (the compiler's vector extension: 8 in an AVX register, 4 in an SSE
// register).
//   gates = W [x; cond; h; 1]  as 23 scaled columns of 80 gate weights summed;
//   sigmoid (z) = 1 / (1 + e^-z)  and  tanh (z) = 2 / (1 + e^-2z) - 1  share one evaluation of exp and one
//   division per vector; exp (y) = 2^n 2^f with n = round (y log2 e), 2^f by a degree-5 polynomial on
//   [-1/2, 1/2] (relative error 1.1e-7), the exponent clamped so that the result stays a normal float.
// NaN inputs stay NaN (comparisons with NaN are false, so the clamps let them through).

#if ! defined(KWLSTM_VARIANT) || ! defined(KWLSTM_LANES) || ! defined(KWLSTM_PART_VECTORS)
    #error "define KWLSTM_VARIANT, KWLSTM_LANES and KWLSTM_PART_VECTORS before including this file"
#endif

#include "engine/dsp/KwLstmKernels.h"

#include <cstddef>

namespace kwlstm
{
namespace KWLSTM_VARIANT
{
namespace
{
constexpr int lanes = KWLSTM_LANES;
typedef float Vec __attribute__ ((vector_size (lanes * 4)));
typedef int IntVec __attribute__ ((vector_size (lanes * 4)));

inline Vec load (const float* p) noexcept
{
    Vec v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Vec v) noexcept { __builtin_memcpy (p, &v, sizeof (v)); }

inline Vec splat (float x) noexcept { return Vec {} + x; }

// Per-lane constants over the 80 gates: the first 60 (forget, input, output) take the logistic, the last 20
// (candidate) tanh. act (z) = scale / (1 + 2^(z expScale)) + offset.
struct GateConstants
{
    alignas (32) float expScale[gateCount];
    alignas (32) float scale[gateCount];
    alignas (32) float offset[gateCount];

    constexpr GateConstants() : expScale(), scale(), offset()
    {
        constexpr float log2e = 1.44269504088896341f;
        for (int g = 0; g < gateCount; ++g)
        {
            const bool logistic = g < 3 * hiddenSize;
            expScale[g] = logistic ? -log2e : -2.0f * log2e;
            scale[g] = logistic ? 1.0f : 2.0f;
            offset[g] = logistic ? 0.0f : -1.0f;
        }
    }
};
constexpr GateConstants gateConstants;

// 2^t for t in any range (clamped to [-125, 126]).
inline Vec exp2 (Vec t) noexcept
{
    t = t > splat (126.0f) ? splat (126.0f) : t;
    t = t < splat (-125.0f) ? splat (-125.0f) : t;
    // Round to nearest: adding and removing 1.5 x 2^23 leaves the integer part in the mantissa.
    const Vec magic = splat (12582912.0f);
    const Vec n = (t + magic) - magic;
    const Vec f = t - n;
    // The polynomial in Estrin's form: three independent pairs, joined by f^2, which takes 3 multiply-adds along
    // the dependency chain instead of Horner's 5 (this step's latency is what the recurrence waits for).
    const Vec f2 = f * f;
    const Vec p01 = f * 6.931471825e-01f + 1.000000119e+00f;
    const Vec p23 = f * 5.550356954e-02f + 2.402210683e-01f;
    const Vec p45 = f * 1.339086331e-03f + 9.676031768e-03f;
    Vec p = (p45 * f2 + p23) * f2 + p01;
    // p x 2^n by adding n to p's exponent field (an integer add, which leaves the multipliers to the sums): p lies
    // in [0.7, 1.5), so with n in [-125, 126] the result stays a normal float. A NaN keeps its exponent, since the
    // conversion turns it into 0x80000000, which the shift makes 0.
    IntVec bits;
    __builtin_memcpy (&bits, &p, sizeof (bits));
    bits += __builtin_convertvector (n, IntVec) << 23;
    __builtin_memcpy (&p, &bits, sizeof (p));
    return p;
}

// scale / (1 + 2^(z expScale)) + offset: the logistic or tanh of z, lane by lane.
inline Vec activate (Vec z, Vec expScale, Vec scale, Vec offset) noexcept
{
    return scale / (splat (1.0f) + exp2 (z * expScale)) + offset;
}

inline Vec tanh (Vec z) noexcept { return activate (z, splat (-2.0f * 1.44269504088896341f), splat (2.0f), splat (-1.0f)); }

// The gates in parts of KWLSTM_PART_VECTORS vectors, one part at a time (five for AVX and for SSE: the fastest
// measured); the recurrent columns run as two independent chains, which halves the latency of the sums that wait
// for the previous step.
constexpr int gateVectors = gateCount / lanes;
// The 20 units as whole vectors, the last one partly filled.
constexpr int unitVectors = (hiddenSize + lanes - 1) / lanes;

// The first `count` floats at p, the other lanes zero.
inline Vec loadFirst (const float* p, int count) noexcept
{
    Vec v {};
    __builtin_memcpy (&v, p, sizeof (float) * (unsigned long) count);
    return v;
}

inline void storeFirst (float* p, Vec v, int count) noexcept { __builtin_memcpy (p, &v, sizeof (float) * (unsigned long) count); }

// The activated gates of units u .. u + lanes - 1 of the gate block starting at `block`, taken from the vectors
// in registers: gate blocks of 20 start in the middle of an 8-float vector, so those are put together from two
// (a memory round trip there would miss the store-to-load forwarding).
template <int block>
inline Vec units (const Vec* activated, int u) noexcept
{
    const int g = block + u;
#if KWLSTM_LANES == 8
    if constexpr (block % lanes != 0)
    {
        static_assert (block % lanes == 4);
        return __builtin_shufflevector (activated[g / lanes], activated[g / lanes + 1], 4, 5, 6, 7, 8, 9, 10, 11);
    }
#else
    static_assert (block % lanes == 0);
#endif
    return activated[g / lanes];
}

// c' = f c + i g, h' = o tanh (c'), and the dense layer's w . h' + b from the vectors in registers.
inline float finishStep (const Vec* activated, const StepData& d) noexcept
{
    Vec dense {};
#pragma GCC unroll 5
    for (int k = 0; k < unitVectors; ++k)
    {
        const int u = k * lanes;
        const int count = hiddenSize - u < lanes ? hiddenSize - u : lanes;
        const Vec c = units<0> (activated, u) * loadFirst (d.cellIn + u, count)
                      + units<hiddenSize> (activated, u) * units<3 * hiddenSize> (activated, u);
        const Vec h = units<2 * hiddenSize> (activated, u) * tanh (c);
        storeFirst (d.cellOut + u, c, count);
        storeFirst (d.hiddenOut + u, h, count);
        if (d.feedback != nullptr)
            storeFirst (d.feedback + u, h, count);
        if (d.denseWeights != nullptr)
            dense += loadFirst (d.denseWeights + u, count) * h;
    }
    float total = d.denseBias;
    for (int k = 0; k < lanes; ++k)
        total += dense[k];
    return total;
}

// N independent networks (1, or the two audio channels) stepped in one pass: with two, each weight load feeds one
// multiply-add of each, and the two recurrences fill each other's waits. The gates run in parts of
// KWLSTM_PART_VECTORS vectors (five for AVX and for SSE: the fastest measured), and the recurrent columns in two
// chains per gate vector, joined at the end, which halves the latency of the sums that wait for the previous
// step; every N sums in the same order, so each network comes out as it would stepped alone. With two networks a
// part's first chains wait in memory while the second ones run (twenty sums would not fit the sixteen AVX
// registers). `shared`: every network reads network 0's weights.
template <int N, bool shared>
inline void run (const StepData* const* d, float* out) noexcept
{
    constexpr int partVectors = KWLSTM_PART_VECTORS;
    constexpr int parts = gateCount / (partVectors * lanes);
    static_assert (gateCount % (partVectors * lanes) == 0);
    // Array bounds as sizes, so that the signed counts below stay what the loops count with.
    constexpr auto networks = static_cast<std::size_t> (N);
    constexpr auto vectorsPerPart = static_cast<std::size_t> (partVectors);
    // One spare vector of zeros after the gates: the last, partly used vector of units reads into it.
    Vec activated[networks][static_cast<std::size_t> (gateVectors + 1)];
    for (int n = 0; n < N; ++n)
        activated[n][gateVectors] = Vec {};

    const float* in[networks];
    for (int n = 0; n < N; ++n)
        in[n] = d[n]->inputs;
    constexpr int firstRecurrent = inputSize;
    constexpr int middle = firstRecurrent + hiddenSize / 2;
#pragma GCC unroll 10
    for (int part = 0; part < parts; ++part)
    {
        const int first = part * partVectors * lanes;
        const float* w[networks];
        for (int n = 0; n < N; ++n)
            w[n] = (shared ? d[0]->weights : d[n]->weights) + first;
        // With two networks each part broadcasts the inputs anew: kept from one part to the next, the 44
        // broadcast vectors would be spilled to the stack, which costs more than the loads.
        if constexpr (N > 1)
            asm ("" : "+r"(in[0]), "+r"(in[1]));
        const auto column = [&] (int n, int j, int k) { return load (w[n] + j * gateCount + k * lanes); };
        Vec a[networks][vectorsPerPart], b[networks][vectorsPerPart];
#pragma GCC unroll 10
        for (int k = 0; k < partVectors; ++k)
            for (int n = 0; n < N; ++n)
                a[n][k] = column (n, rowCount - 1, k) + column (n, 0, k) * in[n][0] + column (n, 1, k) * in[n][1];
#pragma GCC unroll 20
        for (int j = firstRecurrent; j < middle; ++j)
        {
#pragma GCC unroll 10
            for (int k = 0; k < partVectors; ++k)
                for (int n = 0; n < N; ++n)
                    a[n][k] += column (n, j, k) * in[n][j];
        }
#pragma GCC unroll 10
        for (int k = 0; k < partVectors; ++k)
            for (int n = 0; n < N; ++n)
                b[n][k] = column (n, middle, k) * in[n][middle];
#pragma GCC unroll 10
        for (int j = middle + 1; j < rowCount - 1; ++j)
        {
#pragma GCC unroll 10
            for (int k = 0; k < partVectors; ++k)
                for (int n = 0; n < N; ++n)
                    b[n][k] += column (n, j, k) * in[n][j];
        }
#pragma GCC unroll 10
        for (int k = 0; k < partVectors; ++k)
        {
            const int g = first + k * lanes;
            const Vec expScale = load (gateConstants.expScale + g), scale = load (gateConstants.scale + g),
                      offset = load (gateConstants.offset + g);
            for (int n = 0; n < N; ++n)
                activated[n][first / lanes + k] = activate (a[n][k] + b[n][k], expScale, scale, offset);
        }
    }
    for (int n = 0; n < N; ++n)
        out[n] = finishStep (activated[n], *d[n]);
}

float step (const StepData& d) noexcept
{
    const StepData* all[1] = { &d };
    float out[1];
    run<1, false> (all, out);
    return out[0];
}

void stepPair (const StepData& first, const StepData& second, bool sharedWeights, float out[2]) noexcept
{
    const StepData* all[2] = { &first, &second };
    if (sharedWeights)
        run<2, true> (all, out);
    else
        run<2, false> (all, out);
}

void activations (const float* z, float* out) noexcept
{
    for (int g = 0; g < gateCount; g += lanes)
        store (out + g, activate (load (z + g), load (gateConstants.expScale + g), load (gateConstants.scale + g),
                                  load (gateConstants.offset + g)));
}

float dot (const float* w, const float* h) noexcept
{
    Vec sum {};
#pragma GCC unroll 5
    for (int k = 0; k < unitVectors; ++k)
    {
        const int u = k * lanes;
        const int count = hiddenSize - u < lanes ? hiddenSize - u : lanes;
        sum += loadFirst (w + u, count) * loadFirst (h + u, count);
    }
    float total = 0.0f;
    for (int k = 0; k < lanes; ++k)
        total += sum[k];
    return total;
}
} // namespace

extern const Kernels set;
const Kernels set { step, stepPair, dot, activations, KWLSTM_NAME };
} // namespace KWLSTM_VARIANT
} // namespace kwlstm
