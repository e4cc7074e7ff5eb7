#include "engine/dsp/KwAmpModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
// Compares unequal even to itself, so an empty slot has to be detected with std::isnan, not with
// ==.
constexpr float noTarget = std::numeric_limits<float>::quiet_NaN();
constexpr int hidden = KwLstmLayer::hiddenSize;

using json = nlohmann::json;

// A tensor read from the text: rows x columns floats, row-major; columns 0 for a one-dimensional tensor.
struct Tensor
{
    int rows = 0, columns = 0;
    std::vector<float> values;
    // A column count of 0 is indexed as 1, so at (r) on a bias reads values[r]; with 20 columns,
    // at (2, 3) reads values[43].
    float at (int r, int c = 0) const { return values[(size_t) (r * std::max (columns, 1) + c)]; }
};

// Integers are accepted as well as decimals. A number too large for a float turns infinite and is
// refused; `out` has been written by then, so use it only after a true result.
bool readNumber (const json& v, float& out)
{
    if (! v.is_number())
        return false;
    out = v.get<float>();
    return std::isfinite (out);
}

// Reads the tensor at `pointer` and checks its shape exactly; never indexes past what the text holds.
bool readTensor (const json& root, const char* pointer, int rows, int columns, Tensor& t, std::string& error)
{
    const json::json_pointer p (pointer);
    // Checked first because at() throws for a path that does not exist, and the plain message
    // names the tensor.
    if (! root.contains (p))
    {
        error = std::string ("missing ") + pointer;
        return false;
    }
    const json& v = root.at (p);
    const auto shapeError = [&] (const std::string& what) {
        error = std::string (pointer) + ": " + what;
        return false;
    };
    // The exact size test is what makes the unchecked v[r] below valid; the row test does the same
    // for row[c].
    if (! v.is_array() || v.size() != (size_t) rows)
        return shapeError ("expected an array of " + std::to_string (rows) + " entries");

    t.rows = rows;
    t.columns = columns;
    t.values.assign ((size_t) (rows * std::max (columns, 1)), 0.0f);
    for (int r = 0; r < rows; ++r)
    {
        const json& row = v[(size_t) r];
        if (columns == 0)
        {
            if (! readNumber (row, t.values[(size_t) r]))
                return shapeError ("entry " + std::to_string (r) + " is not a finite number");
            continue;
        }
        if (! row.is_array() || row.size() != (size_t) columns)
            return shapeError ("row " + std::to_string (r) + " is not an array of " + std::to_string (columns)
                               + " numbers");
        for (int c = 0; c < columns; ++c)
            if (! readNumber (row[(size_t) c], t.values[(size_t) (r * columns + c)]))
                return shapeError ("row " + std::to_string (r) + " entry " + std::to_string (c)
                                   + " is not a finite number");
    }
    return true;
}

// PyTorch's gate blocks are (input, forget, candidate, output); the layer's are (forget, input, output,
// candidate). Source row of PyTorch's tensors for each destination gate column.
int sourceGate (int column)
{
    // With 20 units, destination column 45 is unit 5 of block 2 (output); PyTorch keeps that gate
    // in block 3, so the result is 3 * 20 + 5 = 65.
    static constexpr int blockSource[4] = { 1, 0, 3, 2 };
    return blockSource[column / hidden] * hidden + column % hidden;
}
} // namespace

KwAmpModel::KwAmpModel()
    : negativeGain (std::pow (10.0f, 0.035f)),
      outputGain (std::pow (10.0f, -0.0175f)),
      pendingTarget (noTarget)
{
    for (auto& c : clippers)
    {
        c.setIdealities (1.97, 1.94);
        c.reset();
    }
    // Designed for 48 kHz here so that the filters hold real coefficients before the first
    // prepare.
    for (auto& f : highPass)
    {
        // The global qualifier is needed: inside the class, the plain name means the member array.
        f.type = ::highPass;
        f.frequency = 20.0f;
        f.q = 0.707f;
        f.gainDb = 0.0f;
        f.w = (float) (twoPi / 48000.0);
        f.design();
    }
}

bool KwAmpModel::loadFromJson (const char* text)
{
    // strlen must not be given null; a null text goes on with length 0 and is reported by the
    // other overload.
    return loadFromJson (text, text != nullptr ? std::strlen (text) : 0);
}

