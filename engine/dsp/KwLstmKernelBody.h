// The network kernels' source, compiled once per instruction set (KwLstmKernels.cpp, KwLstmKernelsAvx2.cpp): each
// including unit defines KWLSTM_VARIANT as the namespace of its copy. Everything here has internal linkage and
// uses no library code, so no function compiled for AVX2 can stand in for the portable one at link time.
//
// Arithmetic: vectors of KWLSTM_LANES floats (the compiler's vector extension: 8 in an AVX register, 4 in an SSE
// register).
//   gates = W [x; cond; h; 1]  as 23 scaled columns of 80 gate weights summed, on the packed weights (the bias
//   and conditioning columns' sum kept while the conditioning holds still)
//   (packWeights: each group of units' gates together, pre-scaled by the exponent's factor t = z expScale);
//   sigmoid (z) = 1 / (1 + 2^t)  and  tanh (z) = 2 / (1 + 2^t) - 1, one evaluation of 2^t per vector and one
//   division per two vectors; 2^t = 2^n 2^f with n = round (t), 2^f by a degree-5 polynomial on [-1/2, 1/2]
//   (relative error 1.1e-7), t clamped to [-125, 63] so that the result and the product of two stay finite.
// NaN inputs stay NaN (the min and max instructions return their second operand, the value, for a NaN).

#if ! defined(KWLSTM_VARIANT) || ! defined(KWLSTM_LANES)
    #error "define KWLSTM_VARIANT and KWLSTM_LANES before including this file"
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
// With AVX the step's parts are inlined, so that the gate sums pass to the activations in registers; the SSE set
// has too few registers for that to pay, and its finishing step stays a call of its own.
#if KWLSTM_LANES == 8
    #define KWLSTM_HOT __attribute__ ((always_inline)) inline
    #define KWLSTM_FINISH KWLSTM_HOT
#else
    #define KWLSTM_HOT inline
    #define KWLSTM_FINISH __attribute__ ((noinline))
#endif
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

// The lanes of v clamped to [lo, hi]; a NaN stays NaN (the instructions return their second operand when either
// is NaN).
inline Vec clamp (Vec v, float lo, float hi) noexcept
{
#if KWLSTM_LANES == 8
    return __builtin_ia32_minps256 (splat (hi), __builtin_ia32_maxps256 (splat (lo), v));
#else
    return __builtin_ia32_minps (splat (hi), __builtin_ia32_maxps (splat (lo), v));
#endif
}

// 2^t for t in any range (clamped to [-125, 63]: the activations take two of these in one product, which has to
// stay finite).
inline Vec exp2 (Vec t) noexcept
{
    t = clamp (t, -125.0f, 63.0f);
    // n = t rounded to nearest. With AVX by the rounding instruction (the shorter chain); the portable set has
    // none, so adding 1.5 x 2^23 leaves n in the low bits of the mantissa, and removing it again gives n as a
    // float.
#if KWLSTM_LANES == 8
    const Vec n = __builtin_ia32_roundps256 (t, 8);
    const IntVec nBits = __builtin_convertvector (n, IntVec);
#else
    const Vec magic = splat (12582912.0f);
    const Vec shifted = t + magic;
    const Vec n = shifted - magic;
    IntVec nBits;
    __builtin_memcpy (&nBits, &shifted, sizeof (nBits));
#endif
    const Vec f = t - n;
    // The polynomial in Estrin's form: three independent pairs, joined by f^2, which takes 3 multiply-adds along
    // the dependency chain instead of Horner's 5 (this step's latency is what the recurrence waits for).
    const Vec f2 = f * f;
    const Vec p01 = f * 6.931471825e-01f + 1.000000119e+00f;
    const Vec p23 = f * 5.550356954e-02f + 2.402210683e-01f;
    const Vec p45 = f * 1.339086331e-03f + 9.676031768e-03f;
    Vec p = (p45 * f2 + p23) * f2 + p01;
    // p x 2^n by adding n to p's exponent field (an integer add, which leaves the multipliers to the sums); in the
    // portable set the low bits of `shifted` hold n, and the shift by 23 drops everything above them. p lies in
    // [0.7, 1.5), so with n in [-125, 63] the result stays a normal float. A NaN keeps its exponent: converted it
    // becomes 0x80000000, and its low mantissa bits are 0, so either way the shift leaves 0.
    IntVec bits;
    __builtin_memcpy (&bits, &p, sizeof (bits));
    bits += nBits << 23;
    __builtin_memcpy (&p, &bits, sizeof (p));
    return p;
}

