#include "engine/dsp/KwLimiter.h"

#include "engine/ConsoleLog.h"

#include <cmath>

template <typename Sample>
KwLimiter<Sample>::KwLimiter()
{
    updateCoefficients();
    this->setIdentity ("lim", "Limiter", "LIM", fxComp,
                       "Peak limiter: holds the signal below the threshold, with fixed attack and release");
    this->controls.emplace_back ("th", "Threshold", -30.0f, 0.0f, -0.2f, &thresholdDb, "dB");
    this->applyDefaults();
}

template <typename Sample>
void KwLimiter<Sample>::updateCoefficients()
{
    // The hold is 25 ms, 1200 samples at 48 kHz; a 30 ms time there gives 0.01^(1/1440), about
    // 0.9968.
    holdSamples = (int) (samplesPerMs * 25.0f);
    for (size_t i = 0; i < timeMs.size(); ++i)
        coefficient[i] = timeMs[i] > 0.0f ? std::pow (0.01f, 1.0f / (timeMs[i] * samplesPerMs)) : 0.0f;
}

template <typename Sample>
void KwLimiter<Sample>::setThreshold (float dB)
{
    consoleLog (LogLevel::info, "Setting %s Threshold: %.2f", this->name.c_str(), (double) dB);
    thresholdDb = dB;
    thresholdLinear = std::pow (10.0f, dB / 20.0f);
}

template <typename Sample>
void KwLimiter<Sample>::prepare (double sampleRate, int)
{
    samplesPerMs = (float) (sampleRate * 0.001);
    updateCoefficients();
}

template <typename Sample>
void KwLimiter<Sample>::reset()
{
    slowGain = fastGain = 1.0f;
    peakEnvelope = 0.0f;
    holdCounter = 0;
}

template <typename Sample>
void KwLimiter<Sample>::applySetting (const std::string& controlId, const FxJson& value)
{
    // Handled here and not by the base class, so that the linear threshold is updated too.
    if (controlId == "th")
        setThreshold (value.get<float>());
    else
        KwAudioFx<Sample>::applySetting (controlId, value);
}

template <typename Sample>
void KwLimiter<Sample>::process (Sample** channels, int numSamples, int numChannels)
{
    if (! this->enabled)
        return;

    const int measured = std::min (numChannels, 2);
    // Read once, so a threshold changed during a block takes effect in the next one.
    const float threshold = thresholdLinear;
    for (int i = 0; i < numSamples; ++i)
    {
        float d = 0.0f;
        for (int c = 0; c < measured; ++c)
            d = std::max (d, std::fabs ((float) channels[c][i]));

        // A higher peak restarts the hold; the envelope decays only after the counter has reached
        // 0.
        if (d > peakEnvelope)
        {
            peakEnvelope = d;
            holdCounter = holdSamples;
        }
        else if (holdCounter > 0)
            --holdCounter;
        else
            peakEnvelope = (peakEnvelope - d) * coefficient[1] + d;

        const float target = peakEnvelope > threshold ? threshold / peakEnvelope : 1.0f;
        slowGain = (slowGain - target) * (slowGain > target ? coefficient[2] : coefficient[3]) + target;
        // With threshold 0.5 and a sudden peak of 1 at 48 kHz, slowGain falls from 1 to about
        // 0.99984 and f is about 0.50008; fastGain drops to f at once, so the product is 0.5.
        const float f = std::min (1.0f, target / slowGain);
        fastGain = (fastGain - f) * (fastGain > f ? coefficient[0] : coefficient[1]) + f;

        const float gain = fastGain * slowGain;
        for (int c = 0; c < measured; ++c)
            channels[c][i] = (Sample) (channels[c][i] * gain);
    }
}

// Supplies the float members that the header's extern template declaration expects to find at link
// time.
template class KwLimiter<float>;
