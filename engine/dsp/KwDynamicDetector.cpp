#include "engine/dsp/KwDynamicDetector.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr float q = 0.707f;
constexpr float quietLevel = 0.01f;

// y = b0 x + b1 x1 + b2 x2 - a1/a0 y1 - a2/a0 y2 (direct form I)
inline float run (const KwDynamicDetector::Coefficients& c, KwDynamicDetector::Section& s, float x) noexcept
{
    s.x2 = s.x1;
    s.x1 = s.x0;
    s.x0 = x;
    const float y = c.b0 * s.x0 + c.b1 * s.x1 + c.b2 * s.x2 + c.a1 * s.y1 + c.a2 * s.y2;
    s.y2 = s.y1;
    s.y1 = y;
    s.y0 = y;
    return y;
}

// Adds the newest squared sample to a running window sum, dropping the one it replaces in the ring.
inline void roll (double& sum, double& fresh, float* ring, int index, float squared) noexcept
{
    sum += (double) squared - (double) ring[index];
    fresh += (double) squared;
    ring[index] = squared;
}

// The ring has turned: it holds exactly the entries written since it last turned, so their own sum replaces the
// running one with its rounding.
inline void turn (double& sum, double& fresh) noexcept
{
    sum = fresh;
    fresh = 0.0;
}

// Entries from `from` up to `to` leave the window: out of the sum, and zero for a window that grows again.
inline void drop (double& sum, float* ring, int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
    {
        sum -= (double) ring[i];
        ring[i] = 0.0f;
    }
}
} // namespace

KwDynamicDetector::KwDynamicDetector()
    : lowRing ((size_t) bandRingCapacity, 0.0f)
    , highRing ((size_t) bandRingCapacity, 0.0f)
    , leadRing ((size_t) leadRingCapacity, 0.0f)
{
    design (balance);
}

void KwDynamicDetector::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    omega = twoPi / sampleRate;
    design (balance);
}

void KwDynamicDetector::design (float b) noexcept
{
    const float theta = crossoverHz (b) * omega;
    const float cosTheta = std::cos (theta);
    const float alpha = std::sin (theta) / (2.0f * q);
    const float inverseA0 = 1.0f / (1.0f + alpha);
    const float a1 = -(-2.0f * cosTheta) * inverseA0;
    const float a2 = -(1.0f - alpha) * inverseA0;

    const float lowB = (1.0f - cosTheta) / 2.0f * inverseA0;
    lowPass = { inverseA0, a1, a2, lowB, 2.0f * lowB, lowB };
    const float highB = (1.0f + cosTheta) / 2.0f * inverseA0;
    highPass = { inverseA0, a1, a2, highB, -2.0f * highB, highB };
    designedBalance = b;
}

void KwDynamicDetector::setBalance (float b)
{
    if (! std::isfinite (b))
        return;
    balance = b;
    highWeight = 1.5f * b + 2.0f;
    consoleLog (LogLevel::info, "Setting Dynamic Balance: %.2f", (double) b);
}

void KwDynamicDetector::setSmoothing (float s)
{
    if (! std::isfinite (s))
        return;
    // The window factors are single-precision values scaled by the rate; the lengths are capped to the rings.
    const double rate = sampleRate;
    const int w1 = std::clamp ((int) ((double) (0.2f * s + 0.35f) * rate), 1, bandRingCapacity);
    const int w2 = std::clamp ((int) ((double) (1.5f * s + 0.3f) * rate), 1, leadRingCapacity);
    window1 = w1;
    inverse1 = 1.0f / (float) w1;
    window2 = w2;
    inverse2 = 1.0f / (float) w2;
    consoleLog (LogLevel::info, "Setting Dynamic Smoothing: %.2f", (double) s);
}

void KwDynamicDetector::reset() noexcept
{
    resetRequested = false;
    for (int i = 0; i < 2; ++i)
        low[i] = high[i] = Section {};
    std::fill (lowRing.begin(), lowRing.end(), 0.0f);
    std::fill (highRing.begin(), highRing.end(), 0.0f);
    std::fill (leadRing.begin(), leadRing.end(), 0.0f);
    lowSum = highSum = leadSum = 0.0;
    lowFresh = highFresh = leadFresh = 0.0;
    ringIndex = leadIndex = 0;
    leadState = 0.0f;
    control = 0.0f;
}

void KwDynamicDetector::fitWindows (int w1, int w2) noexcept
{
    if (w1 < heldWindow1)
    {
        drop (lowSum, lowRing.data(), w1, heldWindow1);
        drop (highSum, highRing.data(), w1, heldWindow1);
        // Beyond the new end the ring starts a new turn; the entries written in this turn so far are gone.
        if (ringIndex >= w1)
        {
            ringIndex = 0;
            lowFresh = highFresh = 0.0;
        }
    }
    heldWindow1 = w1;

    if (w2 < heldWindow2)
    {
        drop (leadSum, leadRing.data(), w2, heldWindow2);
        if (leadIndex >= w2)
        {
            leadIndex = 0;
            leadFresh = 0.0;
        }
    }
    heldWindow2 = w2;
}

void KwDynamicDetector::process (const float* const* channels, int numChannels, int numSamples,
                                 float inputGain) noexcept
{
    if (resetRequested.exchange (false))
        reset();
    if (const float b = balance; b != designedBalance)
        design (b);
    if (numChannels <= 0)
        return;

    const int w1 = std::clamp (window1.load(), 1, bandRingCapacity);
    const int w2 = std::clamp (window2.load(), 1, leadRingCapacity);
    fitWindows (w1, w2);
    const float i1 = inverse1, i2 = inverse2;
    const float hw = highWeight;
    const float scale = inputGain / (float) numChannels;
    float decision = leadState;
    float amount = control;

    for (int n = 0; n < numSamples; ++n)
    {
        float x = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            x += channels[c][n];
        x *= scale;

        const float a = run (lowPass, low[1], run (lowPass, low[0], x));
        const float h = run (highPass, high[1], run (highPass, high[0], x));
        roll (lowSum, lowFresh, lowRing.data(), ringIndex, a * a);
        roll (highSum, highFresh, highRing.data(), ringIndex, h * h);
        const float lowLevel = lowWeight * std::sqrt (std::fabs ((float) lowSum) * i1);
        const float highLevel = hw * std::sqrt (std::fabs ((float) highSum) * i1);
        if (++ringIndex == w1)
        {
            ringIndex = 0;
            turn (lowSum, lowFresh);
            turn (highSum, highFresh);
        }

        if (lowLevel >= quietLevel || highLevel >= quietLevel)
            decision = highLevel >= lowLevel ? 1.0f : 0.0f;

        roll (leadSum, leadFresh, leadRing.data(), leadIndex, decision * decision);
        if (++leadIndex == w2)
        {
            leadIndex = 0;
            turn (leadSum, leadFresh);
        }
        amount = std::sqrt (std::fabs ((float) leadSum) * i2);
    }
    leadState = decision;
    control = amount;
}
