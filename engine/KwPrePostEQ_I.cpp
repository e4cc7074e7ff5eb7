#include "engine/KwPrePostEQ_I.h"

namespace
{
void designPair (std::array<KwBiquad, 2>& pair, FilterType type, float frequency)
{
    for (auto& f : pair)
    {
        f.type = type;
        f.frequency = frequency;
        f.gainDb = 0.0f;
        f.q = 0.707f;
        f.design();
    }
}

void processPair (std::array<KwBiquad, 2>& pair, juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = (int) block.getNumSamples();
    if (block.getNumChannels() >= 2)
        KwBiquad::processPair (pair[0], pair[1], block.getChannelPointer (0), block.getChannelPointer (1), n);
    else if (block.getNumChannels() == 1)
        pair[0].process (block.getChannelPointer (0), n);
}
} // namespace

void KwPrePostEQ_I::bind (juce::AudioProcessorValueTreeState& state)
{
    isLowCutOnRaw = params::raw (state, "isLowCutOn");
    isHighCutOnRaw = params::raw (state, "isHighCutOn");
    lowCutFreqRaw = params::raw (state, "lowCutFreq");
    highCutFreqRaw = params::raw (state, "highCutFreq");
    params::listen (state, this, { "lowCutFreq", "highCutFreq" });
}

void KwPrePostEQ_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "lowCutFreq")
        designPair (highPass, FilterType::highPass, newValue);
    else if (parameterID == "highCutFreq")
        designPair (lowPass, FilterType::lowPass, newValue);
}

void KwPrePostEQ_I::prepare (double sampleRate)
{
    // Set in all four sections before the designs below, because designPair leaves it alone. At
    // 48000 Hz it is about 0.000131.
    const auto w = (float) (2.0 * juce::MathConstants<double>::pi / sampleRate);
    for (auto* pair : { &highPass, &lowPass })
        for (auto& f : *pair)
            f.w = w;
    // The fallbacks equal the table's defaults and apply while nothing is bound.
    designPair (highPass, FilterType::highPass, params::value (lowCutFreqRaw, 60.0f));
    designPair (lowPass, FilterType::lowPass, params::value (highCutFreqRaw, 16000.0f));
}

void KwPrePostEQ_I::reset() noexcept
{
    for (auto* pair : { &highPass, &lowPass })
        for (auto& f : *pair)
            f.reset();
}

void KwPrePostEQ_I::processLowCut (juce::dsp::AudioBlock<float>& block) noexcept
{
    processPair (highPass, block);
}

void KwPrePostEQ_I::processHighCut (juce::dsp::AudioBlock<float>& block) noexcept
{
    processPair (lowPass, block);
}
