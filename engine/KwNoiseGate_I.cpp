/*
 * Follows the level of each channel and turns it into one gain per sample, to be applied later in
 * the chain. detect fills gainBuffers and applyGain reads them, so the two must run in that order
 * on blocks of the same length. Levels and gains carry over from block to block until reset clears
 * them. Parameter changes touch only the switch and the threshold, which detect reads once per
 * block.
 */
#include "engine/KwNoiseGate_I.h"

#include <cmath>

namespace
{
// The threshold of a switched-off gate.
constexpr float offThresholdDb = -100.0f;

// Squares are capped far above any audio level (+120 dBFS), so that an infinite or NaN sample cannot leave the
// detector's state non-finite, which would hold the gate open or shut until the next reset.
constexpr float maxSquare = 1.0e12f;

// The base is negative, so the result lies between 0 and 1, and a longer time brings it nearer to
// 1. At 48 kHz the base is about -0.131, which gives 0.9974 for 50 ms and 0.9987 for 100 ms. A
// time near zero returns 0, so the follower jumps straight to its input and the division is
// avoided.
float coefficientFor (float base, float ms) noexcept
{
    return ms > 0.001f ? std::exp (base / ms) : 0.0f;
}
} // namespace

// Until prepare sizes the gain buffers, detect has no room to record anything and applyGain falls
// back to the initial gain of 1.
KwNoiseGate_I::KwNoiseGate_I()
{
    updateCoefficients();
    setThreshold (true, -80.0f);
}

void KwNoiseGate_I::bind (juce::AudioProcessorValueTreeState& state)
{
    isGateOnRaw = params::raw (state, "isGateOn");
    gateThresholdRaw = params::raw (state, "gateThreshold");
    params::listen (state, this, { "isGateOn", "gateThreshold" });
}

// The given dB value is kept even while the gate is off, so switching it on again restores the
// threshold. For example, -80 dB becomes 0.0001, and off becomes 0.00001.
void KwNoiseGate_I::setThreshold (bool on, float dB) noexcept
{
    gate.on = on;
    gate.thresholdDb = dB;
    gate.thresholdLinear = std::pow (10.0f, (on ? dB : offThresholdDb) / 20.0f);
}

void KwNoiseGate_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isGateOn")
        setThreshold (newValue != 0.0f, gate.thresholdDb);
    else if (parameterID == "gateThreshold")
        setThreshold (gate.on, newValue);
}

// Levels and gains are not cleared here; that is left to reset.
void KwNoiseGate_I::prepare (double sampleRate, int blockSize)
{
    // Must be set before updateCoefficients, which derives all four coefficients from it.
    gate.coefficientBase = (float) (-2.0 * juce::MathConstants<double>::pi / (sampleRate * 0.001));
    for (auto& b : gainBuffers)
        b.assign ((size_t) juce::jmax (1, 2 * blockSize), 0.0f);
    updateCoefficients();
    setThreshold (params::value (isGateOnRaw, gate.on ? 1.0f : 0.0f) != 0.0f,
                  params::value (gateThresholdRaw, gate.thresholdDb));
}

void KwNoiseGate_I::updateCoefficients() noexcept
{
    gate.meanSquareCoefficient = coefficientFor (gate.coefficientBase, 50.0f);
    gate.gainCoefficient = coefficientFor (gate.coefficientBase, 100.0f);
    gate.attackCoefficient = coefficientFor (gate.coefficientBase, gate.attackMs);
    gate.releaseCoefficient = coefficientFor (gate.coefficientBase, gate.releaseMs);
}

void KwNoiseGate_I::reset() noexcept
{
    gate.meanSquare.fill (0.0f);
    gate.envelope.fill (0.0f);
    gate.gain.fill (0.0);
    // With the recorded gains cleared as well, applyGain gives silence until detect has run again.
    for (auto& b : gainBuffers)
        std::fill (b.begin(), b.end(), 0.0f);
}

void KwNoiseGate_I::detect (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const float threshold = gate.thresholdLinear;
    const auto channels = juce::jmin ((size_t) 2, block.getNumChannels());
    for (size_t c = 0; c < channels; ++c)
    {
        const float* x = block.getChannelPointer (c);
        float* out = gainBuffers[c].data();
        const int n = juce::jmin ((int) block.getNumSamples(), (int) gainBuffers[c].size());
        // The state is worked on in local copies and written back after the loop, so the next
        // block continues from the last sample.
        float ms = gate.meanSquare[c], env = gate.envelope[c];
        double g = gate.gain[c];
        const double gainCoefficient = gate.gainCoefficient;
        for (int i = 0; i < n; ++i)
        {
            const float square = x[i] * x[i];
            const float sq = square < maxSquare ? square : maxSquare; // NaN fails the test and is capped too
            ms = sq + (ms - sq) * gate.meanSquareCoefficient;
            const float r = std::sqrt (std::fabs (ms));
            env = r + (env < r ? gate.attackCoefficient : gate.releaseCoefficient) * (env - r);
            // The comparison is strict, and each channel decides for itself; the two are not
            // linked.
            const double target = env > threshold ? 1.0 : 0.0;
            // Over 100 ms the distance to the target shrinks to exp(-2 pi), about 0.2 percent, so
            // the gate opens and closes without a step.
            g = target + (g - target) * gainCoefficient;
            out[i] = (float) g;
        }
        gate.meanSquare[c] = ms;
        gate.envelope[c] = env;
        gate.gain[c] = g;
    }
}

void KwNoiseGate_I::applyGain (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = juce::jmin ((size_t) 2, block.getNumChannels());
    const int n = (int) block.getNumSamples();
    for (size_t c = 0; c < channels; ++c)
    {
        float* x = block.getChannelPointer (c);
        // The processor never hands over more than its prepared block size; should a longer block come, the samples
        // past the recorded gains take the gate's last gain.
        const int recorded = juce::jmin (n, (int) gainBuffers[c].size());
        juce::FloatVectorOperations::multiply (x, gainBuffers[c].data(), recorded);
        if (recorded < n)
            juce::FloatVectorOperations::multiply (x + recorded, (float) gate.gain[c], n - recorded);
    }
}
