#pragma once

#include "engine/ParameterBinding.h"
#include "engine/ParameterTable.h"
#include "engine/dsp/KwDynamicDetector.h"
#include "engine/dsp/KwRelaxed.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// Dynamic control: every 33 ms on the message thread, each enabled slot sets its target parameter to
// rhythm + (lead - rhythm) * control, control being the detector's lead amount (0..1), as a host-visible change
// gesture. The volume targets (-12..12 dB) are normalised as (v + 12) / 24. Enabling a slot arms the detector and
// asks for its reset, which runs at the start of the next detection block.
class KwDynamicControl_I : public juce::AudioProcessorValueTreeState::Listener,
                           public juce::Timer
{
public:
    static constexpr int morphIntervalMs = 33;
    static constexpr int slotCount = parameters::dynamicSlotCount;

    KwDynamicControl_I() = default;
    ~KwDynamicControl_I() override;

    void bind (juce::AudioProcessorValueTreeState& state);
    // Message thread: the state the morph writes to; starts the morph timer.
    void setParameterState (juce::AudioProcessorValueTreeState* state);
    // Audio thread, outside the blocks: the detector for the rate, balance, smoothing and every slot re-read.
    void prepare (double sampleRate, int blockSize);

    // Audio thread.
    bool shouldDetect() const noexcept { return params::isOn (isDynControlOn) && detector.armed; }
    void detect (const juce::dsp::AudioBlock<float>& block, float inputGain) noexcept;
    void resetDetector() noexcept { detector.reset(); }

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void updateArmed() noexcept;
    void timerCallback() override;

    KwDynamicDetector detector;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    const char* const* targetIds = parameters::dynamicTargets;
    std::array<KwRelaxed<bool>, slotCount> on {};
    std::array<KwRelaxed<float>, slotCount> rhythm {};
    std::array<KwRelaxed<float>, slotCount> lead {};
    params::Raw isDynControlOn = nullptr;
    params::Raw dynBal = nullptr;
    params::Raw dynSmooth = nullptr;

private:
    struct SlotParameters
    {
        params::Raw on = nullptr, rhythm = nullptr, lead = nullptr;
    };
    std::array<SlotParameters, slotCount> slotParameters {};
    juce::AudioProcessorValueTreeState* boundState = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KwDynamicControl_I)
};
