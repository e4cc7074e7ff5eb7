#include "engine/dsp/KwConvolution.h"

#include "engine/dsp/KwConvolutionKernels.h"

#include <algorithm>
#include <cstring>

namespace
{
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Arrays padded to whole vectors of the widest instruction set, so the loops need no remainder.
constexpr int vectorFloats = 16;

} // namespace

void KwConvolution::Stage::build (const float* response, int length, int partitionLength, bool keepsOutput)
{
    partition = partitionLength;
    count = length > 0 ? (length + partition - 1) / partition : 0;
    if (count == 0)
        return;
    stride = (partition + 1 + vectorFloats - 1) / vectorFloats * vectorFloats;
    const int points = 2 * partition;
    fft = std::make_unique<KwRealFft> (points, stride);

    h = Floats (spectrum (count));
    Floats padded ((size_t) points);
    const float scale = 1.0f / (float) points;
    for (int part = 0; part < count; ++part)
    {
        const int start = part * partition;
        const int n = std::min (partition, length - start);
        std::fill (padded.p, padded.p + points, 0.0f);
        std::copy (response + start, response + start + n, padded.p);
        float* spectrumOfPart = h.p + spectrum (part);
        fft->forward (padded.p, spectrumOfPart);
        for (int b = 0; b < 2 * stride; ++b)
            spectrumOfPart[b] *= scale;
    }

    for (auto& ch : channels)
    {
        ch.input = Floats ((size_t) points);
        ch.x = Floats (spectrum (count));
        ch.acc = Floats (spectrum (1));
        ch.sum = Floats (spectrum (1));
        ch.time = Floats ((size_t) points);
        if (keepsOutput)
            ch.output = Floats ((size_t) partition);
    }
}

void KwConvolution::Stage::clear() noexcept
{
    if (! active())
        return;
    const auto zero = [] (Floats& f, size_t n) {
        if (f.p != nullptr)
            std::fill (f.p, f.p + n, 0.0f);
    };
    for (auto& ch : channels)
    {
        zero (ch.input, 2 * (size_t) partition);
        zero (ch.x, spectrum (count));
        zero (ch.acc, spectrum (1));
        zero (ch.output, (size_t) partition);
        zero (ch.time, 2 * (size_t) partition);
    }
    newest = 0;
    filled = 0;
    done = 0;
}

void KwConvolution::Stage::transformInput (int channelCount, int slot) noexcept
{
    for (int c = 0; c < channelCount; ++c)
        fft->forward (channels[(size_t) c].input.p, channels[(size_t) c].x.p + spectrum (slot));
}

void KwConvolution::Stage::accumulate (int channelCount, int firstPart, int lastPart, int lag) noexcept
{
    const auto& kernels = kwconv::kernels();
    const float* x0[kwconv::maxParts];
    const float* x1[kwconv::maxParts];
    const float* hs[kwconv::maxParts];
    for (int part = firstPart; part <= lastPart;)
    {
        int parts = 0;
        for (; parts < kwconv::maxParts && part <= lastPart; ++parts, ++part)
        {
            const size_t at = spectrum (slotOfAge (part - lag));
            x0[parts] = channels[0].x.p + at;
            x1[parts] = channels[1].x.p + at;
            hs[parts] = h.p + spectrum (part);
        }
        kernels.accumulate (channels[0].acc.p, x0, channelCount == 2 ? channels[1].acc.p : nullptr, x1, hs, parts,
                            stride);
    }
}

void KwConvolution::Stage::sumWithFirst (int channelCount, int slot) noexcept
{
    const auto& kernels = kwconv::kernels();
    for (int c = 0; c < channelCount; ++c)
    {
        auto& ch = channels[(size_t) c];
        kernels.multiplyAddInto (ch.sum.p, ch.acc.p, ch.x.p + spectrum (slot), h.p, stride);
        fft->inverse (ch.sum.p, ch.time.p);
    }
}

void KwConvolution::Stage::advance (int channelCount, int slot) noexcept
{
    newest = slot;
    filled = 0;
    done = 0;
    for (int c = 0; c < channelCount; ++c)
    {
        auto& ch = channels[(size_t) c];
        std::memcpy (ch.input.p, ch.input.p + partition, sizeof (float) * (size_t) partition);
        std::fill (ch.acc.p, ch.acc.p + spectrum (1), 0.0f);
    }
}

