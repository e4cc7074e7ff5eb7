/*
 * Feeds the compression parameter to the compressor: prepare applies its current value, and
 * parameterChanged follows later moves through the same thresholdKnobFor mapping.
 */
#include "engine/KwComp_I.h"

void KwComp_I::bind (juce::AudioProcessorValueTreeState& state)
{
    isCompOnRaw = params::raw (state, "isCompOn");
    compCompressionRaw = params::raw (state, "compCompression");
    params::listen (state, this, { "compCompression" });
}

void KwComp_I::prepare (double sampleRate, int blockSize)
{
    unit.prepare (sampleRate, blockSize);
    // The fallback 0.6 gives a knob of 0.7 * 0.6 + 0.1 = 0.52.
    unit.setThreshold (thresholdKnobFor (params::value (compCompressionRaw, 0.6f)));
    unit.setRatio (KwComp<float>::ratioVoicing);
    unit.setAttack (KwComp<float>::attackVoicing);
    unit.setRelease (KwComp<float>::releaseVoicing);
}

void KwComp_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "compCompression")
        unit.setThreshold (thresholdKnobFor (newValue));
}
