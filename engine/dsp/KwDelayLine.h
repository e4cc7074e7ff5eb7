#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Circular fractional delay line. Both indices step backwards one sample per sample (each sample: reads, one
// read-index step, one write), so a read at delay d returns the value written d samples earlier, linearly
// interpolated between the two neighbouring samples. Sized only by its owner's prepare(); never allocates while
// processing.
struct KwDelayLine
{
    std::vector<float> buffer = std::vector<float> (2, 0.0f);
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    float delay = 0.0f;
    float fraction = 0.0f;
    int32_t integerPart = 0;
    int32_t size = 2;
    int32_t maxDelay = 1;

    // Sizes the line for delays up to newMaxDelay samples (at least 1) and clears it.
    void setMaxDelay (int32_t newMaxDelay)
    {
        maxDelay = std::max<int32_t> (1, newMaxDelay);
        size = maxDelay + 1;
        buffer.assign ((size_t) size, 0.0f);
        writeIndex = readIndex = 0;
    }

    float read (float newDelay, bool advance) noexcept
    {
        // Below one sample (and NaN, which fails every comparison) reads at one sample; above the maximum at it.
        float d = newDelay >= 1.0f ? newDelay : 1.0f;
        d = std::min (d, (float) maxDelay);
        delay = d;
        integerPart = (int32_t) d;
        fraction = d - (float) integerPart;

        // Both indices stay in [0, size) and the delay is at most size - 1, so one subtraction wraps a position
        // (a division per read and write cost more than the rest of a chorus voice).
        int32_t a = readIndex + integerPart;
        a = a >= size ? a - size : a;
        const int32_t b = a + 1 >= size ? a + 1 - size : a + 1;
        const float va = buffer[(size_t) a];
        const float out = va + (buffer[(size_t) b] - va) * fraction;
        if (advance)
            readIndex = previous (readIndex);
        return out;
    }

    void write (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        writeIndex = previous (writeIndex);
    }

    int32_t previous (int32_t index) const noexcept { return index == 0 ? size - 1 : index - 1; }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = readIndex = 0;
    }
};
