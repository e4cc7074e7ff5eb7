#pragma once

// One audio channel's network: y = x + dense (lstm (x, conditioning)), a residual around the LSTM.

#include "engine/dsp/KwDenseLayer.h"
#include "engine/dsp/KwLstmLayer.h"

class KwLstmNetwork
{
public:
    float step (float x, float conditioning) noexcept
    {
        const float input[KwLstmLayer::inputSize] = { x, conditioning };
        lstm.forward (input);
        output = dense.forward (lstm);
        return x + output;
    }

    void reset() noexcept
    {
        lstm.reset();
        output = 0.0f;
    }

    KwLstmLayer lstm;
    KwDenseLayer dense;
    float output = 0.0f;
};
