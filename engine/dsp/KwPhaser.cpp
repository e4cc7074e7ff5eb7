#include "engine/dsp/KwPhaser.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>

template <typename Sample>
KwPhaser<Sample>::KwPhaser() : KwModulationFx<Sample> (0.8f, 0.5f, 0.5f)
{
    prepare (48000.0, 0);

    this->setIdentity ("phs", "Phaser", "PHASER", fxMod,
                       "Classic six-stage phaser \xe2\x80\x94 from slow gentle sweeps to deep, resonant jet-plane "
                       "swooshes");
    this->applyDefaults();
}

template <typename Sample>
void KwPhaser<Sample>::setLevel (float x)
{
    consoleLog (LogLevel::info, "Setting %s Level: %.2f", this->name.c_str(), (double) x);
    this->levelKnob = x;
    wetGain = x;
    outputGain = x < 0.5f ? 1.0f : std::pow (10.0f, -4.0f * (x - 0.5f) / 20.0f);
}

template <typename Sample>
void KwPhaser<Sample>::setDepth (float x)
{
    if (! std::isfinite (x))
        return;
    consoleLog (LogLevel::info, "Setting %s Depth: %.2f", this->name.c_str(), (double) x);
    this->depthKnob = x;
    sweepHz = 1400.0f * x;
    lfo.depth = 1400.0f * x;
}

template <typename Sample>
void KwPhaser<Sample>::setRate (float x)
{
    if (! std::isfinite (x))
        return;
    consoleLog (LogLevel::info, "Setting %s Rate: %.2f", this->name.c_str(), (double) x);
    this->rateKnob = x;
    rateHz = 1.94f * x + 0.06f;
    lfo.setRate (rateHz);
}

template <typename Sample>
void KwPhaser<Sample>::prepare (double sampleRate, int)
{
    piOverRate = (float) (3.14159265358979323846 / sampleRate);
    maxCentreHz = (float) (0.49 * sampleRate);
    lfo.prepare (sampleRate);
}

template <typename Sample>
void KwPhaser<Sample>::reset()
{
    lfo.reset();
    state = {};
    coefficientSet = {};
}

template <typename Sample>
float KwPhaser<Sample>::runStages (Stages& s, float x, float k) noexcept
{
    float u = x;
    for (int j = 0; j < stages; ++j)
    {
        const float y = k * (u + s.output[(size_t) j]) - s.input[(size_t) j];
        s.input[(size_t) j] = u;
        s.output[(size_t) j] = y;
        u = y;
    }
    return u;
}

template <typename Sample>
void KwPhaser<Sample>::process (Sample** channels, int numSamples, int numChannels)
{
    if (! this->enabled)
        return;

    const float wet = wetGain, out = outputGain;
    const auto coefficientAt = [this] (float hz) {
        const float t = std::tan (std::clamp (hz, 1.0f, maxCentreHz) * piOverRate);
        return (1.0f - t) / (1.0f + t);
    };

    const int used = numChannels == 2 ? 2 : 1;
    const float centres[2] = { leftCentreHz, rightCentreHz };
    for (int start = 0; start < numSamples; start += controlInterval)
    {
        const int length = std::min (controlInterval, numSamples - start);
        // The LFO runs per sample; the coefficient takes its value at the segment's last sample.
        float m = 0.0f;
        for (int i = 0; i < length; ++i)
            m = lfo.nextValue(); // the LFO's depth is the sweep in Hz
        for (int c = 0; c < used; ++c)
        {
            const float target = coefficientAt (m + centres[c]);
            const float from = coefficientSet[(size_t) c] ? coefficient[(size_t) c] : target;
            const float step = (target - from) / (float) length;
            Sample* x = channels[c] + start;
            auto& s = state[(size_t) c];
            for (int i = 0; i < length; ++i)
            {
                const float k = i + 1 < length ? from + step * (float) (i + 1) : target;
                const float dry = (float) x[i];
                x[i] = (Sample) ((runStages (s, dry, k) * wet + dry) * out);
            }
            coefficient[(size_t) c] = target;
        }
        // A channel not run starts from its exact coefficient when it runs again.
        coefficientSet = { true, used == 2 };
    }
}

template class KwPhaser<float>;
