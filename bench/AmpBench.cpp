// The amplifier model's cost per sample: one LSTM step alone, and the whole model (shaping, network, 20 Hz
// high-pass) over blocks. Real time at 48 kHz is 20833 ns per sample; the target is at most about 350.
// The layer runs on the kernels the CPU allows (KwLstmKernels); the Portable case forces the plain x86-64 ones.

#include "ChainBench.h"
#include "engine/dsp/KwAmpModel.h"
#include "engine/dsp/KwOverdrive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Fixed pseudo-random weights in the range a trained model has; the step costs the same for any values.
void fillWeights (KwAmpModel& model)
{
    // Both channels carry the same weights, as a loaded model's do.
    std::srand (1234);
    const KwLstmLayer::Weights w = KwLstmLayer::Weights::Random() * 0.4f;
    const KwLstmLayer::Vector dense = KwLstmLayer::Vector::Random() * 0.3f;
    for (auto& n : model.networks)
    {
        n.lstm.setWeights (w);
        n.dense.weights = dense;
    }
}

// A guitar-like test tone, precomputed so that the loop measures the model only.
std::vector<float> testTone (double sampleRate, int length)
{
    std::vector<float> x ((size_t) length);
    const double increment = 2.0 * 3.14159265358979323846 * 110.0 / sampleRate;
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = 0.4f * (float) (std::sin (i * increment) + 0.3 * std::sin (3.0 * i * increment));
    return x;
}

// The machine may be shared: the fastest repetition is the figure closest to an idle core.
double fastest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }

// Nanoseconds of CPU time per sample (Google Benchmark prints the inverted rate with an "s" suffix).
void setCounters (benchmark::State& state, double samples)
{
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate
                                                                                 | benchmark::Counter::kInvert);
}

// portable: run the plain x86-64 kernels whatever the CPU has (the dispatched ones otherwise).
void lstmLayerForward (benchmark::State& state, bool portable)
{
    KwAmpModel model;
    fillWeights (model);
    model.prepare (48000.0);
    auto& layer = model.networks[0].lstm;
    if (portable)
        layer.kernels = &kwlstm::plainKernels();
    const auto tone = testTone (48000.0, 4800);
    float input[2] = { 0.0f, 0.5f };
    size_t position = 0;
    for (auto _ : state)
    {
        input[0] = tone[position];
        position = position + 1 < tone.size() ? position + 1 : 0;
        layer.forward (input);
        benchmark::DoNotOptimize (layer.hiddenState.data());
    }
    setCounters (state, (double) state.iterations());
}

void BM_LstmLayerForward (benchmark::State& state) { lstmLayerForward (state, false); }
BENCHMARK (BM_LstmLayerForward)->Repetitions (5)->ComputeStatistics ("min", fastest);

void BM_LstmLayerForwardPortable (benchmark::State& state) { lstmLayerForward (state, true); }
BENCHMARK (BM_LstmLayerForwardPortable)->Repetitions (5)->ComputeStatistics ("min", fastest);

// One network step as the model runs it: the LSTM layer with its dense output layer.
void lstmNetworkStep (benchmark::State& state, bool portable)
{
    KwAmpModel model;
    fillWeights (model);
    model.prepare (48000.0);
    auto& network = model.networks[0];
    if (portable)
        network.lstm.kernels = network.dense.kernels = &kwlstm::plainKernels();
    const auto tone = testTone (48000.0, 4800);
    size_t position = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (network.step (tone[position], 0.5f));
        position = position + 1 < tone.size() ? position + 1 : 0;
    }
    setCounters (state, (double) state.iterations());
}

void BM_LstmNetworkStep (benchmark::State& state) { lstmNetworkStep (state, false); }
BENCHMARK (BM_LstmNetworkStep)->Repetitions (5)->ComputeStatistics ("min", fastest);

void BM_LstmNetworkStepPortable (benchmark::State& state) { lstmNetworkStep (state, true); }
BENCHMARK (BM_LstmNetworkStepPortable)->Repetitions (5)->ComputeStatistics ("min", fastest);

// Both audio channels' networks stepped together, as the stereo amplifier runs them; ns per pair of steps.
void BM_LstmNetworkStepPair (benchmark::State& state)
{
    KwAmpModel model;
    fillWeights (model);
    model.prepare (48000.0);
    const auto tone = testTone (48000.0, 4800);
    size_t position = 0;
    for (auto _ : state)
    {
        float left = tone[position], right = -tone[position];
        KwLstmNetwork::stepPair (model.networks[0], model.networks[1], left, right, 0.5f, 0.5f);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
        position = position + 1 < tone.size() ? position + 1 : 0;
    }
    setCounters (state, (double) state.iterations());
}
BENCHMARK (BM_LstmNetworkStepPair)->Repetitions (5)->ComputeStatistics ("min", fastest);

// Feeds the test tone, 128-sample blocks of it on both channels, to process (channels, numSamples) and reports
// ns per sample of one audio channel.
template <typename Process>
void runBlocks (benchmark::State& state, double sampleRate, int channels, Process&& process)
{
    constexpr int block = 128;
    const auto tone = testTone (sampleRate, block * 375);
    std::vector<float> left (block), right (block);
    float* pointers[2] = { left.data(), right.data() };
    size_t position = 0;
    for (auto _ : state)
    {
        std::copy_n (tone.begin() + (long) position, block, left.begin());
        std::copy_n (tone.begin() + (long) position, block, right.begin());
        position = position + 2 * block <= tone.size() ? position + block : 0;
        process (pointers, block);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, (double) state.iterations() * block * channels);
}

// Arguments: sample rate, audio channels. Block of 128 samples.
void BM_AmpModelProcess (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const int channels = (int) state.range (1);
    KwAmpModel model;
    fillWeights (model);
    model.prepare (sampleRate);
    model.setConditioningTarget (0.5f);
    model.reset (true);
    runBlocks (state, sampleRate, channels, [&] (float* const* x, int n) { model.process (x, n, channels); });
}
BENCHMARK (BM_AmpModelProcess)->Args ({ 48000, 1 })->Args ({ 48000, 2 })->Args ({ 96000, 1 })
    ->Unit (benchmark::kMicrosecond)
    ->Repetitions (5)
    ->ComputeStatistics ("min", fastest);

// The amplifier model's input stage alone: negative gain, diode clipper, 20 Hz high-pass, mono.
void BM_AmpModelShape (benchmark::State& state)
{
    KwAmpModel model;
    model.prepare (48000.0);
    model.reset (true);
    runBlocks (state, 48000.0, 1, [&] (float* const* x, int n) { model.shape (x[0], n, 0); });
}
BENCHMARK (BM_AmpModelShape)->Repetitions (5)->ComputeStatistics ("min", fastest);

// The overdrive pedal, stereo; the argument is the drive in percent.
void BM_Overdrive (benchmark::State& state)
{
    KwOverdrive od;
    od.prepare (48000.0);
    od.setDrive ((float) state.range (0) / 100.0f);
    od.reset();
    runBlocks (state, 48000.0, 2, [&] (float* const* x, int n) { od.process (x, n, 2); });
}
BENCHMARK (BM_Overdrive)->Arg (0)->Arg (100)->Repetitions (5)->ComputeStatistics ("min", fastest);

void BM_ChainWithAmpAndOverdrive (benchmark::State& state)
{
    bench::runChain (state, { .settings = { { "isAmpOn", 1.0f }, { "isOverdriveOn", 1.0f } } });
}
BENCHMARK (BM_ChainWithAmpAndOverdrive)->Unit (benchmark::kMicrosecond);
} // namespace
