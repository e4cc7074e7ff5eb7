#include "engine/dsp/KwToneStack.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

void setBoth (std::array<KwBiquad, 2>& filters, float frequency, float gainDb, float q, bool firstOrder)
{
    for (auto& f : filters)
    {
        f.frequency = frequency;
        f.gainDb = gainDb;
        f.q = q;
        // The choice must match how the filter is run: the shelves use processFirstOrder, the
        // middle peak the full process.
        if (firstOrder)
            f.designFirstOrder();
        else
            f.design();
    }
}
} // namespace

KwToneStack::KwToneStack (float trebleHz, float middleHz, float bassHz,
                          float trebleDb, float middleDb, float bassDb, float volumeDb)
    : trebleFrequency (trebleHz), middleFrequency (middleHz), bassFrequency (bassHz),
      trebleOffset (trebleDb), middleOffset (middleDb), bassOffset (bassDb), volumeOffset (volumeDb)
{
    // Types come first, because the setters below design the filters straight away.
    for (size_t c = 0; c < 2; ++c)
    {
        bassShelf[c].type = lowShelf;
        trebleShelf[c].type = highShelf;
        middlePeak[c].type = peak;
    }
    setTreble (0.0f);
    setMiddle (0.0f);
    setBass (0.0f);
    setVolume (0.0f);
}

void KwToneStack::setBass (float dB)
{
    consoleLog (LogLevel::info, "Setting Amp Bass Level: %.2f dB (%.2f dB offset)", (double) dB, (double) bassOffset);
    setBoth (bassShelf, bassFrequency, dB + bassOffset, 0.707f, true);
}

void KwToneStack::setMiddle (float dB)
{
    consoleLog (LogLevel::info, "Setting Amp Middle Level: %.2f dB (%.2f dB offset)", (double) dB,
                (double) middleOffset);
    const float g = dB + middleOffset;
    setBoth (middlePeak, middleFrequency, g, (std::abs (g) + 9.0f) * 0.8f / 18.0f + 0.8f, false);
}

void KwToneStack::setTreble (float dB)
{
    consoleLog (LogLevel::info, "Setting Amp Treble Level: %.2f dB (%.2f dB offset)", (double) dB,
                (double) trebleOffset);
    setBoth (trebleShelf, trebleFrequency, dB + trebleOffset, 0.707f, true);
}

void KwToneStack::setVolume (float dB)
{
    consoleLog (LogLevel::info, "Setting Amp Volume: %.2f dB (%.2f dB offset)", (double) dB, (double) volumeOffset);
    const float gain = std::pow (10.0f, (dB + volumeOffset) / 20.0f);
    for (auto& v : volume)
        v.target = gain;
}

void KwToneStack::prepare (double sampleRate)
{
    const float w = (float) (twoPi / sampleRate);
    for (size_t c = 0; c < 2; ++c)
    {
        auto& v = volume[c];
        v.samplesPerMs = (float) (sampleRate * 0.001);
        // The factor shrinks the remaining distance to 1 % over 50 ms: at 48 kHz that is 2400
        // samples and about 0.99808 per sample.
        v.smoothing = std::pow (0.01f, 1.0f / (v.samplesPerMs * 50.0f));
        bassShelf[c].w = w;
        bassShelf[c].designFirstOrder();
        trebleShelf[c].w = w;
        trebleShelf[c].designFirstOrder();
        middlePeak[c].w = w;
        middlePeak[c].design();
    }
}

void KwToneStack::processPre (float* const* channels, int numSamples, int numChannels) noexcept
{
    if (numChannels >= 2)
    {
        KwBiquad::processFirstOrderPair (bassShelf[0], bassShelf[1], channels[0], channels[1], numSamples);
        KwBiquad::processPair (middlePeak[0], middlePeak[1], channels[0], channels[1], numSamples);
    }
    else if (numChannels == 1)
    {
        bassShelf[0].processFirstOrder (channels[0], numSamples);
        middlePeak[0].process (channels[0], numSamples);
    }
}

void KwToneStack::processPost (float* const* channels, int numSamples, int numChannels) noexcept
{
    if (numChannels >= 2)
        KwBiquad::processFirstOrderPair (trebleShelf[0], trebleShelf[1], channels[0], channels[1], numSamples);
    else if (numChannels == 1)
        trebleShelf[0].processFirstOrder (channels[0], numSamples);
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        float* x = channels[c];
        auto& v = volume[(size_t) c];
        const float target = v.target;
        float current = v.current;
        for (int i = 0; i < numSamples; ++i)
        {
            current = target + (current - target) * v.smoothing;
            x[i] *= current;
        }
        v.current = current;
    }
}

void KwToneStack::reset() noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        // The smoother's current gain starts at 0, so this also spares a prepared channel the
        // fade-in it would otherwise begin with.
        volume[c].current = volume[c].target;
        bassShelf[c].reset();
        trebleShelf[c].reset();
        middlePeak[c].reset();
    }
}
