#include "engine/dsp/KwLstmLayer.h"

// The kernels read the Eigen members as plain float arrays: column-major, contiguous, no padding.
static_assert (sizeof (KwLstmLayer::Weights) == sizeof (float) * KwLstmLayer::gateCount * KwLstmLayer::rowCount);
static_assert (! (KwLstmLayer::Weights::Flags & Eigen::RowMajorBit));
static_assert (sizeof (KwLstmLayer::Vector) == sizeof (float) * KwLstmLayer::hiddenSize);
static_assert (sizeof (decltype (KwLstmLayer::inputVector)) == sizeof (float) * KwLstmLayer::rowCount);

KwLstmLayer::KwLstmLayer() : kernels (&kwlstm::kernels())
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

void KwLstmLayer::setWeights (const Weights& newWeights) noexcept
{
    unpacked = newWeights;
    kwlstm::packWeights (unpacked.data(), packed);
    biasConditioning = std::numeric_limits<float>::quiet_NaN();
}

void KwLstmLayer::forward (const float input[inputSize]) noexcept
{
    kernels->step (begin (input, nullptr, 0.0f));
    finish();
}

kwlstm::StepData KwLstmLayer::begin (const float input[inputSize], const float* denseWeights, float denseBias) noexcept
{
    inputVector[0] = input[0];
    inputVector[1] = input[1];

    // At 48 kHz and below the state fed back is the newest one: the step writes it in place.
    const bool plain = plainRecurrence();
    Vector& c = plain ? cellState : cellHistory[(size_t) delay];
    Vector& h = plain ? hiddenState : hiddenHistory[(size_t) delay];
    return { packed, inputVector.data(), cellState.data(), c.data(), h.data(),
             plain ? inputVector.data() + inputSize : nullptr, plain ? denseWeights : nullptr, denseBias,
             conditionedBias, &biasConditioning };
}

void KwLstmLayer::finish() noexcept
{
    if (plainRecurrence())
        return;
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
}
