#pragma once

#include <algorithm>
#include <cmath>

// One-pole peak follower with separate attack and release:
//   env = (env - |x|) * c + |x|,  c = exp(coefficientBase / ms),  coefficientBase = -2 pi / (sampleRate * 0.001)
// The attack coefficient applies while the input rises above the envelope, the release coefficient otherwise;
// a time of 0 ms gives the coefficient 0, which follows the input at once.
struct KwEnvelopeFollower
{
    float coefficientBase = -2.0f * 3.14159265358979f / (48000.0f * 0.001f);
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float envelope = 0.0f;

    void setSampleRate (double sampleRate) noexcept
    {
        coefficientBase = (float) (-2.0 * 3.14159265358979323846 / (sampleRate * 0.001));
        setAttack (attackMs);
        setRelease (releaseMs);
    }

    void setAttack (float ms) noexcept
    {
        attackMs = std::clamp (ms, 0.0f, 10000.0f);
        attackCoefficient = coefficientFor (attackMs);
    }

    void setRelease (float ms) noexcept
    {
        releaseMs = std::clamp (ms, 0.0f, 10000.0f);
        releaseCoefficient = coefficientFor (releaseMs);
    }

    float process (float x) noexcept
    {
        const float v = std::fabs (x);
        const float c = envelope < v ? attackCoefficient : releaseCoefficient;
        envelope = (envelope - v) * c + v;
        return envelope;
    }

    void reset() noexcept { envelope = 0.0f; }

private:
    float coefficientFor (float ms) const noexcept { return ms > 1.0e-12f ? std::exp (coefficientBase / ms) : 0.0f; }
};
