#include "engine/KwNoiseGate_I.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

struct Gate
{
    KwNoiseGate_I unit;

    Gate (bool on, float thresholdDb)
    {
        unit.prepare (rate, blockSize);
        unit.parameterChanged ("gateThreshold", thresholdDb);
        unit.parameterChanged ("isGateOn", on ? 1.0f : 0.0f);
        unit.reset();
    }

    // The gate gain at the end of each 10 ms block of a sine at `rmsDb` (silence for -inf) over `ms`.
    std::vector<float> run (double rmsDb, int ms)
    {
        std::vector<float> gains;
        const float amplitude = std::isinf (rmsDb) ? 0.0f : (float) (std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0));
        for (int b = 0; b < ms / 10; ++b)
        {
            auto x = testutil::sine (440.0, rate, blockSize, amplitude);
            std::vector<float> ones ((size_t) blockSize, 1.0f);
            float* in[] = { x.data() };
            float* out[] = { ones.data() };
            unit.detect (juce::dsp::AudioBlock<float> (in, 1, (size_t) blockSize));
            juce::dsp::AudioBlock<float> applied (out, 1, (size_t) blockSize);
            unit.applyGain (applied);
            gains.push_back (ones.back());
        }
        return gains;
    }
};

// At -80 dB a -70 dB tone opens the gate within its 100 ms smoothing; silence lets the envelope fall below the
// threshold, then the gain falls to 0 over the next 100 ms.
TEST (NoiseGate, OpensAboveTheThresholdAndClosesAfterSilence)
{
    Gate gate (true, -80.0f);
    const auto opening = gate.run (-70.0, 300);
    EXPECT_LT (opening[0], 0.6f);   // 10 ms in: still fading in from the reset
    EXPECT_GT (opening[14], 0.99f); // 150 ms
    EXPECT_GT (opening.back(), 0.999f);

    const auto closing = gate.run (-std::numeric_limits<double>::infinity(), 400);
    EXPECT_GT (closing[0], 0.99f); // the envelope still holds the level 10 ms after the tone stops
    EXPECT_LT (closing[19], 0.01f); // 200 ms
    EXPECT_LT (closing.back(), 1e-5f);
}

TEST (NoiseGate, ThresholdAndSwitchDecideWhatPasses)
{
    struct Case
    {
        bool on;
        float thresholdDb;
        double inputDb;
        bool open;
    };
    for (const auto& c : { Case { true, -80.0f, -70.0, true }, Case { true, -50.0f, -60.0, false },
                           Case { true, -40.0f, -35.0, true }, Case { true, -40.0f, -45.0, false },
                           Case { false, -40.0f, -90.0, true }, // off: -100 dB
                           Case { false, -80.0f, -std::numeric_limits<double>::infinity(), false } })
    {
        Gate gate (c.on, c.thresholdDb);
        const float gain = gate.run (c.inputDb, 500).back();
        EXPECT_NEAR (gain, c.open ? 1.0f : 0.0f, 1e-3f)
            << "on " << c.on << ", threshold " << c.thresholdDb << ", input " << c.inputDb;
    }
}

// Switching on and off keeps the threshold set while off.
TEST (NoiseGate, TheThresholdSurvivesTheSwitch)
{
    KwNoiseGate_I gate;
    gate.parameterChanged ("gateThreshold", -50.0f);
    gate.parameterChanged ("isGateOn", 0.0f);
    EXPECT_FLOAT_EQ (gate.state().thresholdLinear, 1.0e-5f);
    gate.parameterChanged ("isGateOn", 1.0f);
    EXPECT_FLOAT_EQ (gate.state().thresholdLinear, std::pow (10.0f, -50.0f / 20.0f));
}

// A non-finite sample must not leave the detector stuck: afterwards silence still closes the gate and a tone
// opens it again.
TEST (NoiseGate, KeepsWorkingAfterANonFiniteSample)
{
    for (float bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        Gate gate (true, -60.0f);
        gate.run (-20.0, 200);
        std::vector<float> x ((size_t) blockSize, 0.0f);
        x[10] = bad;
        float* in[] = { x.data() };
        gate.unit.detect (juce::dsp::AudioBlock<float> (in, 1, (size_t) blockSize));
        EXPECT_LT (gate.run (-std::numeric_limits<double>::infinity(), 2000).back(), 1e-3f) << bad;
        EXPECT_GT (gate.run (-20.0, 300).back(), 0.999f) << bad;
    }
}

TEST (NoiseGate, EachChannelIsGatedByItsOwnLevel)
{
    Gate gate (true, -60.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < 50; ++b)
    {
        const auto tone = testutil::sine (440.0, rate, blockSize, 0.1f);
        buffer.copyFrom (0, 0, tone.data(), blockSize);
        buffer.clear (1, 0, blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        gate.unit.detect (block);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);
        gate.unit.applyGain (block);
    }
    EXPECT_NEAR (buffer.getSample (0, blockSize - 1), 1.0f, 1e-4f);
    EXPECT_LT (buffer.getSample (1, blockSize - 1), 1e-4f);
}
} // namespace
