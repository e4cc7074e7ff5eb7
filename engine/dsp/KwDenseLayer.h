#pragma once

// The network's output layer: output = w . h + b, over the LSTM's 20 hidden units.

#include "engine/dsp/KwLstmLayer.h"

class KwDenseLayer
{
public:
    // Reads the layer's fed-back (interpolated) state, not the newest step's result.
    float forward (const KwLstmLayer& layer) noexcept { return compute (layer.hiddenState.data()); }

    float compute (const float h[KwLstmLayer::hiddenSize]) noexcept
    {
        output = kernels->dot (weights.data(), h) + bias;
        return output;
    }

    KwLstmLayer::Vector weights = KwLstmLayer::Vector::Zero();
    float bias = 0.0f;
    float output = 0.0f;
    const kwlstm::Kernels* kernels = &kwlstm::kernels();
};