KwConvolution::KwConvolution (const float* response, int length, int maximumBlockSize, int tailPartition)
    : responseLength (std::max (0, length))
{
    const int headPartition = nextPowerOfTwo (std::max (1, maximumBlockSize));
    const int tailLength = std::max (headPartition, nextPowerOfTwo (std::max (1, tailPartition)));
    // The head covers two tail periods: one for the tail's partition to come in whole, one to work on it.
    const int headLength = 2 * tailLength;
    head.build (response, std::min (responseLength, headLength), headPartition, false);
    if (responseLength > headLength)
        tail.build (response + headLength, responseLength - headLength, tailLength, true);
    reset();
}

KwConvolution::~KwConvolution() = default;

void KwConvolution::reset() noexcept
{
    head.clear();
    tail.clear();
}

void KwConvolution::process (const float* const* input, float* const* output, int channels, int numSamples) noexcept
{
    if (! head.active())
        return;
    channels = std::clamp (channels, 1, maxChannels);
    for (int offset = 0; offset < numSamples;)
    {
        const int n = std::min (numSamples - offset, head.partition - head.filled);
        processPiece (input, output, channels, offset, n);
        offset += n;
    }
}

// One piece within the head's current partition (and so within the tail's current period, a whole number of head
// partitions long).
void KwConvolution::processPiece (const float* const* input, float* const* output, int channels, int offset,
                                  int n) noexcept
{
    const int p = head.partition;
    const int t = tail.partition;
    for (int c = 0; c < channels; ++c)
    {
        std::memcpy (head.channels[(size_t) c].input.p + p + head.filled, input[c] + offset, sizeof (float) * (size_t) n);
        if (tail.active())
            std::memcpy (tail.channels[(size_t) c].input.p + t + tail.filled, input[c] + offset,
                         sizeof (float) * (size_t) n);
    }

    // What has arrived of the current partition goes to the slot of the oldest spectrum, which no sum needs now.
    const int slot = (head.newest + 1) % head.count;
    head.transformInput (channels, slot);
    head.sumWithFirst (channels, slot);
    for (int c = 0; c < channels; ++c)
    {
        float* out = output[c] + offset;
        const float* y = head.channels[(size_t) c].time.p + p + head.filled;
        if (tail.active())
        {
            const float* late = tail.channels[(size_t) c].output.p + tail.filled;
            for (int i = 0; i < n; ++i)
                out[i] = y[i] + late[i];
        }
        else
        {
            std::memcpy (out, y, sizeof (float) * (size_t) n);
        }
    }

    if (head.filled + n == p)
    {
        head.advance (channels, slot);
        // Partition j multiplies the spectrum j partitions older than the coming one.
        head.accumulate (channels, 1, head.count - 1, 1);
    }
    else
    {
        head.filled += n;
    }

    if (! tail.active())
        return;
    // The tail's work on the period that came in last is spread over the current one: its transform in the
    // first piece, the multiply-accumulate in step with the samples that come in, the inverse transform in the
    // last piece. Its result is the output of the next period.
    if (tail.filled == 0)
    {
        const int tailSlot = (tail.newest + 1) % tail.count;
        for (int c = 0; c < channels; ++c)
            tail.fft->forward (tail.channels[(size_t) c].time.p, tail.channels[(size_t) c].x.p + tail.spectrum (tailSlot));
        tail.newest = tailSlot;
    }
    tail.filled += n;
    const int due = (int) ((long long) tail.count * tail.filled / t);
    if (tail.done < due)
    {
        tail.accumulate (channels, tail.done, due - 1, 0);
        tail.done = due;
    }
    if (tail.filled < t)
        return;

    for (int c = 0; c < channels; ++c)
    {
        auto& ch = tail.channels[(size_t) c];
        tail.fft->inverse (ch.acc.p, ch.time.p);
        std::memcpy (ch.output.p, ch.time.p + t, sizeof (float) * (size_t) t);
        // The period just complete, with the one before it, waits in `time` for the next piece's transform.
        std::memcpy (ch.time.p, ch.input.p, sizeof (float) * 2 * (size_t) t);
    }
    tail.advance (channels, tail.newest);
}
