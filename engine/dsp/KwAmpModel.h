#pragma once

// The neural model of one amplifier channel, in place over up to two audio channels:
//   1. shaping: negative samples x 10^0.035, asymmetric diode clipper (n+ 1.97, n- 1.94) with its 20 Hz output
//      high-pass, x 10^-0.0175, clamped to [-1, 1];
//   2. network: y = x + dense (lstm (x, conditioning)), 20 LSTM units on a 48 kHz time base;
//   3. a 20 Hz second-order high-pass.
// The conditioning input follows the channel's gain knob (0..1) as a 150 ms linear ramp.

#include "engine/dsp/KwBiquad.h"
#include "engine/dsp/KwDiodeClipper.h"
#include "engine/dsp/KwLstmNetwork.h"
#include "engine/dsp/KwRelaxed.h"

#include <array>
#include <cstddef>
#include <string>

class KwAmpModel
{
public:
    // One linear ramp of the conditioning value: `remaining` steps toward `target`, each closing 1 / remaining of
    // the gap; once `remaining` is 0 the value is `target`.
    struct ConditioningRamp
    {
        float samplesPerMs = 48.0f;
        int remaining = 7200;
        float target = 0.0f;
        float current = 0.0f;

        void start (float newTarget) noexcept
        {
            target = newTarget;
            remaining = (int) (samplesPerMs * 150.0f);
        }
        float next() noexcept
        {
            if (remaining <= 0)
                return target;
            current += (target - current) / (float) remaining;
            --remaining;
            return current;
        }
    };

    KwAmpModel();

    // Reads an AmpModelJson text (PyTorch state-dict tensors of nn.LSTM (2, 20) as "rec" and nn.Linear (20, 1)
    // as "lin") into both networks. On any fault (no text, a parse error, a missing tensor, a value that is not
    // a number, a shape that differs from the expected one) nothing is changed, the reason is kept for
    // getLoadError() and false is returned. Not on the audio thread.
    bool loadFromJson (const char* text);
    bool loadFromJson (const char* text, std::size_t size);
    const std::string& getLoadError() const noexcept { return loadError; }
    bool isLoaded() const noexcept { return loaded; }

    // New rate: ramp lengths, high-pass designs, the network's rate correction (allocates) and the clippers.
    void prepare (double sampleRate);

    // numChannels is 1 or 2; channel c uses network, ramp, clipper and high-pass c. No allocation.
    void process (float* const* channels, int numSamples, int numChannels) noexcept;

    // Snaps the conditioning to its target; clears the networks and high-passes too when asked.
    void reset (bool clearNetworkState) noexcept;

    // Networks, high-passes and clippers cleared; the conditioning goes on as it was.
    void clearSignalState() noexcept;
    // The conditioning at its target at once, a target still waiting included (a whole new sound is switched in).
    void snapConditioning() noexcept;

    // Any thread: a new conditioning target, taken up by the audio thread at its next block (or reset), where it
    // restarts both ramps' 150 ms count from their current values.
    void setConditioningTarget (float value) noexcept;

    // The shaping stage alone, over one channel (part of process).
    void shape (float* samples, int numSamples, int channel) noexcept;

    const int conditioningCount = 1;
    const float negativeGain;
    const float outputGain;

    std::array<KwLstmNetwork, 2> networks;
    std::array<ConditioningRamp, 2> ramps;
    std::array<KwBiquad, 2> highPass;
    std::array<KwDiodeClipper, 2> clippers;

private:
    void takePendingTarget() noexcept;

    // NaN while no new target waits.
    KwRelaxed<float> pendingTarget;
    std::string loadError = "no model loaded";
    bool loaded = false;
};
