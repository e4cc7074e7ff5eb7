#include "ChainBench.h"

#include <cmath>

namespace bench
{
void runChain (benchmark::State& state, const ChainRun& run)
{
    auto processor = std::make_unique<KwPluginAudioProcessor>();
    const int channels = run.stereoInput ? 2 : 1;
    processor->setPlayConfigDetails (channels, 2, run.sampleRate, run.blockSize);
    // From the parameter table's defaults (every unit off), not the default preset a new processor loads, so each
    // case costs exactly the units it names.
    for (auto* p : processor->getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
    for (const auto& [id, value] : run.settings)
        if (auto* p = processor->apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    if (run.stereoInput)
        processor->inputMode = inputStereo;
    processor->prepareToPlay (run.sampleRate, run.blockSize);

    // The input is made before timing starts: computed per block, its four sines cost about 5 us, two thirds of
    // the whole chain with every unit off. About a second of it, in whole blocks, is replayed; at 48 and 96 kHz
    // that is exactly 110 cycles, so the replay has no seam.
    const int blocks = (int) std::ceil (run.sampleRate / run.blockSize);
    const double increment = 2.0 * 3.14159265358979323846 * 110.0 / run.sampleRate;
    juce::AudioBuffer<float> input (2, blocks * run.blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const double p = increment * i;
            input.setSample (c, i, 0.3f * (float) (std::sin (p) + 0.3 * std::sin (3.0 * p + c)));
        }

    juce::AudioBuffer<float> buffer (2, run.blockSize);
    juce::MidiBuffer midi;
    int block = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, block * run.blockSize, run.blockSize);
        block = (block + 1) % blocks;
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

// Stereo input with every effect on: chorus and phaser after the mono-to-stereo copy, the analog ping-pong delay
// and the reverb, besides the cut filters, gate, compressor and overdrive. The amplifier and the cabinet stay off
// here; the second case adds them, which doubles their cost because stereo input runs two of each.
const std::vector<std::pair<const char*, float>> everyEffect = {
    { "isLowCutOn", 1 },  { "isHighCutOn", 1 }, { "isGateOn", 1 },           { "isCompOn", 1 },
    { "isOverdriveOn", 1 }, { "isChorusOn", 1 }, { "isChorusMonoStereo", 2 }, { "isPhaserOn", 1 },
    { "isPhaserMonoStereo", 2 }, { "isDelayOn", 1 }, { "isDelayDigitalAnalog", 1 }, { "isDelayMonoStereo", 1 },
    { "isReverbOn", 1 },
};

void BM_ChainEveryEffectOn (benchmark::State& state)
{
    ChainRun run;
    run.stereoInput = true;
    run.settings = everyEffect;
    runChain (state, run);
}
BENCHMARK (BM_ChainEveryEffectOn)->Unit (benchmark::kMicrosecond);

void BM_ChainEverythingOnStereo (benchmark::State& state)
{
    ChainRun run;
    run.stereoInput = true;
    run.settings = everyEffect;
    run.settings.push_back ({ "isAmpOn", 1 });
    run.settings.push_back ({ "isCabOn", 1 });
    runChain (state, run);
}
BENCHMARK (BM_ChainEverythingOnStereo)->Unit (benchmark::kMicrosecond);
} // namespace
} // namespace bench
