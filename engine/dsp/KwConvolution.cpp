#include "engine/dsp/KwConvolution.h"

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

// acc += x * h over split spectra of `stride` bins, for `channels` input spectra against one response spectrum,
// loaded once for both.
template <int channels>
void multiplyAdd (float* const* acc, const float* const* x, const float* __restrict h, int stride) noexcept
{
    float* __restrict ar0 = acc[0];
    float* __restrict ai0 = acc[0] + stride;
    const float* __restrict xr0 = x[0];
    const float* __restrict xi0 = x[0] + stride;
    float* __restrict ar1 = acc[channels - 1];
    float* __restrict ai1 = acc[channels - 1] + stride;
    const float* __restrict xr1 = x[channels - 1];
    const float* __restrict xi1 = x[channels - 1] + stride;
    const float* __restrict hRe = h;
    const float* __restrict hIm = h + stride;
    for (int b = 0; b < stride; ++b)
    {
        const float hr = hRe[b], hi = hIm[b];
        ar0[b] += xr0[b] * hr - xi0[b] * hi;
        ai0[b] += xr0[b] * hi + xi0[b] * hr;
        if constexpr (channels == 2)
        {
            ar1[b] += xr1[b] * hr - xi1[b] * hi;
            ai1[b] += xr1[b] * hi + xi1[b] * hr;
        }
    }
}

// sum = acc + x * h.
void multiplyAddInto (float* __restrict sum, const float* __restrict acc, const float* __restrict x,
                      const float* __restrict h, int stride) noexcept
{
    for (int b = 0; b < stride; ++b)
    {
        sum[b] = acc[b] + (x[b] * h[b] - x[stride + b] * h[stride + b]);
        sum[stride + b] = acc[stride + b] + (x[b] * h[stride + b] + x[stride + b] * h[b]);
    }
}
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

void KwConvolution::Stage::accumulate (int channelCount, int part, int age) noexcept
{
    const size_t at = spectrum (slotOfAge (age));
    float* acc[] = { channels[0].acc.p, channels[1].acc.p };
    const float* x[] = { channels[0].x.p + at, channels[1].x.p + at };
    if (channelCount == 2)
        multiplyAdd<2> (acc, x, h.p + spectrum (part), stride);
    else
        multiplyAdd<1> (acc, x, h.p + spectrum (part), stride);
}

void KwConvolution::Stage::sumWithFirst (int channelCount, int slot) noexcept
{
    for (int c = 0; c < channelCount; ++c)
    {
        auto& ch = channels[(size_t) c];
        multiplyAddInto (ch.sum.p, ch.acc.p, ch.x.p + spectrum (slot), h.p, stride);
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
    head.build (response, std::min (responseLength, tailLength), headPartition, false);
    if (responseLength > tailLength)
        tail.build (response + tailLength, responseLength - tailLength, tailLength, true);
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
        for (int part = 1; part < head.count; ++part)
            head.accumulate (channels, part, part - 1);
    }
    else
    {
        head.filled += n;
    }

    if (! tail.active())
        return;
    tail.filled += n;
    // The older partitions' share of the next period's output, in step with the samples that have come in.
    const int due = (int) ((long long) (tail.count - 1) * tail.filled / t);
    while (tail.done < due)
    {
        ++tail.done;
        tail.accumulate (channels, tail.done, tail.done - 1);
    }
    if (tail.filled < t)
        return;

    const int tailSlot = (tail.newest + 1) % tail.count;
    tail.transformInput (channels, tailSlot);
    tail.sumWithFirst (channels, tailSlot);
    for (int c = 0; c < channels; ++c)
    {
        auto& ch = tail.channels[(size_t) c];
        std::memcpy (ch.output.p, ch.time.p + t, sizeof (float) * (size_t) t);
    }
    tail.advance (channels, tailSlot);
}
