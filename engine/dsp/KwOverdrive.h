#pragma once

// The overdrive pedal: per channel a driven diode-pair clipper (pre high-pass 500 Hz, clean blend -10 dB, DC
// blocker, post low-pass 6000 - 3000 d Hz), then a first-order tone low-pass at 1000 + 2500 t Hz and one output
// gain = level x drive compensation. Drive d sets the clipper's input gain, +16 dB at 0 to +40 dB at 1; the
// compensation (-6.5 dB at d = 0 to -11 dB at d = 1) keeps the loudness roughly level across the knob. A new
// output gain is reached by a linear ramp over the next block, so the level and drive knobs (which the dynamic
// control moves every 33 ms) never step the signal.

#include "engine/dsp/KwBiquad.h"
#include "engine/dsp/KwDiodeClipper.h"
#include "engine/dsp/KwRelaxed.h"

#include <array>

class KwOverdrive
{
public:
    KwOverdrive();

    // Setters take 0..1 (clamped) and may run on any thread.
    void setDrive (float value);
    void setTone (float value);
    void setLevel (float value);

    // Sample period and all designs for a new rate; then the owner re-applies the three settings.
    void prepare (double sampleRate);

    // In place over numChannels (1 or 2) channels.
    void process (float* const* channels, int numSamples, int numChannels) noexcept;
    void reset() noexcept;

    float getLevel() const noexcept { return level; }
    float getDriveCompensation() const noexcept { return driveCompensation; }
    const KwDiodeClipper& clipper (int channel) const noexcept { return clippers[(size_t) channel]; }
    const KwBiquad& toneFilter (int channel) const noexcept { return tone[(size_t) channel]; }

private:
    std::array<KwDiodeClipper, 2> clippers;
    std::array<KwBiquad, 2> tone;
    KwRelaxed<float> level { 0.5f };
    KwRelaxed<float> driveCompensation { 1.0f };
    float appliedGain = 0.5f; // audio thread: the output gain the last block ended on

    // Compensation in dB at drive 0, 0.1, ..., 1.0, interpolated linearly in dB.
    static constexpr std::array<float, 11> compensationTable { -6.5f, -6.9f, -7.9f, -8.2f, -8.8f, -9.4f,
                                                               -9.8f, -10.2f, -10.5f, -10.8f, -11.0f };
};
