#pragma once

// One LSTM layer of 20 units over 2 inputs (the sample and a conditioning value), single precision:
//   z = W [x; cond; h; 1]                 (80 gate sums; the bias is the last column, fed by the constant 1)
//   f, i, o = logistic (z[0..59]) = 1 / (1 + exp (-z)),  g = tanh (z[60..79])
//   c' = f c + i g,  h' = o tanh (c')
// Above 48 kHz the recurrence reads interpolated older states, so the network keeps its 48 kHz time constants:
// the state fed back is nearWeight x (the state `delay` steps back) + farWeight x (the one `delay` + 1 back),
// with r = rate / 48000, delay = floor (r), farWeight = r - floor (r).
// The step's arithmetic runs in KwLstmKernels (the CPU's best instruction set, chosen once). At 48 kHz and below,
// where the state fed back is the newest one, the step writes it in place and leaves the histories alone.
// The gates and activations stay in registers: nothing outside the step reads them.

#include "engine/dsp/KwLstmKernels.h"

#include <Eigen/Core>

#include <limits>
#include <vector>

class KwLstmLayer
{
public:
    static constexpr int hiddenSize = kwlstm::hiddenSize;
    static constexpr int inputSize = kwlstm::inputSize;
    static constexpr int gateCount = kwlstm::gateCount;
    static constexpr int rowCount = kwlstm::rowCount;

    using Vector = Eigen::Matrix<float, hiddenSize, 1>;
    // Column j holds the 80 gate weights of input j (sample, conditioning, hidden 0..19, bias); within a column
    // the gates are in the order forget, input, output, cell candidate.
    using Weights = Eigen::Matrix<float, gateCount, rowCount>;

    KwLstmLayer();

    // Sizes the histories for `delay` (>= 1) and clears every state. Allocates: not on the audio thread.
    void setRateCorrection (int delay, float nearWeight, float farWeight);

    void forward (const float input[inputSize]) noexcept;
    void reset() noexcept;

    // The newest state is the one fed back (no rate correction).
    bool plainRecurrence() const noexcept { return delay == 1 && farWeight == 0.0f; }

    // A step in two halves, for callers that run the kernel themselves: `begin` takes the inputs and returns the
    // kernel's operands (with the dense weights only where the dense layer reads the newest state), `finish`
    // moves the histories on once the kernel has run.
    kwlstm::StepData begin (const float input[inputSize], const float* denseWeights, float denseBias) noexcept;
    void finish() noexcept;

    // Sets the weights and the kernels' packed copy of them. Not on the audio thread.
    void setWeights (const Weights& newWeights) noexcept;
    // The weights as last set; the step reads the packed copy, which only setWeights keeps in step with them.
    const Weights& weights() const noexcept { return unpacked; }

    Eigen::Matrix<float, rowCount, 1> inputVector;

    // The state the next step reads (interpolated when delay > 1 or farWeight > 0).
    Vector cellState, hiddenState;
    // Entry `delay` is the newest step's result, entry 0 the oldest kept.
    std::vector<Vector> cellHistory, hiddenHistory;

    int delay = 1;
    float nearWeight = 1.0f;
    float farWeight = 0.0f;

    // The instruction set this layer's steps run on, fixed at construction.
    const kwlstm::Kernels* kernels;

private:
    Weights unpacked = Weights::Zero();
    // Cache-line aligned, so that no vector load of a column straddles two lines.
    alignas (64) float packed[gateCount * rowCount] = {};
    // The kernels' bias plus conditioning term and the conditioning it holds (NaN: none yet).
    alignas (64) float conditionedBias[gateCount] = {};
    float biasConditioning = std::numeric_limits<float>::quiet_NaN();
};
