#pragma once

// The amplifier network's per-sample arithmetic, built twice: once for any x86-64 and once for CPUs with AVX2 and
// FMA. The set in use is chosen once, when it is first asked for, from the CPU's features; setting the environment
// variable VESKA_DSP_KERNELS=plain before start (or forcePlainKernels in a test) keeps the portable set.
//
// This header must stay free of Eigen and of any other inline code: the AVX2 unit includes it, and an inline
// function compiled there could be the copy the linker keeps for every unit, which would then fault on a CPU
// without AVX2.

namespace kwlstm
{
constexpr int hiddenSize = 20;
constexpr int inputSize = 2;
constexpr int gateCount = 4 * hiddenSize;
constexpr int rowCount = inputSize + hiddenSize + 1;

// One step's operands, as plain float arrays (see KwLstmLayer for their meaning).
struct StepData
{
    const float* weights;      // gateCount x rowCount as packWeights leaves them
    const float* inputs;       // rowCount: sample, conditioning, fed-back hidden state, 1
    const float* cellIn;       // hiddenSize: the state this step starts from
    float* cellOut;            // hiddenSize: the new cell state (may be cellIn)
    float* hiddenOut;          // hiddenSize: the new hidden state
    float* feedback;           // null, or hiddenSize floats that also receive the new hidden state
    const float* denseWeights; // null, or hiddenSize weights of a dense layer over the new hidden state
    float denseBias;
    // gateCount floats: the packed bias column plus the conditioning column times *biasConditioning, which the
    // step reuses while its conditioning input equals *biasConditioning and otherwise recomputes (both updated).
    float* conditionedBias;
    float* biasConditioning;
};

struct Kernels
{
    // Returns denseWeights . h' + denseBias (denseBias alone without dense weights).
    float (*step) (const StepData&) noexcept;
    // Two independent steps in one call, their results in out.
    void (*stepPair) (const StepData&, const StepData&, float out[2]) noexcept;
    // w . h over hiddenSize floats.
    float (*dot) (const float* w, const float* h) noexcept;
    // The activations the step applies to gate sums z (gateCount floats): logistic on the first 3 x hiddenSize,
    // tanh on the rest.
    void (*activations) (const float* z, float* out) noexcept;
    const char* name;
};

// The weights as the step reads them, from gateCount x rowCount weights (column j, gateCount contiguous floats,
// holds the weights of input j; gates forget, input, output, candidate): the same columns, each with its gates in
// the units' groups 0-7, 8-15 and 16-19, forget, input, output and candidate of a group together, and scaled by
// the exponent's factor of their activation (-log2 e for the logistic, -2 log2 e for tanh).
void packWeights (const float* weights, float* packed) noexcept;

// The set in use ("avx2-fma" or "plain").
const Kernels& kernels() noexcept;
// Both sets, for tests and benchmarks; avx2Kernels is null when the CPU (or the build) lacks them.
const Kernels& plainKernels() noexcept;
const Kernels* avx2Kernels() noexcept;
// Test hook: true selects the portable set from now on, false the CPU's best again.
void forcePlainKernels (bool plain) noexcept;
} // namespace kwlstm
