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
// Where a note starts inside a window: the first sample reaching this share of the window's peak.
constexpr float onsetFraction = 0.1f;
constexpr double onsetSettleSeconds = 0.004;
// A multiple of the period is refined only where the NSDF still shows a clear peak.
constexpr float multiplePeakThreshold = 0.5f;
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

    // A window spans about 128 ms at the common rates, so a reading follows a pluck as quickly at 96 kHz as at
    // 48 kHz (a 256 ms window there would leave the display a whole window behind the string).
    decimation = sampleRate >= 96000.0 ? 12 : 6;
    const bool longWindow = sampleRate >= 176400.0;
    windowSize = longWindow ? 2048 : 1024;
    fftOrder = longWindow ? 12 : 11;
    fft = longWindow ? &fft12 : &fft11;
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

    consoleLog (LogLevel::info, "Setting Tuner Rate: %.2f Hz (decimation %i, window %i)", (double) analysisRate,
                decimation, windowSize);
}

void KwTuner::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isTunerMuted")
    {
        muted = newValue != 0.0f;
        consoleLog (LogLevel::info, "Setting Tuner Mute: %i", (int) muted.load());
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

double KwTuner::refineOverMultiples (double period, int lags) const noexcept
{
    // The parabola through a peak misses its true place by a fixed fraction of a lag, which at the short periods
    // of the high strings (six lags at 1.3 kHz) is several cents. The peak at k periods has the same absolute
    // error, k times smaller against the period, so the period is refined at doubling multiples, each predicted
    // from the last, up to the longest the NSDF covers.
    int multiple = 1;
    while (true)
    {
        const int largest = (int) ((lags - 2) / period);
        const int target = std::min (2 * multiple, largest);
        if (target <= multiple)
            return period;
        const int centre = (int) std::lround (target * period);
        const int reach = std::max (1, (int) (0.4 * period));
        int best = -1;
        for (int tau = std::max (1, centre - reach); tau <= std::min (lags - 2, centre + reach); ++tau)
            if (best < 0 || nsdf[(size_t) tau] > nsdf[(size_t) best])
                best = tau;
        if (best < 0)
            return period;
        const float prev = nsdf[(size_t) best - 1], here = nsdf[(size_t) best], after = nsdf[(size_t) best + 1];
        if (here < multiplePeakThreshold || here < prev || here < after)
            return period; // decayed or noisy this far out: keep what the shorter multiple gave
        const double curvature = (double) (prev - 2.0f * here + after);
        if (curvature >= 0.0)
            return period;
        period = (best + 0.5 * (double) (prev - after) / curvature) / target;
        multiple = target;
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

    // A note that begins inside the window is analysed from where it sounds: the silence before it would bend
    // the NSDF's envelope and pull the peak by several cents on low strings.
    float peak = 0.0f;
    for (int k = 0; k < w; ++k)
        peak = std::max (peak, std::abs (x[k]));
    int onset = 0;
    while (onset < w && std::abs (x[onset]) < onsetFraction * peak)
        ++onset;
    // Past the pick's attack and the low-pass's ringing at the onset. A note that starts late in the window is
    // left with the silence before it: too few periods of it to trust a peak, and the silence keeps the NSDF
    // below the threshold until the next window.
    if (onset > 0)
        onset += (int) std::lround (onsetSettleSeconds * analysisRate);
    if (onset > w / 4)
        onset = 0;
    const float* segment = x + onset;
    const int n = w - onset;
    const int lags = std::min (maxLag, n);
    if (lags < 3)
        return noPitch;

    // Autocorrelation: the power spectrum of the zero-padded segment transformed back (the inverse is scaled
    // by 1 / fftSize, so work[tau] is the plain lag sum).
    float* work = fftWork.data();
    std::fill (fftWork.begin(), fftWork.end(), 0.0f);
    std::copy (segment, segment + n, work);
    fft->performRealOnlyForwardTransform (work, false);
    for (int i = 0; i < fftSize; ++i)
    {
        const float re = work[2 * i], im = work[2 * i + 1];
        work[2 * i] = re * re + im * im;
        work[2 * i + 1] = 0.0f;
    }
    fft->performRealOnlyInverseTransform (work);

    // The energy term drops the sample at index tau (not tau - 1) together with the one at n - tau.
    nsdf[0] = 1.0f;
    float m = 2.0f * work[0];
    for (int tau = 1; tau < lags; ++tau)
    {
        m = m - segment[tau] * segment[tau] - segment[n - tau] * segment[n - tau];
        nsdf[(size_t) tau] = 2.0f * work[tau] / m;
    }

    double lag = 0.0;
    for (int tau = 1; tau <= lags - 2; ++tau)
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
    lag = refineOverMultiples (lag, lags);

    const double f = analysisRate / lag;
    // A window whose energy term collapses gives an infinite or undefined peak: never publish such a value.
    if (! std::isfinite (f) || f < lowestHz || f > highestHz)
        return noPitch;
    return f;
}