// 1 / a and 1 / b from one division: 1 / (a b) times b, and times a (a and b below 2^64, so a b stays finite).
inline void reciprocals (Vec a, Vec b, Vec& ra, Vec& rb) noexcept
{
    const Vec r = splat (1.0f) / (a * b);
    ra = b * r;
    rb = a * r;
}

// 1 / v of `count` vectors, two to a division.
template <int count>
inline void reciprocalsOf (Vec* v) noexcept
{
#pragma GCC unroll 20
    for (int k = 0; k + 1 < count; k += 2)
        reciprocals (v[k], v[k + 1], v[k], v[k + 1]);
    if constexpr (count % 2 == 1)
        v[count - 1] = splat (1.0f) / v[count - 1];
}

// The step reads the packed weights (see packWeights): the units in three groups (0-7, 8-15, 16-19), each group's
// gates together (forget, input, output, candidate), already scaled by their exponent's factor, so that the gates
// of the same units lie in the same lanes of the vectors.
constexpr int gateVectors = gateCount / lanes;
// The 20 units as whole vectors, the last one partly filled.
constexpr int unitVectors = (hiddenSize + lanes - 1) / lanes;

// The first `count` floats at p (a whole vector or its lower half), the other lanes zero. The half is one
// narrow load that clears the upper lanes: assembled through memory, the wide load of a narrower store cannot
// be forwarded and waits for the store to retire.
typedef float HalfVec __attribute__ ((vector_size (lanes * 2)));

template <int count>
inline Vec loadFirst (const float* p) noexcept
{
    static_assert (count == lanes || 2 * count == lanes);
    if constexpr (count == lanes)
        return load (p);
    else
    {
        HalfVec half;
        __builtin_memcpy (&half, p, sizeof (half));
    #if KWLSTM_LANES == 8
        return __builtin_shufflevector (half, HalfVec {}, 0, 1, 2, 3, 4, 5, 6, 7);
    #else
        return __builtin_shufflevector (half, HalfVec {}, 0, 1, 2, 3);
    #endif
    }
}

template <int count>
inline void storeFirst (float* p, Vec v) noexcept
{
    static_assert (count == lanes || 2 * count == lanes);
    if constexpr (count == lanes)
        store (p, v);
    else
    {
    #if KWLSTM_LANES == 8
        const HalfVec half = __builtin_shufflevector (v, v, 0, 1, 2, 3);
    #else
        const HalfVec half = __builtin_shufflevector (v, v, 0, 1);
    #endif
        __builtin_memcpy (p, &half, sizeof (half));
    }
}

// Unit vector m of a hiddenSize array: a whole vector, or the filled lanes of the last one.
constexpr int lastCount = hiddenSize - (unitVectors - 1) * lanes;
inline Vec loadUnits (const float* p, int m) noexcept
{
    return m + 1 < unitVectors ? loadFirst<lanes> (p + m * lanes) : loadFirst<lastCount> (p + m * lanes);
}
inline void storeUnits (float* p, int m, Vec v) noexcept
{
    m + 1 < unitVectors ? storeFirst<lanes> (p + m * lanes, v) : storeFirst<lastCount> (p + m * lanes, v);
}

#if KWLSTM_LANES == 8
// The two 4-float halves exchanged.
inline Vec swapHalves (Vec v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7, 0, 1, 2, 3); }
#endif

// The sum of v's lanes as a tree: the step's last result, so the fewer additions along its chain the sooner the
// step retires.
inline float horizontalSum (Vec v) noexcept
{
#if KWLSTM_LANES == 8
    v += swapHalves (v);
    v += __builtin_shufflevector (v, v, 2, 3, 0, 1, 6, 7, 4, 5);
    v += __builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6);
#else
    v += __builtin_shufflevector (v, v, 2, 3, 0, 1);
    v += __builtin_shufflevector (v, v, 1, 0, 3, 2);
#endif
    return v[0];
}

