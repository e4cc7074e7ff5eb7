#pragma once

// Zero-latency partitioned convolution y = x * h of one or two channels with one response h (the non-uniform
// scheme). The head, h[0, 2T), runs in uniform partitions of B samples (the prepared maximum block size rounded up
// to a power of two) through overlap-save transforms of 2B points: every call transforms what has arrived of the
// current partition, so output leaves with no latency whatever the call's length. The tail, h[2T, end), runs in
// partitions of T samples (a power of two, at least B): a period of T samples comes in whole, the next period
// transforms it, multiplies and accumulates in step with the samples arriving, and transforms back, and the period
// after that plays the result; the head's length pays for those two periods. So no block carries the tail's work
// whole: the forward and the inverse transform fall in different blocks, the products spread between them.
//
// Spectra are split (one array of real parts, one of imaginary parts) so the multiply-accumulate is one pass over
// the bins (KwConvolutionKernels); both channels keep their own input history and share the response's spectra, so
// each load of a partition serves two channels.
//
// Built off the audio thread; reset and process allocate nothing, lock nothing and may run on the audio thread.

#include "engine/dsp/KwFftwPlan.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class KwConvolution
{
public:
    static constexpr int maxChannels = 2;

    // `tailPartition` is rounded up to a power of two and to at least the head's partition.
    KwConvolution (const float* response, int length, int maximumBlockSize, int tailPartition);
    ~KwConvolution();

    // Clears every channel's history.
    void reset() noexcept;
    // Convolves `numSamples` samples (any count) of channels [0, channels); input and output may be the same arrays.
    void process (const float* const* input, float* const* output, int channels, int numSamples) noexcept;

    int getResponseLength() const noexcept { return responseLength; }
    int getHeadPartition() const noexcept { return head.partition; }
    int getTailPartition() const noexcept { return tail.partition; }
    int getTailPartitions() const noexcept { return tail.count; }

private:
    struct Floats
    {
        explicit Floats (size_t count = 0) : p (count > 0 ? kwAllocateFloats (count) : nullptr) {}
        ~Floats() { kwFreeFloats (p); }
        Floats (Floats&& o) noexcept : p (o.p) { o.p = nullptr; }
        Floats& operator= (Floats&& o) noexcept
        {
            std::swap (p, o.p);
            return *this;
        }
        float* p;
    };

    // One uniformly partitioned convolution of `count` partitions of `partition` samples each. A spectrum is
    // `stride` real parts followed by `stride` imaginary parts (bins beyond partition + 1 stay zero).
    struct Stage
    {
        int partition = 0, count = 0, stride = 0;
        std::unique_ptr<KwRealFft> fft;
        Floats h; // the response's partitions' spectra, scaled by the inverse transform's 1 / (2 * partition)
        struct Channel
        {
            Floats input;  // the previous partition's samples, then the current one's
            Floats x;      // the last `count` input spectra, a ring
            Floats acc;    // the older partitions' share of the current partition's output
            Floats sum;    // the spectrum to transform back
            Floats time;   // the inverse transform's result; tail: then the samples to transform next
            Floats output; // tail: the output due over the current period
        };
        std::array<Channel, maxChannels> channels;
        int newest = 0; // ring slot of the newest complete input spectrum
        int filled = 0; // samples of the current partition already in
        int done = 0;   // tail: partitions already in the accumulator

        bool active() const noexcept { return count > 0; }
        size_t spectrum (int index) const noexcept { return (size_t) index * 2 * (size_t) stride; }
        void build (const float* response, int length, int partitionLength, bool keepsOutput);
        void clear() noexcept;
        int slotOfAge (int age) const noexcept { return (newest - age + 2 * count) % count; }
        // Transforms each channel's input into ring slot `slot`.
        void transformInput (int channelCount, int slot) noexcept;
        // Adds the response's partitions firstPart to lastPart, each times the input spectrum `part - lag` older than
        // the newest, into the accumulators.
        void accumulate (int channelCount, int firstPart, int lastPart, int lag) noexcept;
        // sum = accumulator + the spectrum in `slot` times the response's first partition, transformed back.
        void sumWithFirst (int channelCount, int slot) noexcept;
        // The current partition is complete, its spectrum in `slot`: that becomes the newest, the input moves on by
        // a partition and the accumulators start again.
        void advance (int channelCount, int slot) noexcept;
    };

    void processPiece (const float* const* input, float* const* output, int channels, int offset, int n) noexcept;

    int responseLength = 0;
    Stage head, tail;
};
