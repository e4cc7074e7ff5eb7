#pragma once

// One amplifier channel's tone controls around its model, with fixed dB offsets added to the knob values:
//   before the model: bass first-order low shelf at 150 Hz, middle peak at 500 Hz with Q = (|g| + 9) 0.8 / 18 + 0.8
//   after the model:  treble first-order high shelf at 1000 Hz, then the volume gain, smoothed by a one-pole step
//                     that closes 99 % of a change in 50 ms.

#include "engine/dsp/KwBiquad.h"
#include "engine/dsp/KwRelaxed.h"

#include <array>

class KwToneStack
{
public:
    KwToneStack (float trebleFrequency, float middleFrequency, float bassFrequency,
                 float trebleOffset, float middleOffset, float bassOffset, float volumeOffset);

    // Knob values in dB; any thread. Each logs its value and the channel's offset.
    void setBass (float dB);
    void setMiddle (float dB);
    void setTreble (float dB);
    void setVolume (float dB);

    // Smoother coefficient and every filter redesigned for the rate; not while a block runs.
    void prepare (double sampleRate);

    void processPre (float* const* channels, int numSamples, int numChannels) noexcept;
    void processPost (float* const* channels, int numSamples, int numChannels) noexcept;

    // Volume jumps to its target; filter states cleared.
    void reset() noexcept;

    const float trebleFrequency, middleFrequency, bassFrequency;
    const float trebleOffset, middleOffset, bassOffset, volumeOffset;

    struct VolumeSmoother
    {
        float samplesPerMs = 48.0f;
        float smoothing = 0.0f;
        KwRelaxed<float> target { 1.0f };
        float current = 0.0f;
    };

    std::array<KwBiquad, 2> bassShelf, trebleShelf, middlePeak;
    std::array<VolumeSmoother, 2> volume;
};
