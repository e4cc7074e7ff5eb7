#pragma once

#include "engine/dsp/KwRelaxed.h"

// Low-frequency oscillator with a parabolic sine: with x = phase / pi the value is 4x(1 - x) for phase <= pi and
// -4y(1 - y), y = x - 1, above; +1 at pi/2, -1 at 3pi/2. The phase advances by rate * 2pi / sampleRate per value.
// Setters on another thread may change rate, increment and depth while the audio thread runs the oscillator.
struct KwLfo
{
    static constexpr float twoPi = 6.283185307179586f;

    float wrap = twoPi;
    KwRelaxed<float> sampleRate { 48000.0f };
    KwRelaxed<float> rate { 440.0f };
    float phase = 0.0f;
    KwRelaxed<float> increment { twoPi * 440.0f / 48000.0f };
    KwRelaxed<float> depth { 1.0f };

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = (float) newSampleRate;
        increment = rate * wrap / sampleRate;
    }

    void setRate (float hz) noexcept
    {
        rate = hz;
        increment = hz * wrap / sampleRate;
    }

    static float parabolicSine (float phi) noexcept
    {
        constexpr float pi = 3.14159265358979f;
        // A product rather than a quotient: the division was the oscillator's largest cost (within an ulp).
        const float x = phi * (1.0f / pi);
        if (phi <= pi)
            return 4.0f * x * (1.0f - x);
        const float y = x - 1.0f;
        return -4.0f * y * (1.0f - y);
    }

    float nextValue() noexcept
    {
        const float value = parabolicSine (phase);
        phase += increment;
        if (phase >= wrap)
            phase -= wrap;
        return value * depth;
    }

    void reset() noexcept { phase = 0.0f; }
};
