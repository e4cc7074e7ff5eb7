#pragma once

// The loudness of the factory presets, shared by the veska_preset_loudness tool and the preset tests: a guitar DI
// rendered through a processor with one preset loaded (48 kHz, 128-sample blocks, the DI on both inputs), then
//   integrated loudness as BS.1770 has it: K-weighting (its two 48 kHz sections), mean squares over 400 ms blocks
//   every 100 ms, channels summed with weight 1, blocks kept above -70 LUFS and then above the mean of those
//   minus 10 LU; -0.691 + 10 log10 of the mean square of the kept blocks;
//   true peak: the largest magnitude after 4x oversampling (a 48-tap windowed-sinc interpolator per phase).
// Levels the presets are matched to: -18 LUFS within 1.5 LU on every kind of playing, true peaks below -3 dBFS; a
// preset named as a lead is matched 1.5 LU higher, inside the 2 LU a lead may stand out.

#include "engine/KwPluginAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace presetloudness
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr double targetLufs = -18.0;
constexpr double tolerance = 1.5;
constexpr double leadAllowance = 2.0;
constexpr double leadTargetLufs = -16.5; // a lead stands out without leaving the allowance
constexpr double peakCeilingDb = -3.0;
constexpr double tailSeconds = 0.5; // echoes and reverb after the last note count towards the peak

const std::array<const char*, 12> presetNames { "Default",        "Very_Clean",      "Jazz_Clean",       "Funky_Clean",
                                                "Bluesy_Solo",    "Eighties_Vibez",  "Hard_Rock_Rhythm", "Hard_Rock_Lead",
                                                "Heavy_Crunch",   "Modern_Metal",    "Dynamic_Overdrive", "Rhytm_and_Lead" };

inline bool isLead (const juce::String& name) { return name.endsWith ("_Lead") && ! name.contains ("_and_"); }

// Default, what a new processor and "Reset to default state" play, keeps its level: the guitar through a clean
// channel at about its own level, a little above the others on firm playing. Only its peak is held.
inline bool keepsItsLevel (const juce::String& name) { return name == "Default"; }

inline double targetFor (const juce::String& name) { return isLead (name) ? leadTargetLufs : targetLufs; }

static_assert (leadTargetLufs > targetLufs && leadTargetLufs - targetLufs <= leadAllowance);

// The range a preset must land in: its target +- 1.5 LU.
inline bool inRange (const juce::String& name, double lufs) { return std::abs (lufs - targetFor (name)) <= tolerance; }

struct Biquad
{
    double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

inline double integratedLoudness (const std::vector<std::vector<float>>& channels)
{
    const size_t block = (size_t) (0.4 * sampleRate), step = (size_t) (0.1 * sampleRate);
    const size_t length = channels.empty() ? 0 : channels[0].size();
    if (length < block)
        return -HUGE_VAL;
    std::vector<double> power ((length - block) / step + 1, 0.0);
    for (const auto& x : channels)
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        std::vector<double> squares (length + 1, 0.0); // running sum for the overlapping blocks
        for (size_t i = 0; i < length; ++i)
        {
            const double y = highPass.process (shelf.process (x[i]));
            squares[i + 1] = squares[i] + y * y;
        }
        for (size_t b = 0; b < power.size(); ++b)
            power[b] += (squares[b * step + block] - squares[b * step]) / (double) block;
    }
    const auto loudness = [] (double p) { return -0.691 + 10.0 * std::log10 (std::max (p, 1.0e-30)); };
    const auto meanAbove = [&] (double gate) {
        double sum = 0.0;
        int count = 0;
        for (double p : power)
            if (loudness (p) > gate)
            {
                sum += p;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double absolute = meanAbove (-70.0);
    if (absolute <= 0.0)
        return -HUGE_VAL;
    const double relativeGate = loudness (absolute) - 10.0;
    double sum = 0.0;
    int count = 0;
    for (double p : power)
        if (loudness (p) > -70.0 && loudness (p) > relativeGate)
        {
            sum += p;
            ++count;
        }
    return loudness (sum / count);
}

inline double truePeakDb (const std::vector<std::vector<float>>& channels)
{
    constexpr int factor = 4, taps = 48, half = taps / 2;
    constexpr double pi = 3.14159265358979323846;
    // Phase p of the interpolator: h(k - p / 4) for k = -23 .. 24, a sinc at the input's Nyquist frequency under
    // a Hann window spanning the 48 input samples.
    std::array<std::array<double, taps>, factor> phases {};
    for (int p = 0; p < factor; ++p)
        for (int k = 0; k < taps; ++k)
        {
            const double t = (double) (k - half + 1) - (double) p / factor;
            const double sinc = std::abs (t) < 1.0e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
            const double window = 0.5 + 0.5 * std::cos (pi * t / (half + 1));
            phases[(size_t) p][(size_t) k] = sinc * window;
        }
    double peak = 0.0;
    for (const auto& x : channels)
    {
        const int n = (int) x.size();
        for (int i = 0; i < n; ++i)
        {
            peak = std::max (peak, (double) std::abs (x[(size_t) i]));
            for (int p = 1; p < factor; ++p)
            {
                double y = 0.0;
                for (int k = 0; k < taps; ++k)
                {
                    const int j = i + k - half + 1;
                    if (j >= 0 && j < n)
                        y += phases[(size_t) p][(size_t) k] * x[(size_t) j];
                }
                peak = std::max (peak, std::abs (y));
            }
        }
    }
    return 20.0 * std::log10 (std::max (peak, 1.0e-30));
}

// A mono WAV file's first channel as floats; empty when it cannot be read or is not at 48 kHz.
inline std::vector<float> readDi (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->sampleRate != sampleRate || reader->lengthInSamples <= 0)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    if (! reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false))
        return {};
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// The processor's file of a factory preset.
inline juce::File presetFile (const KwPluginAudioProcessor& p, const juce::String& name)
{
    return name == "Default" ? p.getDefaultPresetFile()
                             : p.presetsFolder.getChildFile ("Factory").getChildFile (name + ".xml");
}

// `di` on both inputs of a processor that has just loaded preset `name` (and been prepared after it, so its
// impulse response convolves from the first block), followed by tailSeconds of silence. The dynamic control's
// message-thread step runs every 33 ms of rendered time, as its timer would while playing. When `replacement`
// exists it is copied over the processor's preset file first.
inline std::vector<std::vector<float>> render (const juce::String& name, const std::vector<float>& di,
                                               const juce::File& replacement = {})
{
    auto p = std::make_unique<KwPluginAudioProcessor>();
    const auto file = presetFile (*p, name);
    if (replacement.existsAsFile())
        replacement.copyFileTo (file);
    p->setActivePresetFile (file, true, true);
    p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);

    const size_t total = di.size() + (size_t) (tailSeconds * sampleRate);
    std::vector<std::vector<float>> out (2, std::vector<float> (total, 0.0f));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const size_t timerSamples = (size_t) (0.033 * sampleRate);
    size_t nextTimer = timerSamples;
    for (size_t start = 0; start < total; start += blockSize)
    {
        const int n = (int) std::min<size_t> (blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, start + (size_t) i < di.size() ? di[start + (size_t) i] : 0.0f);
        p->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, out[(size_t) c].begin() + (long) start);
        if (start + (size_t) n >= nextTimer)
        {
            p->dynamicControl.timerCallback();
            nextTimer += timerSamples;
        }
    }
    p->releaseResources();
    return out;
}
} // namespace presetloudness
