#include "engine/dsp/KwOverdrive.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.28318530717958647692f;
} // namespace

KwOverdrive::KwOverdrive()
{
    for (auto& c : clippers)
    {
        c.setIdealities (1.44, 1.34);
        c.setPreHighPassCutoff (500.0f);
        c.dryGain = std::pow (10.0, -0.5);
        c.setSampleRate (48000.0);
        c.reset();
    }
    setTone (0.5f); // the tone filters are low-passes from the start
}

void KwOverdrive::setDrive (float value)
{
    // std::clamp lets a NaN through, and the cast to a table index below would then be undefined.
    if (! std::isfinite (value))
        return;
    const float d = std::clamp (value, 0.0f, 1.0f);
    const double gain = std::pow (10.0, (24.0 * d + 16.0) / 20.0);
    for (auto& c : clippers)
    {
        c.inputGain = gain;
        c.setPostLowPassCutoff (6000.0f - 3000.0f * d);
    }

    // Capping the index at 9 keeps index + 1 inside the 11 entries; at d = 1 frac becomes 1 and
    // selects the last one. For d = 0.25, position 2.5 lies midway between -7.9 and -8.2 dB: -8.05
    // dB, a factor of about 0.396.
    const float position = d * 10.0f;
    const int index = std::min ((int) position, 9);
    const float frac = position - (float) index;
    const float dB = compensationTable[(size_t) index]
                     + (compensationTable[(size_t) index + 1] - compensationTable[(size_t) index]) * frac;
    driveCompensation = std::pow (10.0f, dB / 20.0f);
}

void KwOverdrive::setTone (float value)
{
    const float t = std::clamp (value, 0.0f, 1.0f);
    for (auto& f : tone)
    {
        f.type = lowPass;
        f.gainDb = 0.0f;
        f.q = 0.707f;
        f.frequency = 1000.0f + 2500.0f * t;
        f.designFirstOrder();
    }
}

void KwOverdrive::setLevel (float value)
{
    const float v = std::clamp (value, 0.0f, 1.0f);
    // Level 1 is 0 dB and level 0 is -6 dB (about 0.501), so the knob never mutes.
    level = std::pow (10.0f, (6.0f * v - 6.0f) / 20.0f);
}

void KwOverdrive::prepare (double sampleRate)
{
    for (auto& c : clippers)
        c.setSampleRate (sampleRate);
    for (auto& f : tone)
    {
        f.w = (float) (twoPi / sampleRate);
        f.designFirstOrder();
    }
}

void KwOverdrive::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    const float target = driveCompensation * level;
    const float step = numSamples > 0 ? (target - appliedGain) / (float) numSamples : 0.0f;
    if (numChannels >= 2)
        KwDiodeClipper::processPedalPair (clippers[0], clippers[1], channels[0], channels[1], numSamples);
    else if (numChannels == 1)
        clippers[0].processPedal (channels[0], numSamples);
    if (numChannels >= 2)
        KwBiquad::processFirstOrderPair (tone[0], tone[1], channels[0], channels[1], numSamples);
    else if (numChannels == 1)
        tone[0].processFirstOrder (channels[0], numSamples);
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        float* x = channels[c];
        if (step == 0.0f)
        {
            for (int i = 0; i < numSamples; ++i)
                x[i] *= target;
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                x[i] *= i + 1 == numSamples ? target : appliedGain + step * (float) (i + 1);
        }
    }
    appliedGain = target;
}

void KwOverdrive::reset() noexcept
{
    for (auto& c : clippers)
        c.reset();
    for (auto& f : tone)
        f.reset();
    appliedGain = driveCompensation * level;
}
