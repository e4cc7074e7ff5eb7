#pragma once

// The error-to-signal ratio of an embedded amplifier model against a reference output, shared by the
// veska_esr_check tool and the model tests: the held-out material's sets, level bands and knob values, how a model
// is run on it (as the amplifier loads it, conditioning settled at the knob value, from rest) and the measure
//   ESR = sum (E e)^2 / sum (E r)^2,  E = 1 - 0.85 z^-1,  e = output - reference, after a warm-up that is skipped.

#include "engine/dsp/KwAmp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace ampesr
{
constexpr int warmUp = 4800;
constexpr double preEmphasis = 0.85;
constexpr std::array<const char*, 3> sets { "loop", "modal", "subtractive" };
constexpr std::array<const char*, 4> bands { "quiet", "normal", "hot", "boosted" };
constexpr std::array<float, 3> gains { 0.0f, 0.5f, 1.0f };
constexpr std::array<const char*, 3> gainNames { "0", "0.5", "1" };
constexpr std::array<double, 2> targets { 0.02, 0.03 }; // channel 1, channel 2

inline double esr (const std::vector<float>& output, const std::vector<float>& reference, size_t skip = warmUp)
{
    double error = 0.0, signal = 0.0;
    for (size_t i = skip + 1; i < reference.size() && i < output.size(); ++i)
    {
        const double e = ((double) output[i] - reference[i]) - preEmphasis * ((double) output[i - 1] - reference[i - 1]);
        const double r = (double) reference[i] - preEmphasis * reference[i - 1];
        error += e * e;
        signal += r * r;
    }
    return signal > 0.0 ? error / signal : -1.0;
}

// Channel 1 or 2's model on `input` at 48 kHz, in blocks, conditioning settled at `gain`: the embedded model, or
// the model text `modelText` when it is not empty. Empty when the model does not load.
inline std::vector<float> runModel (int channel, float gain, std::vector<float> input, const std::string& modelText = {},
                                    int blockSize = 512)
{
    KwAmp amp;
    auto& model = *amp.models[(size_t) channel - 1];
    if (! modelText.empty())
        model.loadFromJson (modelText.data(), modelText.size());
    if (! model.isLoaded())
        return {};
    model.prepare (48000.0);
    amp.setConditioningGain (gain, channel);
    model.reset (true);
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        float* channels[1] = { input.data() + start };
        model.process (channels, (int) std::min<size_t> ((size_t) blockSize, input.size() - start), 1);
    }
    return input;
}

inline bool readFile (const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        return false;
    bytes.resize ((size_t) in.tellg());
    in.seekg (0);
    return (bool) in.read (bytes.data(), (std::streamsize) bytes.size());
}

// Raw little-endian float32.
inline bool readFloats (const std::string& path, std::vector<float>& out)
{
    std::vector<char> bytes;
    if (! readFile (path, bytes) || bytes.empty() || bytes.size() % 4 != 0)
        return false;
    out.resize (bytes.size() / 4);
    std::memcpy (out.data(), bytes.data(), bytes.size());
    return true;
}

inline float halfToFloat (uint16_t h)
{
    const uint32_t sign = (uint32_t) (h & 0x8000u) << 16;
    const int exponent = (h >> 10) & 0x1f;
    const uint32_t mantissa = h & 0x3ffu;
    float magnitude;
    if (exponent == 0)
        magnitude = (float) mantissa * (1.0f / 16777216.0f); // subnormal: mantissa x 2^-24
    else if (exponent == 31)
        magnitude = mantissa != 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
    {
        const uint32_t bits = ((uint32_t) (exponent - 15 + 127) << 23) | (mantissa << 13);
        std::memcpy (&magnitude, &bits, sizeof (magnitude));
    }
    uint32_t bits;
    std::memcpy (&bits, &magnitude, sizeof (bits));
    bits |= sign;
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

// Raw little-endian half-precision floats.
inline bool readHalfs (const std::string& path, std::vector<float>& out)
{
    std::vector<char> bytes;
    if (! readFile (path, bytes) || bytes.empty() || bytes.size() % 2 != 0)
        return false;
    out.resize (bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = halfToFloat ((uint16_t) ((uint8_t) bytes[2 * i] | ((uint16_t) (uint8_t) bytes[2 * i + 1] << 8)));
    return true;
}
} // namespace ampesr
