#pragma once

// What the plug-in hosting tests and the processor's own reference render share: the state they set up and the
// order in which a DI is played, so that a bundle in a host and the processor itself get the very same calls.

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace hostedrender
{
// Most of the chain switched on, away from the defaults (unnormalised values); tempo-independent, with no
// dynamic control (its morphing runs on a timer, not in step with the blocks).
inline const std::vector<std::pair<const char*, float>> stateParameters {
    { "isAmpOn", 1.0f },        { "isCabOn", 1.0f },          { "isOverdriveOn", 1.0f },  { "odDrive", 0.6f },
    { "isCompOn", 1.0f },       { "compCompression", 0.4f },  { "isLowCutOn", 1.0f },     { "isHighCutOn", 1.0f },
    { "isDelayOn", 1.0f },      { "delayLevel", 0.4f },       { "delayFeedback", 0.3f },  { "delayBpm", 100.0f },
    { "isDelaySyncOn", 0.0f },  { "isReverbOn", 1.0f },       { "reverbLevel", 0.3f },    { "isChorusOn", 1.0f },
    { "inputGaindB", 3.0f },    { "outputGaindB", -2.0f },    { "ch1orCh2", 1.0f },       { "fxVisible", 3.0f },
};
constexpr const char* stateImpulseResponse = "ZVR_BritClassic.wav";
constexpr int stateEditorWidth = 1040;
constexpr int stateEditorHeight = 800;

// Prepares, plays silence for a while (the cabinet's convolution takes its impulse response on a background
// thread; once it has, silence leaves every unit in the same state whenever that happened), then plays the DI into
// the first input; returns the first output. The processor is not prepared again before the DI: the framework's
// LV2 host answers a prepare with a new instance, whose impulse response would be loading again.
inline std::vector<float> renderLikeTheHost (juce::AudioProcessor& p, const std::vector<float>& di, double rate, int block)
{
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        juce::Thread::sleep (5);
    }

    std::vector<float> out (di.size());
    for (size_t start = 0; start < di.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, di.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, di.data() + start, n);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) start);
    }
    return out;
}
} // namespace hostedrender
