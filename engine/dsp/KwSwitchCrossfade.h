#pragma once

// Hides the jump of a sound switched while playing (a preset or slot taking effect). From begin() on, the output
// is a linear crossfade over fadeMs from the output already played, read backwards from its newest sample, to the
// chain's new output: y[k] = o[k] + g[k] (x[k] - o[k]), g[k] = (k + 1) / (L + 1), o[k] = h[n - 2 - k] for the
// history h whose newest sample is h[n - 1]. Read backwards, what played continues the waveform with steps of its
// own size and keeps its level, so a switch neither clicks nor drops out; the new sound is wholly in place after
// fadeMs. Running before begin() the unit only records what it passes.
//
// Audio thread only: prepare sizes the history, process and reset never allocate.

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

class KwSwitchCrossfade
{
public:
    static constexpr double fadeMs = 45.0;

    void prepare (double sampleRate);
    // History cleared (silence), no fade running.
    void reset() noexcept;
    // A fade starts at the next sample process sees; a fade already running starts again from what played.
    void begin() noexcept;
    // In place, on the first two channels of the block.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    bool isFading() const noexcept { return position < fadeLength; }
    int getFadeLength() const noexcept { return fadeLength; }

private:
    std::array<std::vector<float>, 2> history;
    int size = 0;        // ring length: over twice the fade, so the backward read never meets the writes
    int write = 0;       // where the next sample is recorded
    int fadeLength = 0;  // L, in samples
    int position = 0;    // k of the running fade; fadeLength when none runs
    int anchor = 0;      // write position when the fade began
};
