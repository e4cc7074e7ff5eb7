#include "engine/dsp/KwDelay.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr float lfoRateHz = 0.5f;
// The LFO depth is kept in samples, so this becomes 72 at 48 kHz and has to be recomputed when the
// rate changes.
constexpr float lfoDepthSeconds = 0.0015f;
constexpr float modulatedTapGain = 0.2f;
} // namespace

KwDelay::KwDelay()
{
    lfo.setRate (lfoRateHz);
    lfo.depth = sampleRate * lfoDepthSeconds;
    designFilters();
}

void KwDelay::designFilters()
{
    for (int k = 0; k < 2; ++k)
    {
        for (auto* f : { &lowPass[(size_t) k], &highPass[(size_t) k] })
        {
            f->w = twoPi / sampleRate;
            f->q = 0.707f;
        }
        // The FilterType qualifier is needed because the members lowPass and highPass hide the
        // enumerators of the same names.
        lowPass[(size_t) k].type = FilterType::lowPass;
        lowPass[(size_t) k].frequency = 3000.0f;
        highPass[(size_t) k].type = FilterType::highPass;
        highPass[(size_t) k].frequency = 80.0f;
        lowPass[(size_t) k].design();
        highPass[(size_t) k].design();
    }
}

void KwDelay::prepare (double newSampleRate)
{
    // Stored first, because designFilters and the LFO depth below read it.
    sampleRate = (float) newSampleRate;
    samplesPerMs = sampleRate * 0.001f;
    designFilters();

    const auto maxDelay = std::max<int32_t> ((int32_t) std::ceil (newSampleRate * maxDelaySeconds) + 1, 1);
    for (auto& line : lines)
        line.setMaxDelay (maxDelay);

    lfo.prepare (newSampleRate);
    lfo.depth = sampleRate * lfoDepthSeconds;
}

void KwDelay::publishTarget() noexcept
{
    // At 48 kHz and 120 bpm a beat is 24000 samples, so a division of 0.5 gives 12000. A tempo of
    // 0 makes this infinite or NaN, and the previous target then stays in force.
    const float target = sampleRate * 60.0f / bpm * division;
    if (! std::isfinite (target))
        return;
    targetDelay = target;
    // Raised after the target is stored: the release pairs with the acquire in process, so a
    // thread that sees the new count also sees this target or a later one.
    glideRequests.fetch_add (1, std::memory_order_release);
}

void KwDelay::setLevel (float value)
{
    level = levelFor (value);
    consoleLog (LogLevel::info, "Setting Delay Level: %.2f", (double) value);
}

void KwDelay::setFeedback (float value)
{
    feedback = 0.7f * value;
    consoleLog (LogLevel::info, "Setting Delay Feedback: %.2f", (double) value);
}

void KwDelay::setDivisionIndex (int index)
{
    division = divisions[(size_t) std::clamp (index, 0, divisionCount - 1)];
    publishTarget();
    consoleLog (LogLevel::info, "Setting Delay Division: %i", index);
}

void KwDelay::setBpm (float value)
{
    bpm = value;
    publishTarget();
    consoleLog (LogLevel::info, "Setting Delay BPM: %.2f", (double) value);
}

void KwDelay::setStereoMode (int mode)
{
    stereoMode = mode;
    consoleLog (LogLevel::info, "Setting Delay Stereo: %i", mode);
}

void KwDelay::setAnalogMode (int mode)
{
    analogMode = mode;
    consoleLog (LogLevel::info, "Setting Delay Analog: %i", mode);
}

void KwDelay::reset() noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        lowPass[(size_t) k].reset();
        highPass[(size_t) k].reset();
        lines[(size_t) k].clear();
    }
    // Marks earlier requests as handled, since the delay jumps to the target here and the next
    // block has nothing left to glide to.
    glideRequestsSeen = glideRequests.load (std::memory_order_acquire);
    glideTarget = targetDelay;
    currentDelay = glideTarget;
    glideSteps = 0;
    lfo.reset();
}

void KwDelay::process (float* const* channels, int numSamples, int numChannels, bool tailOnly, bool stereoInput) noexcept
{
    const auto requests = glideRequests.load (std::memory_order_acquire);
    // Several requests between two blocks merge into one glide, which starts from currentDelay
    // even if an earlier glide was still under way.
    if (requests != glideRequestsSeen)
    {
        glideRequestsSeen = requests;
        glideTarget = targetDelay;
        glideSteps = (int32_t) (samplesPerMs * glideMs);
    }

    numChannels = std::clamp (numChannels, 1, 2);
    // The level scales what enters the lines, not what leaves them, so a change affects new echoes
    // only. With tailOnly nothing new enters, while stored echoes go on repeating and the dry
    // signal still passes.
    const float c = tailOnly ? 0.0f : level.load();
    const float fb = feedback;
    const bool analog = analogMode == 1;
    const bool pingPong = stereoMode == 1 && numChannels == 2;
    const bool rightInputEchoes = analog && stereoInput;
    const KwBiquad::Coefficients highPassK[2] = { highPass[0].blockCoefficients(), highPass[1].blockCoefficients() };
    const KwBiquad::Coefficients lowPassK[2] = { lowPass[0].blockCoefficients(), lowPass[1].blockCoefficients() };

    for (int i = 0; i < numSamples; ++i)
    {
        float d = glideTarget;
        if (glideSteps > 0)
        {
            // Dividing the remaining distance by the remaining steps gives a straight ramp: from
            // 12000 to 24000 in 4 steps, each adds 3000. The last step divides by 1 and lands on
            // the target.
            currentDelay += (glideTarget - currentDelay) / (float) glideSteps;
            --glideSteps;
            d = currentDelay;
        }

        float x[2] = { channels[0][i], numChannels == 2 ? channels[1][i] : 0.0f };
        float y[2] = { 0.0f, 0.0f };
        if (analog)
        {
            // The plain tap is read from the index the modulated read already advanced: it returns the value
            // written one sample less than the plain delay ago.
            const float modulation = lfo.nextValue();
            for (int k = 0; k < numChannels; ++k)
            {
                const float modulated = lines[(size_t) k].read (d + modulation, true);
                y[k] = lines[(size_t) k].read (d, false) + modulatedTapGain * modulated;
            }
        }
        else
        {
            for (int k = 0; k < numChannels; ++k)
                y[k] = lines[(size_t) k].read (d, true);
        }

        float in[2];
        if (pingPong)
        {
            // The left input enters the left line, whose output feeds the right line, and feedback
            // is applied on the way back. In plain mode with c = 1 and fb = 0.5, an impulse of 1
            // echoes left at 1, right at 1, left at 0.5, right at 0.5. The right input is heard
            // dry only, unless rightInputEchoes is set.
            in[0] = y[1] * fb + x[0] * c;
            in[1] = rightInputEchoes ? y[0] * fb + x[1] * c : y[0];
        }
        else
        {
            in[0] = y[0] * fb + x[0] * c;
            in[1] = y[1] * fb + x[1] * c;
        }

        for (int k = 0; k < numChannels; ++k)
        {
            // Filtering before the write puts both filters inside the feedback loop, so each
            // repeat loses more highs and lows than the one before.
            if (analog)
            {
                in[k] = highPass[(size_t) k].processSample (in[k], highPassK[k]);
                in[k] = lowPass[(size_t) k].processSample (in[k], lowPassK[k]);
            }
            lines[(size_t) k].write (in[k]);
            // Uses the saved input, since the channel buffer is both source and destination.
            channels[k][i] = x[k] + y[k];
        }
    }
}
