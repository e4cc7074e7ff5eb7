// The cabinet convolution in the whole chain, and the headphone correction on its own.

#include "ChainBench.h"

#include "engine/dsp/KwConvolution.h"
#include "engine/dsp/KwHeadphoneCorrection.h"

#include <BinaryData.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace bench
{
namespace
{
// The processor reads its default impulse response from the IR folder when it is constructed; the benchmarks run
// with a HOME of their own, so the factory file is put there first.
void installDefaultIR()
{
    const auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                          .getChildFile ("VESKA/IRs/ZVR_AmericanClassic.wav");
    if (file.existsAsFile())
        return;
    file.getParentDirectory().createDirectory();
    file.replaceWithData (BinaryData::ZVR_AmericanClassic_wav, (size_t) BinaryData::ZVR_AmericanClassic_wavSize);
}

void BM_ChainCab (benchmark::State& state)
{
    installDefaultIR();
    runChain (state, { .settings = { { "isCabOn", 1.0f } } });
}
BENCHMARK (BM_ChainCab)->Unit (benchmark::kMicrosecond);

// The default chain with amplifier and cabinet on, mono, 48 kHz, 128-sample blocks.
void BM_ChainAmpCab (benchmark::State& state)
{
    installDefaultIR();
    runChain (state, { .settings = { { "isAmpOn", 1.0f }, { "isCabOn", 1.0f } } });
}
BENCHMARK (BM_ChainAmpCab)->Unit (benchmark::kMicrosecond);

// The cabinet's convolution alone: a 0.2 s response (9600 samples, the factory files' length at 48 kHz) in
// 128-sample blocks; arguments: channels, tail partition length.
struct ConvolutionRun
{
    static constexpr int blockSize = 128;
    std::vector<float> input, output;
    std::unique_ptr<KwConvolution> convolution;

    explicit ConvolutionRun (int tailPartition) : input ((size_t) (2 * blockSize)), output (input.size())
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> response (9600);
        for (size_t i = 0; i < response.size(); ++i)
            response[i] = 0.1f * uniform (random) * std::exp (-0.0005f * (float) i);
        convolution = std::make_unique<KwConvolution> (response.data(), (int) response.size(), blockSize, tailPartition);
        for (auto& x : input)
            x = 0.3f * uniform (random);
    }

    void block (int channels) noexcept
    {
        const float* in[] = { input.data(), input.data() + blockSize };
        float* out[] = { output.data(), output.data() + blockSize };
        convolution->process (in, out, channels, blockSize);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
};

void BM_CabConvolution (benchmark::State& state)
{
    ConvolutionRun run ((int) state.range (1));
    for (auto _ : state)
        run.block ((int) state.range (0));
    const double audioSeconds = (double) state.iterations() * ConvolutionRun::blockSize / 48000.0;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_CabConvolution)->ArgsProduct ({ { 1, 2 }, { 512, 1024, 2048 } })->Unit (benchmark::kMicrosecond);

// The slowest block of every 16 (the longest tail period's worth): a block that carries more of the work than its
// share is what misses a deadline.
void BM_CabConvolutionWorstBlock (benchmark::State& state)
{
    ConvolutionRun run ((int) state.range (1));
    for (auto _ : state)
    {
        double worst = 0.0;
        for (int b = 0; b < 16; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            run.block ((int) state.range (0));
            worst = std::max (worst, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        state.SetIterationTime (worst);
    }
}
BENCHMARK (BM_CabConvolutionWorstBlock)
    ->ArgsProduct ({ { 1, 2 }, { 512, 1024, 2048 } })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

void BM_HeadphoneCorrection (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    constexpr int blockSize = 128;
    KwHeadphoneCorrection eq;
    eq.selectModelByName ("HD280 PRO");
    eq.prepare (48000.0);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.3f * (float) std::sin (0.0144 * i + c));
    juce::dsp::AudioBlock<float> block (buffer);
    for (auto _ : state)
    {
        eq.process (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const double audioSeconds = (double) state.iterations() * blockSize / 48000.0;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_HeadphoneCorrection)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
} // namespace bench
