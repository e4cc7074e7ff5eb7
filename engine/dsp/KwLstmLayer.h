#pragma once

// One LSTM layer of 20 units over 2 inputs (the sample and a conditioning value), single precision:
//   z = W [x; cond; h; 1]                 (80 gate sums; the bias is the last column, fed by the constant 1)
//   f, i, o = logistic (z[0..59]) = 1 / (1 + exp (-z)),  g = tanh (z[60..79])   (Eigen's vectorised forms)
//   c' = f c + i g,  h' = o tanh (c')
// Above 48 kHz the recurrence reads interpolated older states, so the network keeps its 48 kHz time constants:
// the state fed back is nearWeight x (the state `delay` steps back) + farWeight x (the one `delay` + 1 back),
// with r = rate / 48000, delay = floor (r), farWeight = r - floor (r).
// The step's arithmetic runs in KwLstmKernels (the CPU's best instruction set, chosen once). At 48 kHz and below,
// where the state fed back is the newest one, the step writes it in place and leaves the histories alone.

#include "engine/dsp/KwLstmKernels.h"

#include <Eigen/Core>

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

    Weights weights = Weights::Zero();
    Eigen::Matrix<float, rowCount, 1> inputVector;
    Eigen::Matrix<float, gateCount, 1> gates = Eigen::Matrix<float, gateCount, 1>::Zero();
    Eigen::Array<float, 3 * hiddenSize, 1> gateSigmoids = Eigen::Array<float, 3 * hiddenSize, 1>::Zero();
    Eigen::Array<float, hiddenSize, 1> candidate, cellTanh = Eigen::Array<float, hiddenSize, 1>::Zero();

    // The state the next step reads (interpolated when delay > 1 or farWeight > 0).
    Vector cellState, hiddenState;
    // Entry `delay` is the newest step's result, entry 0 the oldest kept.
    std::vector<Vector> cellHistory, hiddenHistory;

    int delay = 1;
    float nearWeight = 1.0f;
    float farWeight = 0.0f;

    // The instruction set this layer's steps run on, fixed at construction.
    const kwlstm::Kernels* kernels;
};
