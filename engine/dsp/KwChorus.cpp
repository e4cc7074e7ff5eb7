#include "engine/dsp/KwChorus.h"

#include "engine/ConsoleLog.h"

#include <cmath>

template <typename Sample>
KwChorus<Sample>::KwChorus() : KwModulationFx<Sample> (0.8f, 0.3f, 0.3f)
{
    // The filter fields come before prepare, which designs the filter from them.
    inputFilter.type = lowPass;
    inputFilter.frequency = 4500.0f;
    inputFilter.q = 0.707f;
    prepare (48000.0, 0);

    this->setIdentity ("cho", "Chorus", "CHORUS", fxMod,
                       "Lush three-voice chorus with stereo widening \xe2\x80\x94 from subtle thickening to deep, "
                       "shimmering modulation");
    this->applyDefaults();
}

template <typename Sample>
void KwChorus<Sample>::setLevel (float x)
{
    consoleLog (LogLevel::info, "Setting %s Level: %.2f", this->name.c_str(), (double) x);
    this->levelKnob = x;
    dryGain = x < 0.2f ? 1.0f : std::pow (10.0f, -5.0f * x / 20.0f);
    wetGain = 0.9f * x + 0.1f;
    outputGain = x < 0.3f ? 1.0f : std::pow (10.0f, (0.5f - 4.0f * x) / 20.0f);
}

template <typename Sample>
void KwChorus<Sample>::setRate (float x)
{
    if (! std::isfinite (x))
        return;
    consoleLog (LogLevel::info, "Setting %s Rate: %.2f", this->name.c_str(), (double) x);
    this->rateKnob = x;
    const float r = 2.0f * x;
    for (size_t v = 0; v < 3; ++v)
    {
        voiceRate[v] = 0.5f * r * (float) (v + 1);
        lfo[v].setRate (voiceRate[v]);
    }
}

template <typename Sample>
void KwChorus<Sample>::setDepth (float x)
{
    if (! std::isfinite (x))
        return;
    consoleLog (LogLevel::info, "Setting %s Depth: %.2f", this->name.c_str(), (double) x);
    this->depthKnob = x;
    for (size_t v = 0; v < 3; ++v)
    {
        voiceDepth[v] = 0.15f * x;
        lfo[v].depth = 0.15f * x;
    }
}

template <typename Sample>
void KwChorus<Sample>::prepare (double sampleRate, int)
{
    const auto fs = (float) sampleRate;
    for (size_t v = 0; v < 3; ++v)
    {
        lfo[v].prepare (sampleRate);
        voiceDelaySamples[v] = fs * voiceDelayMs[v] * 0.001f;
    }
    // 60 ms leaves room above the longest read: 28 ms times 1.15 at full depth is 32.2 ms.
    line.setMaxDelay (std::max ((int) std::ceil (sampleRate * 0.06) + 1, 1));
    inputFilter.w = (float) (2.0 * 3.14159265358979323846 / sampleRate);
    inputFilter.design();
}

template <typename Sample>
void KwChorus<Sample>::reset()
{
    for (auto& o : lfo)
        o.reset();
    line.clear();
    inputFilter.reset();
}

template <typename Sample>
void KwChorus<Sample>::process (Sample** channels, int numSamples, int numChannels)
{
    if (! this->enabled)
        return;

    Sample* left = channels[0];
    Sample* right = numChannels == 2 ? channels[1] : nullptr;
    const float dry = dryGain, wet = wetGain, out = outputGain;

    // The line's input does not depend on its output, so the low-pass runs over short runs of the mono sum.
    constexpr int run = 64;
    float sum[run];
    for (int start = 0; start < numSamples; start += run)
    {
        const int count = std::min (run, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            const float a = (float) left[start + i];
            // A mono input is added to itself, so the halving leaves its level unchanged.
            sum[i] = (a + (right != nullptr ? (float) right[start + i] : a)) * 0.5f;
        }
        inputFilter.process (sum, count);

        for (int i = 0; i < count; ++i)
        {
            float r[3];
            // Only the last voice passes true, which advances the read index; all three voices
            // thus read from the same position within one sample.
            for (size_t v = 0; v < 3; ++v)
                r[v] = line.read ((lfo[v].nextValue() + 1.0f) * voiceDelaySamples[v], v == 2);
            line.write (sum[i]);

            const auto n = (size_t) (start + i);
            // The dry value is taken from the channel again because the filter has overwritten the
            // sum in place.
            const float a = (float) left[n];
            if (right != nullptr)
            {
                const float b = (float) right[n];
                // The middle voice is equal on both sides, while the first and third swap places;
                // that difference makes the stereo width.
                left[n] = (Sample) (((r[0] + r[1] + crossGain * r[2]) * wet + a * dry) * out);
                right[n] = (Sample) (((r[2] + r[1] + crossGain * r[0]) * wet + b * dry) * out);
            }
            else
                left[n] = (Sample) (((r[0] + r[1] + r[2]) * wet + a * dry) * out);
        }
    }
}

template class KwChorus<float>;
