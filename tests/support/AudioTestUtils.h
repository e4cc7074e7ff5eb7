/*
 * Makes sine signals, measures their RMS level and expresses ratios as decibels; sineGainDb
 * combines these to measure a process that works in place, and fill copies a signal into one
 * channel of a JUCE buffer.
 */
#pragma once

// Signals and measurements shared by the audio tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace testutil
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double frequency, double sampleRate, int count, float amplitude = 1.0f)
{
    std::vector<float> s ((size_t) count);
    for (int i = 0; i < count; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / sampleRate);
    return s;
}

inline double rms (const float* x, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) x[i] * x[i];
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

// Leaves out the first skip samples, which must not be more than the vector holds.
inline double rms (const std::vector<float>& x, int skip = 0)
{
    return rms (x.data() + skip, (int) x.size() - skip);
}

// The floor keeps silence finite: a gain of 0 gives -600 dB.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

// Gain of a sine after a process, measured over the settled second half.
template <typename Process>
double sineGainDb (double frequency, double sampleRate, Process&& process, int count = 16384)
{
    auto x = sine (frequency, sampleRate, count);
    const double in = rms (x.data() + count / 2, count / 2);
    process (x.data(), count);
    return toDb (rms (x.data() + count / 2, count / 2) / in);
}

// Copies no more than the shorter of the two holds; any rest of the channel keeps its content.
inline void fill (juce::AudioBuffer<float>& buffer, const std::vector<float>& signal, int channel)
{
    buffer.copyFrom (channel, 0, signal.data(), std::min ((int) signal.size(), buffer.getNumSamples()));
}
} // namespace testutil
