#include "ChainBench.h"

#include <cmath>

namespace bench
{
void runChain (benchmark::State& state, const ChainRun& run)
{
    auto processor = std::make_unique<KwPluginAudioProcessor>();
    const int channels = run.stereoInput ? 2 : 1;
    processor->setPlayConfigDetails (channels, 2, run.sampleRate, run.blockSize);
    for (const auto& [id, value] : run.settings)
        if (auto* p = processor->apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    if (run.stereoInput)
        processor->inputMode = inputStereo;
    processor->prepareToPlay (run.sampleRate, run.blockSize);

    juce::AudioBuffer<float> buffer (2, run.blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double increment = 2.0 * 3.14159265358979323846 * 110.0 / run.sampleRate;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            double p = phase;
            for (int i = 0; i < run.blockSize; ++i, p += increment)
                x[i] = 0.3f * (float) (std::sin (p) + 0.3 * std::sin (3.0 * p + c));
        }
        phase = std::fmod (phase + increment * run.blockSize, 2.0 * 3.14159265358979323846);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) state.iterations() * run.blockSize / run.sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed ((int64_t) state.iterations() * run.blockSize);
}

namespace
{
void BM_ChainDefault (benchmark::State& state)
{
    runChain (state, {});
}
BENCHMARK (BM_ChainDefault)->Unit (benchmark::kMicrosecond);
} // namespace
} // namespace bench