// One network's gate sums into t: every sum one chain (bias, sample, conditioning, hidden 0..19), all of them at
// once (ten AVX vectors and the broadcast input fit the sixteen registers; the SSE ones in four parts of five).
KWLSTM_HOT void gateSums (const StepData& d, const float* weights, Vec* t) noexcept
{
    constexpr int partVectors = lanes == 8 ? 10 : 5;
    static_assert (gateVectors % partVectors == 0);
    const float* x = d.inputs;
    // The conditioning input holds still for most steps (it only moves along a ramp after a gain change), so the
    // bias plus its term is kept from the step that computed it; a NaN never compares equal and is recomputed.
    const bool sameConditioning = x[1] == *d.biasConditioning;
    *d.biasConditioning = x[1];
#pragma GCC unroll 4
    for (int first = 0; first < gateVectors; first += partVectors)
    {
        const float* w = weights + first * lanes;
        // Each part broadcasts the inputs anew: kept from one part to the next, the broadcast vectors would be
        // spilled to the stack, which costs more than the loads.
        asm ("" : "+r"(x));
        const auto column = [&] (int j, int k) { return load (w + j * gateCount + k * lanes); };
        Vec a[static_cast<std::size_t> (partVectors)];
        float* held = d.conditionedBias + first * lanes;
        if (sameConditioning)
        {
#pragma GCC unroll 10
            for (int k = 0; k < partVectors; ++k)
                a[k] = load (held + k * lanes);
        }
        else
        {
#pragma GCC unroll 10
            for (int k = 0; k < partVectors; ++k)
            {
                a[k] = column (rowCount - 1, k) + column (1, k) * x[1];
                store (held + k * lanes, a[k]);
            }
        }
#pragma GCC unroll 10
        for (int k = 0; k < partVectors; ++k)
            a[k] += column (0, k) * x[0];
#pragma GCC unroll 20
        for (int j = inputSize; j < rowCount - 1; ++j)
        {
#pragma GCC unroll 10
            for (int k = 0; k < partVectors; ++k)
                a[k] += column (j, k) * x[j];
        }
#pragma GCC unroll 10
        for (int k = 0; k < partVectors; ++k)
            t[first + k] = a[k];
    }
}

