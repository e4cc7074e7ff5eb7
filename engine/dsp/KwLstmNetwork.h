#pragma once

// One audio channel's network: y = x + dense (lstm (x, conditioning)), a residual around the LSTM.
// Where the dense layer reads the newest hidden state (48 kHz and below) it runs inside the step's kernel, on the
// state still in registers.

#include "engine/dsp/KwDenseLayer.h"
#include "engine/dsp/KwLstmLayer.h"

class KwLstmNetwork
{
public:
    float step (float x, float conditioning) noexcept
    {
        const float input[KwLstmLayer::inputSize] = { x, conditioning };
        const float fused = lstm.kernels->step (lstm.begin (input, dense.weights.data(), dense.bias));
        return finish (x, fused);
    }

    void reset() noexcept
    {
        lstm.reset();
        output = 0.0f;
    }

    KwLstmLayer lstm;
    KwDenseLayer dense;
    float output = 0.0f;

private:
    float finish (float x, float fused) noexcept
    {
        lstm.finish();
        if (lstm.plainRecurrence())
            output = dense.output = fused;
        else
            output = dense.forward (lstm);
        return x + output;
    }
};
