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

    // Both audio channels' networks in one kernel call (when they run on the same kernels): the two recurrences
    // are independent, so each fills the other's waits.
    static void stepPair (KwLstmNetwork& a, KwLstmNetwork& b, float& xa, float& xb, float ca, float cb) noexcept
    {
        if (a.lstm.kernels != b.lstm.kernels)
        {
            xa = a.step (xa, ca);
            xb = b.step (xb, cb);
            return;
        }
        const float inA[KwLstmLayer::inputSize] = { xa, ca }, inB[KwLstmLayer::inputSize] = { xb, cb };
        const auto da = a.lstm.begin (inA, a.dense.weights.data(), a.dense.bias);
        const auto db = b.lstm.begin (inB, b.dense.weights.data(), b.dense.bias);
        float fused[2];
        a.lstm.kernels->stepPair (da, db, fused);
        xa = a.finish (xa, fused[0]);
        xb = b.finish (xb, fused[1]);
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
