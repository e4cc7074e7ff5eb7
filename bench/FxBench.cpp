// Direct cases of the effect units, one unit each at 48 kHz in 128-sample blocks; the argument is the channel
// count. Reported as time_per_sample (per sample frame, all channels; nanoseconds).

#include "engine/dsp/KwChorus.h"
#include "engine/dsp/KwComp.h"
#include "engine/dsp/KwLimiter.h"
#include "engine/dsp/KwPhaser.h"
#include "engine/dsp/KwPlateReverb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

void runUnit (benchmark::State& state, KwAudioFx<float>& unit)
{
    const int channels = (int) state.range (0);
    unit.prepare (rate, blockSize);
    unit.reset();

    // Guitar-like input: a decaying pair of partials, loud enough to drive the dynamics units.
    std::vector<std::vector<float>> input (2, std::vector<float> (blockSize * 64));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
        {
            const double t = (double) i / rate;
            input[c][i] = (float) (0.8 * std::exp (-3.0 * t) * (std::sin (2.0 * 3.14159265 * 110.0 * t)
                                                                 + 0.3 * std::sin (2.0 * 3.14159265 * 330.0 * t + c)));
        }

    std::vector<float> left (blockSize), right (blockSize);
    float* pointers[] = { left.data(), right.data() };
    size_t offset = 0;
    for (auto _ : state)
    {
        std::copy_n (input[0].begin() + (long) offset, blockSize, left.begin());
        std::copy_n (input[1].begin() + (long) offset, blockSize, right.begin());
        offset = (offset + blockSize) % input[0].size();
        unit.process (pointers, blockSize, channels);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    const double samples = (double) state.iterations() * blockSize;
    // CPU seconds per sample frame, printed with its SI prefix (for example "9.6ns").
    state.counters["time_per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Compressor (benchmark::State& state)
{
    KwComp<float> unit;
    unit.setThreshold (0.8f);
    runUnit (state, unit);
}

void BM_Limiter (benchmark::State& state)
{
    KwLimiter<float> unit;
    unit.setThreshold (-0.5f);
    runUnit (state, unit);
}

void BM_Chorus (benchmark::State& state)
{
    KwChorus<float> unit;
    runUnit (state, unit);
}

void BM_Phaser (benchmark::State& state)
{
    KwPhaser<float> unit;
    runUnit (state, unit);
}

void BM_PlateReverb (benchmark::State& state)
{
    KwPlateReverb<float> unit;
    unit.setLevel (0.5f);
    runUnit (state, unit);
}
} // namespace

BENCHMARK (BM_Compressor)->Arg (1)->Arg (2);
BENCHMARK (BM_Limiter)->Arg (1)->Arg (2);
BENCHMARK (BM_Chorus)->Arg (1)->Arg (2);
BENCHMARK (BM_Phaser)->Arg (1)->Arg (2);
BENCHMARK (BM_PlateReverb)->Arg (2);
