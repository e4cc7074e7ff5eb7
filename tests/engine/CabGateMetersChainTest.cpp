// The cabinet, headphone correction, gate, cut filters and meters as the processor's chain runs them.

#include "engine/KwPluginAudioProcessor.h"
#include "support/AudioTestUtils.h"
#include "support/ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

void setParameter (KwPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

using Settings = std::vector<std::pair<const char*, float>>;

std::unique_ptr<KwPluginAudioProcessor> makeProcessor (const Settings& settings, int inputs = 1)
{
    auto p = std::make_unique<KwPluginAudioProcessor>();
    testutil::setParameterDefaults (*p);
    p->setPlayConfigDetails (inputs, 2, rate, blockSize);
    for (const auto& [id, value] : settings)
        setParameter (*p, id, value);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Runs a sine through the processor for a second and returns the output's gain in dB over the last half.
double sineGainDb (KwPluginAudioProcessor& p, double hz, float amplitude)
{
    const int total = (int) rate;
    const auto x = testutil::sine (hz, rate, total, amplitude);
    std::vector<float> y ((size_t) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        buffer.clear();
        buffer.copyFrom (0, 0, x.data() + start, blockSize);
        p.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, y.data() + start);
    }
    return testutil::toDb (testutil::rms (y, total / 2) / testutil::rms (x, total / 2));
}


// 1 kHz gain of the cabinet stage with a response: normalised to an L2 norm of 0.125, times 2.8.
double cabinetGainDbAt1k (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> ir (1, (int) reader->lengthInSamples);
    reader->read (&ir, 0, ir.getNumSamples(), 0, true, false);
    double energy = 0.0;
    std::complex<double> sum;
    for (int n = 0; n < ir.getNumSamples(); ++n)
    {
        const double h = ir.getSample (0, n);
        energy += h * h;
        sum += h * std::polar (1.0, -2.0 * testutil::pi * 1000.0 * n / rate);
    }
    return testutil::toDb (std::abs (sum) * 0.125 / std::sqrt (energy) * 2.8);
}

// The processor names irFolder's "ZVR_AmericanClassic.wav" as its default (installed with the factory content)
// and reads it when it is constructed.
TEST (CabinetInTheChain, UsesTheDefaultFromTheIRFolder)
{
    auto p = makeProcessor ({ { "isCabOn", 1.0f } });
    const auto installed = p->irFolder.getChildFile ("ZVR_AmericanClassic.wav");
    ASSERT_TRUE (installed.existsAsFile());
    EXPECT_EQ (p->cabIR.defaultIRPath, installed.getFullPathName());
    EXPECT_EQ (p->cabIR.currentIRPath, installed.getFullPathName());
    EXPECT_NEAR (sineGainDb (*p, 1000.0, 0.1f), cabinetGainDbAt1k (installed), 0.1);
}

// Gain in dB of the cut filters' second-order sections at a frequency.
double cutGainDb (FilterType type, double cutHz, double probeHz)
{
    KwBiquad f;
    f.w = (float) (2.0 * testutil::pi / rate);
    f.type = type;
    f.frequency = (float) cutHz;
    f.q = 0.707f;
    f.design();
    return testutil::toDb (f.magnitudeAt (probeHz, rate));
}

// Parameters set before preparing reach the units through their raw values. Output below -120 dB counts as silence.
TEST (CabinetInTheChain, SwitchesAndSettingsReachTheUnits)
{
    struct Case
    {
        const char* what;
        Settings settings;
        double hz;
        float amplitude;
        double expectedDb;
    };
    const Case cases[] = {
        { "all off", {}, 1000.0, 0.1f, 0.0 },
        { "gate closed", { { "isGateOn", 1.0f }, { "gateThreshold", -40.0f } }, 1000.0, 0.001f, -120.0 },
        { "gate open", { { "isGateOn", 1.0f }, { "gateThreshold", -40.0f } }, 1000.0, 0.1f, 0.0 },
        { "gate off", { { "gateThreshold", -40.0f } }, 1000.0, 0.001f, 0.0 },
        { "low cut at 150 Hz", { { "isLowCutOn", 1.0f }, { "lowCutFreq", 150.0f } }, 40.0, 0.1f,
          cutGainDb (highPass, 150.0, 40.0) },
        { "low cut switched off", { { "lowCutFreq", 150.0f } }, 40.0, 0.1f, 0.0 },
        { "high cut at 6 kHz", { { "isHighCutOn", 1.0f }, { "highCutFreq", 6000.0f } }, 15000.0, 0.1f,
          cutGainDb (lowPass, 6000.0, 15000.0) },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor (c.settings);
        EXPECT_NEAR (std::max (sineGainDb (*p, c.hz, c.amplitude), -120.0), c.expectedDb, 0.05) << c.what;
    }
}

// The correction runs only in the standalone application; tests never are.
TEST (CabinetInTheChain, HeadphoneCorrectionIsOffWhenNotStandalone)
{
    auto corrected = makeProcessor ({});
    corrected->headphoneCorrection.selectModelByName ("HD280 PRO");
    ASSERT_TRUE (corrected->headphoneCorrection.isEnabled());
    auto plain = makeProcessor ({});
    EXPECT_EQ (sineGainDb (*corrected, 158.0, 0.1f), sineGainDb (*plain, 158.0, 0.1f));
}

// The input pair meters the processed channels after the input gain; the output pair the result after the output
// gain. In mono input mode both input levels show the one processed channel.
TEST (CabinetInTheChain, MetersShowTheProcessedLevels)
{
    for (int mode : { inputMono, inputStereo })
    {
        auto p = makeProcessor ({ { "inputGaindB", 6.0f }, { "outputGaindB", -6.0f } }, 2);
        p->inputMode = mode;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 100; ++b)
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.2f, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.05f, blockSize);
            p->processBlock (buffer, midi);
        }
        const float up = KwPluginAudioProcessor::decibelsToGain (6.0f);
        const float right = mode == inputStereo ? 0.05f : 0.2f;
        EXPECT_NEAR (p->meters.getLevel (KwLevelMeters::inputLeft), 0.2f * up, 1e-4f) << mode;
        EXPECT_NEAR (p->meters.getLevel (KwLevelMeters::inputRight), right * up, 1e-4f) << mode;
        EXPECT_NEAR (p->meters.getLevel (KwLevelMeters::outputLeft), 0.2f, 1e-3f) << mode;
        EXPECT_NEAR (p->meters.getLevel (KwLevelMeters::outputRight), right, 1e-3f) << mode;
    }
}
} // namespace
