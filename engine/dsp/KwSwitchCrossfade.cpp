#include "engine/dsp/KwSwitchCrossfade.h"

#include <algorithm>
#include <cmath>

void KwSwitchCrossfade::prepare (double sampleRate)
{
    fadeLength = std::max (1, (int) std::lround (sampleRate * 0.001 * fadeMs));
    size = 2 * fadeLength + 4;
    for (auto& h : history)
        h.assign ((size_t) size, 0.0f);
    reset();
}

void KwSwitchCrossfade::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);
    write = 0;
    position = fadeLength;
}

void KwSwitchCrossfade::begin() noexcept
{
    if (size == 0)
        return;
    anchor = write;
    position = 0;
}

void KwSwitchCrossfade::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (size == 0)
        return;
    const int channels = (int) std::min<size_t> (block.getNumChannels(), history.size());
    const int n = (int) block.getNumSamples();
    if (position >= fadeLength)
    {
        // No fade in this block: only the history is kept, and of the block only what the ring holds, sample i
        // at (write + i) mod size as the sample loop below would leave it.
        const int kept = std::min (n, size);
        const int start = (write + n - kept) % size;
        const int first = std::min (kept, size - start);
        for (int c = 0; c < channels; ++c)
        {
            const float* x = block.getChannelPointer ((size_t) c) + (n - kept);
            float* h = history[(size_t) c].data();
            std::copy (x, x + first, h + start);
            std::copy (x + first, x + kept, h);
        }
        write = (write + n) % size;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (position < fadeLength)
        {
            const int read = ((anchor - 2 - position) % size + size) % size;
            const float g = (float) (position + 1) / (float) (fadeLength + 1);
            for (int c = 0; c < channels; ++c)
            {
                float* x = block.getChannelPointer ((size_t) c) + i;
                const float old = history[(size_t) c][(size_t) read];
                *x = old + g * (*x - old);
            }
            ++position;
        }
        for (int c = 0; c < channels; ++c)
            history[(size_t) c][(size_t) write] = block.getSample (c, i);
        write = write + 1 == size ? 0 : write + 1;
    }
}
