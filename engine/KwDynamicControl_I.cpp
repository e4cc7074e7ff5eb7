#include "engine/KwDynamicControl_I.h"

#include "engine/ConsoleLog.h"

namespace
{
// Slots whose target is a volume in -12..12 dB.
bool isVolumeSlot (int slot) { return slot == 1 || slot == 3; }

juce::String slotId (const char* prefix, int slot) { return prefix + juce::String (slot); }

// bind and the destructor both walk this list, so each listener that was added is also removed.
constexpr const char* slotPrefixes[] = { "isDynOn_", "dynRhytmVal_", "dynLeadVal_" };
} // namespace

KwDynamicControl_I::~KwDynamicControl_I()
{
    // The timer goes first, so that no callback can run while the object is being torn down.
    stopTimer();
    // Without a bind no listener was registered, so there is nothing to remove.
    if (boundState == nullptr)
        return;
    boundState->removeParameterListener ("dynBal", this);
    boundState->removeParameterListener ("dynSmooth", this);
    for (int i = 0; i < slotCount; ++i)
        for (auto* prefix : slotPrefixes)
            boundState->removeParameterListener (slotId (prefix, i), this);
}

void KwDynamicControl_I::bind (juce::AudioProcessorValueTreeState& state)
{
    boundState = &state;
    isDynControlOn = params::raw (state, "isDynControlOn");
    dynBal = params::raw (state, "dynBal");
    dynSmooth = params::raw (state, "dynSmooth");
    params::listen (state, this, { "dynBal", "dynSmooth" });
    // Each slot owns three parameters whose ids end in its index; slot 2 uses "isDynOn_2",
    // "dynRhytmVal_2" and "dynLeadVal_2".
    for (int i = 0; i < slotCount; ++i)
    {
        auto& slot = slotParameters[(size_t) i];
        slot.on = params::raw (state, slotId ("isDynOn_", i));
        slot.rhythm = params::raw (state, slotId ("dynRhytmVal_", i));
        slot.lead = params::raw (state, slotId ("dynLeadVal_", i));
        for (auto* prefix : slotPrefixes)
            state.addParameterListener (slotId (prefix, i), this);
    }
}

void KwDynamicControl_I::setParameterState (juce::AudioProcessorValueTreeState* state)
{
    parameterState = state;
    // A later call only swaps the pointer and leaves the running timer alone. Passing null does
    // not stop the timer; timerCallback then returns early.
    if (state != nullptr && ! isTimerRunning())
        startTimer (morphIntervalMs);
}

void KwDynamicControl_I::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    detector.prepare (sampleRate);
    detector.setBalance (params::value (dynBal, 0.5f));
    detector.setSmoothing (params::value (dynSmooth, 0.5f));
    if (parameterState == nullptr)
        return;
    // Listeners report changes only, so the values that already stand are copied here.
    for (int i = 0; i < slotCount; ++i)
    {
        const auto& slot = slotParameters[(size_t) i];
        on[(size_t) i] = params::integerPart (slot.on) != 0;
        rhythm[(size_t) i] = params::value (slot.rhythm);
        lead[(size_t) i] = params::value (slot.lead);
    }
    // Runs after the loop because it looks at all the switches together.
    updateArmed();
}

void KwDynamicControl_I::detect (const juce::dsp::AudioBlock<float>& block, float inputGain) noexcept
{
    // The detector takes at most two channels; the pointer of an absent one stays null.
    const int numChannels = juce::jmin (2, (int) block.getNumChannels());
    const float* channels[2] = { nullptr, nullptr };
    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);
    detector.process (channels, numChannels, (int) block.getNumSamples(), inputGain);
}

void KwDynamicControl_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "dynBal")
    {
        detector.setBalance (newValue);
        return;
    }
    if (parameterID == "dynSmooth")
    {
        detector.setSmoothing (newValue);
        return;
    }

    const int slot = parameterID.getTrailingIntValue();
    if (slot < 0 || slot >= slotCount)
        return;
    if (parameterID.contains ("isDynOn_"))
    {
        on[(size_t) slot] = params::integerOf (newValue) != 0;
        consoleLog (LogLevel::info, "Setting Dynamic Slot %i Enable: %i", slot, (int) on[(size_t) slot].load());
        updateArmed();
    }
    else if (parameterID.contains ("dynRhytmVal_"))
    {
        rhythm[(size_t) slot] = newValue;
        consoleLog (LogLevel::info, "Setting Dynamic Slot %i Rhythm: %.2f", slot, (double) newValue);
    }
    else if (parameterID.contains ("dynLeadVal_"))
    {
        lead[(size_t) slot] = newValue;
        consoleLog (LogLevel::info, "Setting Dynamic Slot %i Lead: %.2f", slot, (double) newValue);
    }
}

// One detector serves all slots, so it is armed while at least one is on. Each call that finds a
// slot on requests a reset, even if the change was another slot being switched off.
void KwDynamicControl_I::updateArmed() noexcept
{
    bool any = false;
    for (const auto& slotOn : on)
        any = any || slotOn;
    if (any)
        detector.requestReset(); // a newly enabled slot starts from rhythm
    detector.armed = any;
}

void KwDynamicControl_I::timerCallback()
{
    if (parameterState == nullptr || ! detector.armed || ! params::isOn (isDynControlOn))
        return;

    // Clamping keeps the result between the two end points, whichever of them is larger.
    const float c = juce::jlimit (0.0f, 1.0f, detector.control.load());
    for (int i = 0; i < slotCount; ++i)
    {
        if (! on[(size_t) i])
            continue;
        auto* parameter = parameterState->getParameter (targetIds[i]);
        if (parameter == nullptr)
            continue;
        // With rhythm -6, lead 0 and c 0.5, v is -3 dB, which a volume slot turns into (-3 + 12) /
        // 24 = 0.375. Other slots pass v on as it is, so their end points must already be
        // normalised to 0..1.
        float v = rhythm[(size_t) i] + (lead[(size_t) i] - rhythm[(size_t) i]) * c;
        if (isVolumeSlot (i))
            v = (v + 12.0f) / 24.0f;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (v);
        parameter->endChangeGesture();
    }
}
