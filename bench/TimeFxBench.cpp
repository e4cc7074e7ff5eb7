// Direct cases of the time units at 48 kHz in 128-sample blocks; ns_per_sample is the cost of one (stereo)
// sample of audio.

#include "engine/dsp/KwDelay.h"
#include "engine/dsp/KwDynamicDetector.h"
#include "engine/dsp/KwTuner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

// One second of a two-channel guitar-like tone, played in a loop.
struct Input
{
    std::vector<float> left, right;
    int position = 0;

    Input() : left ((size_t) rate), right ((size_t) rate)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            const double p = 2.0 * 3.14159265358979323846 * 110.0 * (double) i / rate;
            left[i] = 0.3f * (float) (std::sin (p) + 0.3 * std::sin (3.0 * p));
            right[i] = 0.3f * (float) (std::sin (p) + 0.3 * std::sin (3.0 * p + 1.0));
        }
    }

    // Copies the next block into the work buffers.
    void next (float* l, float* r)
    {
        // 48000 / 128 is exactly 375 blocks, so the loop uses the whole second before it wraps.
        // 110 Hz and its third harmonic complete whole cycles in that second, so the jump back to
        // the start is seamless.
        if (position + blockSize > (int) left.size())
            position = 0;
        std::copy_n (left.data() + position, blockSize, l);
        std::copy_n (right.data() + position, blockSize, r);
        position += blockSize;
    }
};

// Shared by the cases below; call it after the loop, when the iteration count is final.
void report (benchmark::State& state)
{
    const auto samples = (double) state.iterations() * blockSize;
    // The inverted rate is time per counted unit, and counting in units of 1e-9 samples turns
    // seconds into nanoseconds. For example, 1,000,000 samples in 0.01 s count as 0.001, a rate of
    // 0.1, which inverts to 10 ns.
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed ((int64_t) samples);
}

void BM_Delay (benchmark::State& state, int stereoMode, int analogMode)
{
    KwDelay delay;
    delay.prepare (rate);
    delay.setStereoMode (stereoMode);
    delay.setAnalogMode (analogMode);
    delay.setLevel (0.5f);
    delay.setFeedback (0.6f);
    // Cleared after the settings are in, the same order KwDelay_I::prepare uses.
    delay.reset();
    Input input;
    std::vector<float> l (blockSize), r (blockSize);
    float* channels[2] = { l.data(), r.data() };
    for (auto _ : state)
    {
        // The delay works in place, so each iteration needs fresh input; otherwise it would be fed
        // its own output.
        input.next (l.data(), r.data());
        // The last two arguments match those KwDelay_I::process passes: false means the delay is
        // on rather than playing out a tail, and true means stereo input.
        delay.process (channels, blockSize, 2, false, true);
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK_CAPTURE (BM_Delay, AnalogPingPong, 1, 1);
BENCHMARK_CAPTURE (BM_Delay, DigitalDualMono, 0, 0);

// Includes the analysis that runs once every 6144 samples.
void BM_Tuner (benchmark::State& state)
{
    KwTuner tuner;
    tuner.prepare (rate, blockSize);
    Input input;
    std::vector<float> l (blockSize), r (blockSize);
    // 6144 samples are 48 blocks, so one iteration in 48 carries the analysis and the reported
    // figure is the average over both kinds of block.
    for (auto _ : state)
    {
        input.next (l.data(), r.data());
        tuner.process (l.data(), r.data(), blockSize);
        benchmark::DoNotOptimize (tuner.detectedFrequency.load());
    }
    report (state);
}
BENCHMARK (BM_Tuner);

void BM_DynamicDetector (benchmark::State& state)
{
    KwDynamicDetector detector;
    detector.prepare (rate);
    detector.setBalance (0.5f);
    detector.setSmoothing (0.5f);
    detector.reset();
    Input input;
    std::vector<float> l (blockSize), r (blockSize);
    const float* channels[2] = { l.data(), r.data() };
    for (auto _ : state)
    {
        input.next (l.data(), r.data());
        detector.process (channels, 2, blockSize, 1.0f);
        // The detector gets read-only channels and leaves its result in control; reading it here
        // keeps that result in use.
        benchmark::DoNotOptimize (detector.control.load());
    }
    report (state);
}
BENCHMARK (BM_DynamicDetector);
} // namespace
