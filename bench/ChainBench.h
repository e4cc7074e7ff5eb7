#pragma once

// Shared set-up of the whole-processor benchmarks: a prepared processor, a block of guitar-like input, and the
// real-time factor (seconds of audio per second of CPU) as a counter.

#include "engine/KwPluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace bench
{
struct ChainRun
{
    double sampleRate = 48000.0;
    int blockSize = 128;
    bool stereoInput = false;
    // Parameter values set before preparing, by ID in real units, over the parameter defaults.
    std::vector<std::pair<const char*, float>> settings;
};

void runChain (benchmark::State& state, const ChainRun& run);
} // namespace bench
