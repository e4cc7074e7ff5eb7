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

void KwLevelMeters::update (int first, const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = juce::jmin ((int) block.getNumChannels(), 2);
    if (channels == 0)
        return;
    const int n = (int) block.getNumSamples();
    // The followers run on copies: an envelope kept in the member would be stored and read back every sample
    // (the samples might alias it), in the middle of the follower's dependency chain. Both channels run in one
    // loop, so each chain fills the other's waits.
    auto left = followers[(size_t) first];
    const float* x = block.getChannelPointer (0);
    if (channels == 2)
    {
        auto right = followers[(size_t) (first + 1)];
        const float* y = block.getChannelPointer (1);
        for (int i = 0; i < n; ++i)
        {
            left.process (x[i]);
            right.process (y[i]);
        }
        followers[(size_t) (first + 1)] = right;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            left.process (x[i]);
    }
    followers[(size_t) first] = left;
    levels[(size_t) first].store (left.envelope, std::memory_order_relaxed);
    levels[(size_t) (first + 1)].store (followers[(size_t) (first + channels - 1)].envelope, std::memory_order_relaxed);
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
