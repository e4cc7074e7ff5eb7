/*
 * Follows the peaks of the chain's input and output and publishes one level per channel after a
 * block. The followers hold the running state and the levels are what the reader sees, so clear
 * resets both.
 */
#include "engine/dsp/KwLevelMeters.h"

KwLevelMeters::KwLevelMeters()
{
    for (auto& f : followers)
    {
        f.setAttack (0.0f);
        f.setRelease (3000.0f);
    }
}

void KwLevelMeters::prepare (double sampleRate)
{
    for (auto& f : followers)
        f.setSampleRate (sampleRate);
}

// The left index of a pair is passed as first: 2 serves entries 2 and 3. A block without channels
// leaves the levels as they were.
void KwLevelMeters::update (int first, const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = juce::jmin ((int) block.getNumChannels(), 2);
    if (channels == 0)
        return;
    const int n = (int) block.getNumSamples();
    for (int c = 0; c < channels; ++c)
    {
        auto& follower = followers[(size_t) (first + c)];
        const float* x = block.getChannelPointer ((size_t) c);
        for (int i = 0; i < n; ++i)
            follower.process (x[i]);
        // This is the envelope after the last sample, so a peak early in the block has already
        // decayed a little.
        levels[(size_t) (first + c)].store (follower.envelope, std::memory_order_relaxed);
    }
    // A mono block does not advance the right follower; only the published level is copied.
    if (channels == 1)
        levels[(size_t) (first + 1)].store (followers[(size_t) first].envelope, std::memory_order_relaxed);
}

void KwLevelMeters::updateInput (const juce::dsp::AudioBlock<float>& block) noexcept
{
    update (inputLeft, block);
}

void KwLevelMeters::updateOutput (const juce::dsp::AudioBlock<float>& block) noexcept
{
    update (outputLeft, block);
}

void KwLevelMeters::clear() noexcept
{
    for (auto& f : followers)
        f.reset();
    for (auto& level : levels)
        level.store (0.0f, std::memory_order_relaxed);
}
