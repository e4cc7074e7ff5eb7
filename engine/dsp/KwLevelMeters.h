#pragma once

// Peak levels of the chain's input (after the input gain) and output (after the output gain) for the editor's
// meters: per channel a follower  state = |x| + (state - |x|) c  with attack 0 ms (a rise is taken at once) and a
// 3000 ms release,  c = exp(-2 pi / (sampleRate * 0.001 * ms)).

#include "engine/dsp/KwEnvelopeFollower.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

class KwLevelMeters
{
public:
    enum Index
    {
        inputLeft = 0,
        inputRight,
        outputLeft,
        outputRight
    };

    KwLevelMeters();

    void prepare (double sampleRate);
    // A block of one or two channels; with one, the pair's right level copies the left.
    void updateInput (const juce::dsp::AudioBlock<float>& block) noexcept;
    void updateOutput (const juce::dsp::AudioBlock<float>& block) noexcept;
    // Follower states and the published levels to 0.
    void clear() noexcept;

    float getLevel (int index) const noexcept { return levels[(size_t) index].load (std::memory_order_relaxed); }

    // Linear peak levels in Index order, written by the audio thread once per block and read by the editor.
    std::array<std::atomic<float>, 4> levels {};

private:
    void update (int first, const juce::dsp::AudioBlock<float>& block) noexcept;

    std::array<KwEnvelopeFollower, 4> followers;
};
