#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwOverdrive.h"

// The processor's overdrive member: listens to "odDrive", "odTone" and "odLevel" and runs the pedal while
// "isOverdriveOn" is on.
class KwOverdrive_I : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ~KwOverdrive_I() override;

    void bind (juce::AudioProcessorValueTreeState& state);
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // New rate: redesigns the filters, then re-applies drive, tone and level from the raw values.
    void prepare (double sampleRate);
    bool isOn() const noexcept { return params::isOn (isOverdriveOn); }
    void process (juce::dsp::AudioBlock<float>& block) noexcept;
    void reset() noexcept { overdrive.reset(); }

    KwOverdrive overdrive;

private:
    juce::AudioProcessorValueTreeState* boundState = nullptr;
    params::Raw isOverdriveOn = nullptr, drive = nullptr, tone = nullptr, level = nullptr;
};
