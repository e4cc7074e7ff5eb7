/*
 * Connects three knob parameters and the audio blocks to the overdrive unit. bind fetches the raw
 * values and registers for changes, which parameterChanged then forwards one at a time. bind
 * belongs before prepare, which reads the knobs through those raw values.
 */
#include "engine/KwOverdrive_I.h"

namespace
{
// The on switch is not in the list because isOn reads its raw value directly.
constexpr const char* listenedIds[] = { "odDrive", "odTone", "odLevel" };
} // namespace

KwOverdrive_I::~KwOverdrive_I()
{
    if (boundState != nullptr)
        for (const auto* id : listenedIds)
            boundState->removeParameterListener (id, this);
}

void KwOverdrive_I::bind (juce::AudioProcessorValueTreeState& state)
{
    isOverdriveOn = params::raw (state, "isOverdriveOn");
    drive = params::raw (state, "odDrive");
    tone = params::raw (state, "odTone");
    level = params::raw (state, "odLevel");
    boundState = &state;
    for (const auto* id : listenedIds)
        state.addParameterListener (id, this);
}

void KwOverdrive_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "odDrive")
        overdrive.setDrive (newValue);
    else if (parameterID == "odTone")
        overdrive.setTone (newValue);
    else if (parameterID == "odLevel")
        overdrive.setLevel (newValue);
}

void KwOverdrive_I::prepare (double sampleRate)
{
    overdrive.prepare (sampleRate);
    overdrive.setDrive (params::value (drive, 0.5f));
    overdrive.setTone (params::value (tone, 0.5f));
    overdrive.setLevel (params::value (level, 0.5f));
}

void KwOverdrive_I::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    // The block needs at least one channel; for a mono block the second pointer is null and the
    // count passed on is 1.
    float* channels[2] = { block.getChannelPointer (0),
                           block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr };
    overdrive.process (channels, (int) block.getNumSamples(), (int) std::min<size_t> (block.getNumChannels(), 2));
}
