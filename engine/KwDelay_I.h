#pragma once

#include "engine/KwSwitchEdge.h"
#include "engine/ParameterBinding.h"
#include "engine/dsp/KwDelay.h"
#include "engine/dsp/KwRelaxed.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The delay's parameter listener. Switching the delay on clears it; switching it off with spill-over set keeps
// its echoes sounding without new input for 15 s (a one-shot timer on the message thread ends the tail).
// The audio thread finds both switches itself at the start of a block, so no block runs between a switch and
// what it does.
class KwDelay_I : public juce::AudioProcessorValueTreeState::Listener,
                  public juce::Timer
{
public:
    static constexpr int spillOverMs = 15000;

    KwDelay_I();
    ~KwDelay_I() override;

    void bind (juce::AudioProcessorValueTreeState& state);
    // Audio thread: the engine for the rate, every setting re-read from the parameters, then cleared.
    void prepare (double sampleRate, int blockSize);
    // Audio thread: runs the delay when it is on, its spill-over tail while one is active, otherwise nothing.
    void process (juce::dsp::AudioBlock<float>& block, bool stereoInput) noexcept;
    // Audio thread.
    void reset() noexcept;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    KwDelay engine;
    // Tap-tempo times in milliseconds of the high-resolution counter; message thread only.
    double previousTapMs = 0.0;
    double lastTapMs = 0.0;
    KwRelaxed<bool> tailActive { false };
    params::Raw isDelayOn = nullptr;
    params::Raw isDelaySyncOn = nullptr;
    params::Raw isDelayDigitalAnalog = nullptr;
    params::Raw isDelayMonoStereo = nullptr;
    params::Raw isDelaySpillOverOn = nullptr;
    params::Raw delayLevel = nullptr;
    params::Raw delayFeedback = nullptr;
    params::Raw delayTimeDivision = nullptr;
    params::Raw delayBpm = nullptr;

private:
    juce::AudioProcessorValueTreeState* boundState = nullptr;
    KwSwitchEdge onSwitch;

    JUCE_DECLARE_NON_COPYABLE (KwDelay_I)
};
