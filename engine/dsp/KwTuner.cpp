#include "engine/dsp/KwTuner.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float cutOffHz = 3000.0f;
constexpr float transitionWidth = 0.03f;
constexpr float passbandDb = -0.05f;
constexpr float stopbandDb = -150.0f;
constexpr double silenceDb = -60.0;
} // namespace

KwTuner::KwTuner()
{
    fftWork.assign ((size_t) (2 * fftSize), 0.0f);
}

KwTuner::~KwTuner()
{
    if (boundState != nullptr)
        for (auto* id : { "isTunerMuted", "tunerPitch", "fxVisible" })
            boundState->removeParameterListener (id, this);
}

void KwTuner::bind (juce::AudioProcessorValueTreeState& state)
{
    boundState = &state;
    isTunerMuted = params::raw (state, "isTunerMuted");
    tunerPitch = params::raw (state, "tunerPitch");
    fxVisible = params::raw (state, "fxVisible");
    params::listen (state, this, { "isTunerMuted", "tunerPitch", "fxVisible" });
}

void KwTuner::prepare (double sampleRate, int blockSize)
{
    analysisRate = sampleRate;
    filterRate = sampleRate;

    // The design's pass-band edge lies half the normalised transition width below the cut-off. Above 100 kHz the
    // fixed width of 0.03 would pull that edge below the tuner's range (120 Hz at 192 kHz, below 0 Hz above
    // 200 kHz), so there the width shrinks to keep the edge at half the cut-off, 1500 Hz.
    const float normalisedCutOff = cutOffHz / (float) sampleRate;
    const float width = std::min (transitionWidth, normalisedCutOff);
    antiAliasFilters.clear();
    for (auto& coefficients : juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderChebyshev1Method (
             cutOffHz, sampleRate, width, passbandDb, stopbandDb))
    {
        auto* filter = antiAliasFilters.add (new juce::dsp::IIR::Filter<float> (coefficients));
        filter->reset();
    }

    monoBuffer.setSize (1, std::max (1, blockSize));
    monoBuffer.clear();

    const bool highRate = sampleRate >= 96000.0;
    decimation = highRate ? 12 : 6;
    windowSize = highRate ? 2048 : 1024;
    fftOrder = highRate ? 12 : 11;
    fft = highRate ? &fft12 : &fft11;
    fftSize = 1 << fftOrder;
    fftWork.assign ((size_t) (2 * fftSize), 0.0f);

    analysisRate = sampleRate / decimation;

    fillBuffer.setSize (1, decimation * windowSize);
    windowBuffer.setSize (1, windowSize);
    fillBuffer.clear();
    windowBuffer.clear();
    if (fillPosition >= fillBuffer.getNumSamples())
        fillPosition = 0;

    // Lags reach down to the lowest pitch; they stay below the window, whose far end the NSDF's energy term
    // reads at windowSize - tau (above 300 kHz the lowest pitch would need more lags than the window has).
    maxLag = std::min (2 * (int) std::ceil (analysisRate / lowestHz) + 1, windowSize);
    nsdf.assign ((size_t) maxLag, 0.0f);

    muted = params::value (isTunerMuted, 1.0f) != 0.0f;
    active = params::integerOf (params::value (fxVisible, 1.0f)) == 0;
    clearRequested = false;

    consoleLog (0, "Setting Tuner Rate: %.2f Hz (decimation %i, window %i)", (double) analysisRate, decimation,
                windowSize);
}

void KwTuner::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isTunerMuted")
    {
        muted = newValue != 0.0f;
        consoleLog (0, "Setting Tuner Mute: %i", (int) muted.load());
    }
    else if (parameterID == "fxVisible")
    {
        const bool nowActive = juce::approximatelyEqual (newValue, 0.0f);
        if (nowActive && ! active)
            clearRequested = true;
        active = nowActive;
    }
}

void KwTuner::clearRunningState() noexcept
{
    for (auto* filter : antiAliasFilters)
        filter->reset();
    monoBuffer.clear();
    fillBuffer.clear();
    windowBuffer.clear();
}