// From the gate sums t[n] of `networks` networks (n = 0 ..): the activations, c' = f c + i g, h' = o tanh (c'),
// the states stored and each dense layer's w . h' + b in out[n]. With two, each line of work is done for both
// before the next, so that the two independent chains advance side by side within the processor's window.
template <std::size_t networks>
KWLSTM_FINISH void finishSteps (Vec (*t)[gateVectors], const StepData* const* d, float* out) noexcept
{
    // The sums are scaled already: the activations start at the exponential.
#pragma GCC unroll 20
    for (int k = 0; k < gateVectors; ++k)
        for (std::size_t n = 0; n < networks; ++n)
            t[n][k] = splat (1.0f) + exp2 (t[n][k]);
    // logistic = 1 / (1 + 2^t) as it stands; the candidate's tanh = 2 / (1 + 2^t) - 1 is left as the reciprocal
    // r, which the cell update takes as i g = 2 i r - i.
#pragma GCC unroll 20
    for (int k = 0; k < gateVectors; k += 2)
        for (std::size_t n = 0; n < networks; ++n)
            reciprocals (t[n][k], t[n][k + 1], t[n][k], t[n][k + 1]);

    // The forget, input and output gates of unit vector m, and its candidate's reciprocal (see above).
    Vec f[networks][unitVectors], i[networks][unitVectors], o[networks][unitVectors], g[networks][unitVectors];
    for (std::size_t n = 0; n < networks; ++n)
    {
#if KWLSTM_LANES == 8
        for (int m = 0; m < 2; ++m)
        {
            f[n][m] = t[n][4 * m];
            i[n][m] = t[n][4 * m + 1];
            o[n][m] = t[n][4 * m + 2];
            g[n][m] = t[n][4 * m + 3];
        }
        // [f | i] and [o | g] of units 16-19: the halves exchanged line up i with f and g with o; the upper
        // lanes' results (finite, whatever they are) are neither stored nor summed.
        f[n][2] = t[n][8];
        i[n][2] = swapHalves (t[n][8]);
        o[n][2] = t[n][9];
        g[n][2] = swapHalves (t[n][9]);
#else
        for (int m = 0; m < unitVectors; ++m)
        {
            const int base = m < 4 ? 8 * (m / 2) + m % 2 : 16;
            const int stride = m < 4 ? 2 : 1;
            f[n][m] = t[n][base];
            i[n][m] = t[n][base + stride];
            o[n][m] = t[n][base + 2 * stride];
            g[n][m] = t[n][base + 3 * stride];
        }
#endif
    }
    Vec c[networks][unitVectors], e[networks][unitVectors];
#pragma GCC unroll 5
    for (int m = 0; m < unitVectors; ++m)
        for (std::size_t n = 0; n < networks; ++n)
            c[n][m] = f[n][m] * loadUnits (d[n]->cellIn, m) + ((i[n][m] + i[n][m]) * g[n][m] - i[n][m]);
#if KWLSTM_LANES == 8
    if constexpr (networks == 2)
    {
        // Units 16-19 of both networks share one vector: one exponential and one division less.
        for (int m = 0; m < 2; ++m)
            for (std::size_t n = 0; n < networks; ++n)
                e[n][m] = splat (1.0f) + exp2 (c[n][m] * splat (-2.0f * 1.44269504088896341f));
        const Vec both = __builtin_shufflevector (c[0][2], c[1][2], 0, 1, 2, 3, 8, 9, 10, 11);
        const Vec r = splat (1.0f) / (splat (1.0f) + exp2 (both * splat (-2.0f * 1.44269504088896341f)));
        for (std::size_t n = 0; n < networks; ++n)
            reciprocals (e[n][0], e[n][1], e[n][0], e[n][1]);
        e[0][2] = r;
        e[1][2] = swapHalves (r);
    }
    else
#endif
    {
#pragma GCC unroll 5
        for (int m = 0; m < unitVectors; ++m)
            for (std::size_t n = 0; n < networks; ++n)
                e[n][m] = splat (1.0f) + exp2 (c[n][m] * splat (-2.0f * 1.44269504088896341f));
        for (std::size_t n = 0; n < networks; ++n)
            reciprocalsOf<unitVectors> (e[n]);
    }

    Vec dense[networks] {};
#pragma GCC unroll 5
    for (int m = 0; m < unitVectors; ++m)
        for (std::size_t n = 0; n < networks; ++n)
        {
            const StepData& s = *d[n];
            const Vec h = (o[n][m] + o[n][m]) * e[n][m] - o[n][m]; // o (2 e - 1), one multiply-add after e
            storeUnits (s.cellOut, m, c[n][m]);
            storeUnits (s.hiddenOut, m, h);
            if (s.feedback != nullptr)
                storeUnits (s.feedback, m, h);
            if (s.denseWeights != nullptr)
                dense[n] += loadUnits (s.denseWeights, m) * h;
        }
    for (std::size_t n = 0; n < networks; ++n)
        out[n] = horizontalSum (dense[n]) + d[n]->denseBias;
}

float step (const StepData& d) noexcept
{
    Vec t[1][gateVectors];
    gateSums (d, d.weights, t[0]);
    const StepData* const all[1] = { &d };
    float out;
    finishSteps<1> (t, all, &out);
    return out;
}

void stepPair (const StepData& first, const StepData& second, float out[2]) noexcept
{
    // Both sums first, then both finishing steps side by side: the second network's sums fill the first one's
    // waits, and the two finishing chains fill each other's.
    Vec t[2][gateVectors];
    gateSums (first, first.weights, t[0]);
    gateSums (second, second.weights, t[1]);
    const StepData* const all[2] = { &first, &second };
    finishSteps<2> (t, all, out);
}

void activations (const float* z, float* out) noexcept
{
    Vec v[gateVectors];
    for (int k = 0; k < gateVectors; ++k)
        v[k] = splat (1.0f) + exp2 (load (z + k * lanes) * load (gateConstants.expScale + k * lanes));
    reciprocalsOf<gateVectors> (v);
    for (int k = 0; k < gateVectors; ++k)
        store (out + k * lanes, v[k] * load (gateConstants.scale + k * lanes) + load (gateConstants.offset + k * lanes));
}

float dot (const float* w, const float* h) noexcept
{
    Vec sum {};
#pragma GCC unroll 5
    for (int k = 0; k < unitVectors; ++k)
        sum += loadUnits (w, k) * loadUnits (h, k);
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
