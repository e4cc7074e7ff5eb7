#include "engine/dsp/KwLstmLayer.h"

KwLstmLayer::KwLstmLayer()
{
    // Sized for the plain 48 kHz recurrence from the start, so a step before the first preparation stays in bounds.
    setRateCorrection (1, 1.0f, 0.0f);
}

void KwLstmLayer::setRateCorrection (int newDelay, float newNearWeight, float newFarWeight)
{
    delay = newDelay < 1 ? 1 : newDelay;
    nearWeight = newNearWeight;
    farWeight = newFarWeight;
    cellHistory.assign ((size_t) delay + 1, Vector::Zero());
    hiddenHistory.assign ((size_t) delay + 1, Vector::Zero());
    reset();
}

void KwLstmLayer::forward (const float input[inputSize]) noexcept
{
    inputVector[0] = input[0];
    inputVector[1] = input[1];

    gates.noalias() = weights * inputVector;
    // Eigen's vectorised logistic: a rational approximation that equals 1 / (1 + exp (-z)) within 1e-7 and
    // falls back to the vectorised exp below -9; it costs less than half of the plain exp form.
    gateSigmoids = gates.head<3 * hiddenSize>().array().logistic();
    candidate = gates.tail<hiddenSize>().array().tanh();

    const auto forget = gateSigmoids.segment<hiddenSize> (0);
    const auto in = gateSigmoids.segment<hiddenSize> (hiddenSize);
    const auto out = gateSigmoids.segment<hiddenSize> (2 * hiddenSize);

    Vector& c = cellHistory[(size_t) delay];
    Vector& h = hiddenHistory[(size_t) delay];
    c = (forget * cellState.array() + in * candidate).matrix();
    cellTanh = c.array().tanh();
    h = (out * cellTanh).matrix();

    cellState = nearWeight * cellHistory[1] + farWeight * cellHistory[0];
    hiddenState = nearWeight * hiddenHistory[1] + farWeight * hiddenHistory[0];
    for (int j = 0; j < delay; ++j)
    {
        cellHistory[(size_t) j] = cellHistory[(size_t) j + 1];
        hiddenHistory[(size_t) j] = hiddenHistory[(size_t) j + 1];
    }

    inputVector.segment<hiddenSize> (inputSize) = hiddenState;
}

void KwLstmLayer::reset() noexcept
{
    for (auto& v : cellHistory)
        v.setZero();
    for (auto& v : hiddenHistory)
        v.setZero();
    inputVector.setZero();
    inputVector[rowCount - 1] = 1.0f;
    hiddenState.setZero();
    cellState.setZero();
    candidate.setZero();
}