bool KwAmpModel::loadFromJson (const char* text, std::size_t size)
{
    if (text == nullptr)
    {
        loadError = "no model text";
        return false;
    }

    json root;
    try
    {
        root = json::parse (text, text + size);
    }
    catch (const json::exception& e)
    {
        loadError = e.what();
        return false;
    }

    Tensor inputWeights, recurrentWeights, inputBias, recurrentBias, denseWeights, denseBias;
    std::string error;
    try
    {
        if (! (readTensor (root, "/state_dict/rec.weight_ih_l0", KwLstmLayer::gateCount, KwLstmLayer::inputSize,
                           inputWeights, error)
               && readTensor (root, "/state_dict/rec.weight_hh_l0", KwLstmLayer::gateCount, hidden,
                              recurrentWeights, error)
               && readTensor (root, "/state_dict/rec.bias_ih_l0", KwLstmLayer::gateCount, 0, inputBias, error)
               && readTensor (root, "/state_dict/rec.bias_hh_l0", KwLstmLayer::gateCount, 0, recurrentBias, error)
               && readTensor (root, "/state_dict/lin.weight", 1, hidden, denseWeights, error)
               && readTensor (root, "/state_dict/lin.bias", 1, 0, denseBias, error)))
        {
            loadError = error;
            return false;
        }
    }
    catch (const json::exception& e) // a pointer that walks through a value of another kind
    {
        loadError = e.what();
        return false;
    }

    // Transposed to input-major columns, gates reordered, the two biases summed into the last column.
    KwLstmLayer::Weights w;
    for (int g = 0; g < KwLstmLayer::gateCount; ++g)
    {
        const int s = sourceGate (g);
        for (int i = 0; i < KwLstmLayer::inputSize; ++i)
            w (g, i) = inputWeights.at (s, i);
        for (int j = 0; j < hidden; ++j)
            w (g, KwLstmLayer::inputSize + j) = recurrentWeights.at (s, j);
        w (g, KwLstmLayer::rowCount - 1) = inputBias.at (s) + recurrentBias.at (s);
    }

    for (auto& n : networks)
    {
        n.lstm.setWeights (w);
        for (int j = 0; j < hidden; ++j)
            n.dense.weights[j] = denseWeights.at (0, j);
        n.dense.bias = denseBias.at (0);
        n.reset();
    }
    loadError.clear();
    loaded = true;
    return true;
}

void KwAmpModel::prepare (double sampleRate)
{
    // Taken before the loop on purpose: start() counts with the old samplesPerMs, and the loop
    // then replaces that count with one for the new rate. At 96 kHz it is 96 * 150 = 14400
    // samples.
    takePendingTarget();
    for (auto& r : ramps)
    {
        r.samplesPerMs = (float) (sampleRate * 0.001);
        r.remaining = (int) (r.samplesPerMs * 150.0f);
    }

    for (auto& f : highPass)
    {
        f.w = (float) (twoPi / sampleRate);
        f.design();
    }

    // r = rate / 48000 in single precision; delay = ceil (r) - ceil (frac) = floor (r).
    const float ratio = sampleRate <= 48000.0 ? 1.0f : (float) sampleRate / 48000.0f;
    // At 88.2 kHz the ratio is 1.8375, giving delay 2 - 1 = 1 and weights 0.1625 and 0.8375. At 96
    // kHz it is 2, giving delay 2 and weights 1 and 0. Rates up to 48 kHz give delay 1 and weights
    // 1 and 0.
    const float frac = ratio - std::floor (ratio);
    const int delay = (int) std::ceil (ratio) - (int) std::ceil (frac);
    for (auto& n : networks)
        n.lstm.setRateCorrection (delay, 1.0f - frac, frac);

    for (auto& c : clippers)
        c.setSampleRate (sampleRate);
}

void KwAmpModel::shape (float* x, int numSamples, int channel) noexcept
{
    auto& clipper = clippers[(size_t) channel];
    for (int i = 0; i < numSamples; ++i)
    {
        // The factor is about 1.084, so -0.5 enters the clipper as -0.542 while +0.5 enters
        // unchanged.
        const float v = x[i] < 0.0f ? x[i] * negativeGain : x[i];
        const float y = (float) clipper.processShaper (v);
        x[i] = std::clamp (y * outputGain, -1.0f, 1.0f);
    }
}

void KwAmpModel::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    takePendingTarget();
    const int used = std::min (numChannels, 2);
    for (int c = 0; c < used; ++c)
        shape (channels[c], numSamples, c);

    if (used == 2)
    {
        // Both channels' networks in one kernel call.
        float* left = channels[0];
        float* right = channels[1];
        for (int i = 0; i < numSamples; ++i)
            KwLstmNetwork::stepPair (networks[0], networks[1], left[i], right[i], ramps[0].next(), ramps[1].next());
    }
    else if (used == 1)
    {
        float* x = channels[0];
        for (int i = 0; i < numSamples; ++i)
            x[i] = networks[0].step (x[i], ramps[0].next());
    }

    if (used == 2)
        KwBiquad::processPair (highPass[0], highPass[1], channels[0], channels[1], numSamples);
    else if (used == 1)
        highPass[0].process (channels[0], numSamples);
}

void KwAmpModel::snapConditioning() noexcept
{
    takePendingTarget();
    for (auto& r : ramps)
        r.current = r.target;
}

void KwAmpModel::clearSignalState() noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        highPass[c].reset();
        networks[c].reset();
        clippers[c].reset();
    }
}

void KwAmpModel::reset (bool clearNetworkState) noexcept
{
    snapConditioning();
    if (clearNetworkState)
        clearSignalState();
    else
        for (auto& c : clippers)
            c.reset();
}

void KwAmpModel::setConditioningTarget (float value) noexcept
{
    // The slot holds one value, so of several targets set between two blocks only the last takes
    // effect.
    if (conditioningCount >= 1)
        pendingTarget = value;
}

void KwAmpModel::takePendingTarget() noexcept
{
    // Reading and emptying in one exchange means a target stored at the same moment is either
    // taken now or left for the next call, not lost between a read and a clear.
    const float value = pendingTarget.exchange (noTarget);
    if (std::isnan (value))
        return;
    for (auto& r : ramps)
        r.start (value);
}