void KwTuner::process (const float* left, const float* right, int numSamples) noexcept
{
    if (clearRequested.exchange (false))
        clearRunningState();

    // A block longer than the prepared one runs in parts of the mono buffer's length.
    const int capacity = monoBuffer.getNumSamples();
    if (capacity == 0 || fillBuffer.getNumSamples() == 0)
        return; // not prepared yet
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int n = std::min (capacity, numSamples - start);
        float* mono = monoBuffer.getWritePointer (0);
        juce::FloatVectorOperations::copy (mono, left + start, n);
        if (right != nullptr)
            juce::FloatVectorOperations::add (mono, right + start, n);

        juce::dsp::AudioBlock<float> block (&mono, 1, (size_t) n);
        juce::dsp::ProcessContextReplacing<float> context (block);
        for (auto* filter : antiAliasFilters)
            filter->process (context);

        accumulate (mono, n);
    }
}

void KwTuner::accumulate (const float* filtered, int numSamples) noexcept
{
    const int capacity = fillBuffer.getNumSamples();
    float* fill = fillBuffer.getWritePointer (0);
    int done = 0;
    while (done < numSamples)
    {
        const int n = std::min (capacity - fillPosition, numSamples - done);
        juce::FloatVectorOperations::copy (fill + fillPosition, filtered + done, n);
        fillPosition += n;
        done += n;
        if (fillPosition == capacity)
        {
            fillPosition = 0;
            detectedFrequency = analyse();
        }
    }
}

double KwTuner::analyse() noexcept
{
    const float* fill = fillBuffer.getReadPointer (0);
    float* x = windowBuffer.getWritePointer (0);
    const int w = windowSize;
    for (int k = 0; k < w; ++k)
        x[k] = fill[k * decimation];

    double sumSquares = 0.0;
    for (int k = 0; k < w; ++k)
        sumSquares += (double) x[k] * (double) x[k];
    const double rms = std::sqrt (sumSquares / w);
    const double level = rms > 0.0 ? std::max (-100.0, 20.0 * std::log10 (rms)) : -100.0;
    if (level < silenceDb)
        return noPitch;

    // Autocorrelation: the power spectrum of the zero-padded window transformed back (the inverse is scaled
    // by 1 / fftSize, so work[tau] is the plain lag sum).
    float* work = fftWork.data();
    std::fill (fftWork.begin(), fftWork.end(), 0.0f);
    std::copy (x, x + w, work);
    fft->performRealOnlyForwardTransform (work, false);
    for (int i = 0; i < fftSize; ++i)
    {
        const float re = work[2 * i], im = work[2 * i + 1];
        work[2 * i] = re * re + im * im;
        work[2 * i + 1] = 0.0f;
    }
    fft->performRealOnlyInverseTransform (work);

    for (int k = 0; k < w; ++k)
        x[k] *= x[k];

    // The energy term drops the sample at index tau (not tau - 1) together with the one at windowSize - tau.
    nsdf[0] = 1.0f;
    float m = 2.0f * work[0];
    for (int tau = 1; tau < maxLag; ++tau)
    {
        m = m - x[tau] - x[w - tau];
        nsdf[(size_t) tau] = 2.0f * work[tau] / m;
    }

    double lag = 0.0;
    for (int tau = 1; tau <= maxLag - 2; ++tau)
    {
        const float prev = nsdf[(size_t) tau - 1], here = nsdf[(size_t) tau], next = nsdf[(size_t) tau + 1];
        if (here > peakThreshold && here > prev && here > next)
        {
            lag = tau + 0.5 * (double) (prev - next) / (double) (prev - 2.0f * here + next);
            break;
        }
    }
    if (lag == 0.0)
        return noPitch;

    const double f = analysisRate / lag;
    // A window whose energy term collapses gives an infinite or undefined peak: never publish such a value.
    if (! std::isfinite (f) || f < lowestHz || f > highestHz)
        return noPitch;
    return f;
}
