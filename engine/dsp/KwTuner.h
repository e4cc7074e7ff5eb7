#pragma once

// Signal side of the chromatic tuner. While the tuner page is shown the input is low-passed at 3000 Hz (a
// Chebyshev type I cascade), decimated by 6 (12 at 96 kHz and above) to an analysis rate near 8 kHz (16 kHz
// from 176.4 kHz), and every decimation * windowSize input samples one window of windowSize samples is analysed:
//   r(tau) = sum x[j] x[j + tau]                       (FFT autocorrelation of the zero-padded window)
//   m(tau) = 2 r(0) - sum_{k=1..tau} (x[k]^2 + x[W - k]^2),   nsdf(tau) = 2 r(tau) / m(tau)
// The first local maximum above 0.8, refined by a parabola, gives the period, which is then made exact at the
// peaks of its doubling multiples up to the longest lag; the pitch is published when it lies within 26..1400 Hz
// and the window is louder than -60 dBFS RMS, otherwise 1.0 ("no pitch"). A note that starts in the first
// quarter of a window is analysed from its onset. A window spans about 128 ms at every common rate (1024
// analysis samples; 2048 from 176.4 kHz, where the analysis runs near 16 kHz).
//
// Threads: parameterChanged() (any thread) writes only flags; the clear it asks for when the tuner becomes
// active runs at the start of the next process(). detectedFrequency is written by the audio thread and read by
// the display without a lock.

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwRelaxed.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

class KwTuner : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr double lowestHz = 26.0;
    static constexpr double highestHz = 1400.0;
    static constexpr double noPitch = 1.0;

    KwTuner();
    ~KwTuner() override;

    void bind (juce::AudioProcessorValueTreeState& state);
    // Audio thread, outside process(): filter cascade, decimation, buffers and FFT for the rate and block size.
    void prepare (double sampleRate, int blockSize);

    bool isActive() const noexcept { return active; }
    bool isMuted() const noexcept { return muted; }
    // Audio thread, while active: analyses left (plus right when given; the two are summed).
    void process (const float* left, const float* right, int numSamples) noexcept;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    KwRelaxed<double> analysisRate { 48000.0 };
    KwRelaxed<bool> muted { true };
    KwRelaxed<bool> active { false };
    params::Raw isTunerMuted = nullptr;
    params::Raw tunerPitch = nullptr;
    params::Raw fxVisible = nullptr;
    KwRelaxed<double> detectedFrequency { 0.0 };
    juce::AudioBuffer<float> monoBuffer;
    double filterRate = 48000.0;
    juce::OwnedArray<juce::dsp::IIR::Filter<float>> antiAliasFilters;
    int decimation = 6;
    int windowSize = 1024;
    juce::AudioBuffer<float> fillBuffer;
    juce::AudioBuffer<float> windowBuffer;
    int fillPosition = 0;
    int maxLag = 0;
    float peakThreshold = 0.8f;
    int fftOrder = 11;
    int fftSize = 2048;
    std::vector<float> fftWork;
    juce::dsp::FFT fft11 { 11 };
    juce::dsp::FFT fft12 { 12 };
    juce::dsp::FFT* fft = &fft11;
    std::vector<float> nsdf;

private:
    void clearRunningState() noexcept;
    void accumulate (const float* filtered, int numSamples) noexcept;
    // One analysis of the full fill buffer; returns the frequency to publish (always finite).
    double analyse() noexcept;
    // The period found at the first NSDF peak, made exact at the longest multiple of it the lags reach.
    double refineOverMultiples (double period, int lags) const noexcept;

    juce::AudioProcessorValueTreeState* boundState = nullptr;
    std::atomic<bool> clearRequested { false };

    JUCE_DECLARE_NON_COPYABLE (KwTuner)
};
