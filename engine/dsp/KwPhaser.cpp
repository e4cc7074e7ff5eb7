/*
 * Sweeps a chain of first-order all-passes with one LFO and mixes the result with the dry signal,
 * in place. The setters store plain gains and LFO settings that process picks up, while prepare
 * derives the rate-dependent constants the coefficient formula needs. Filter memory is kept per
 * channel, but both channels follow the same LFO value around different centres.
 */
#include "engine/dsp/KwPhaser.h"

#include "engine/ConsoleLog.h"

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
    consoleLog (0, "Setting %s Level: %.2f", this->name.c_str(), (double) x);
    this->levelKnob = x;
    wetGain = x;
    // The trim makes up for the louder sum: x = 0.75 gives -1 dB (about 0.891), x = 1 gives -2 dB
    // (about 0.794).
    outputGain = x < 0.5f ? 1.0f : std::pow (10.0f, -4.0f * (x - 0.5f) / 20.0f);
}

template <typename Sample>
void KwPhaser<Sample>::setDepth (float x)
{
    if (! std::isfinite (x))
        return;
    consoleLog (0, "Setting %s Depth: %.2f", this->name.c_str(), (double) x);
    this->depthKnob = x;
    // At x = 1 the left centre runs from 200 to 3000 Hz and the right from 400 to 3200 Hz.
    sweepHz = 1400.0f * x;
    lfo.depth = 1400.0f * x;
}

template <typename Sample>
void KwPhaser<Sample>::setRate (float x)
{
    if (! std::isfinite (x))
        return;
    consoleLog (0, "Setting %s Rate: %.2f", this->name.c_str(), (double) x);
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
}

template <typename Sample>
float KwPhaser<Sample>::runStages (Stages& s, float x, float coefficient) noexcept
{
    float u = x;
    for (int k = 0; k < stages; ++k)
    {
        // Needs the stage's previous input and output, so both are stored only after y is
        // computed. At the centre each stage turns the phase by 90 degrees; six make 540, so the
        // sum with the dry signal has a notch there.
        const float y = coefficient * (u + s.output[(size_t) k]) - s.input[(size_t) k];
        s.input[(size_t) k] = u;
        s.output[(size_t) k] = y;
        u = y;
    }
    return u;
}

template <typename Sample>
void KwPhaser<Sample>::process (Sample** channels, int numSamples, int numChannels)
{
    // While disabled the audio stays untouched, and the LFO and filter memory stand still.
    if (! this->enabled)
        return;

    const float wet = wetGain, out = outputGain;
    const auto coefficientAt = [this] (float hz) {
        // The upper limit keeps tan below its pole at fs/2 and the lower one keeps t above 0, so
        // the coefficient's magnitude stays under 1.
        const float t = std::tan (std::clamp (hz, 1.0f, maxCentreHz) * piOverRate);
        return (1.0f - t) / (1.0f + t);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        // Advanced once per frame, not per channel, or stereo would sweep at twice the rate.
        const float m = lfo.nextValue(); // the LFO's depth is the sweep in Hz
        const float xl = (float) channels[0][i];
        channels[0][i] = (Sample) ((runStages (state[0], xl, coefficientAt (m + leftCentreHz)) * wet + xl) * out);
        if (numChannels == 2)
        {
            const float xr = (float) channels[1][i];
            channels[1][i] = (Sample) ((runStages (state[1], xr, coefficientAt (m + rightCentreHz)) * wet + xr) * out);
        }
    }
}

template class KwPhaser<float>;
