#include "engine/dsp/KwPhaser.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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
        std::array<float, 2> from {}, step {};
        for (int c = 0; c < used; ++c)
        {
            const float target = coefficientAt (m + centres[c]);
            from[(size_t) c] = coefficientSet[(size_t) c] ? coefficient[(size_t) c] : target;
            step[(size_t) c] = (target - from[(size_t) c]) / (float) length;
            coefficient[(size_t) c] = target;
        }
        // Both channels in one loop: their stage chains are independent, so each fills the other's waits. The
        // states live in locals for the segment: written through the channels' pointers they would be stored and
        // read back every sample, in the middle of the chains.
        const auto run = [&] (auto channelCount) {
            constexpr size_t count = decltype (channelCount)::value;
            std::array<Stages, count> s;
            for (size_t c = 0; c < count; ++c)
                s[c] = state[c];
            for (int i = 0; i < length; ++i)
                for (size_t c = 0; c < count; ++c)
                {
                    const float k = i + 1 < length ? from[c] + step[c] * (float) (i + 1) : coefficient[c];
                    Sample* x = channels[c] + start;
                    const float dry = (float) x[i];
                    x[i] = (Sample) ((runStages (s[c], dry, k) * wet + dry) * out);
                }
            for (size_t c = 0; c < count; ++c)
                state[c] = s[c];
        };
        if (used == 2)
            run (std::integral_constant<int, 2> {});
        else
            run (std::integral_constant<int, 1> {});
        // A channel not run starts from its exact coefficient when it runs again.
        coefficientSet = { true, used == 2 };
    }
}

template class KwPhaser<float>;
