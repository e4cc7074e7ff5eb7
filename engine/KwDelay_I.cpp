#include "engine/KwDelay_I.h"

#include "engine/ConsoleLog.h"

namespace
{
// The IDs whose changes reach the engine; the other delay switches are read through their raw values.
constexpr const char* listenedIds[] = { "isDelayOn",         "delayLevel", "delayFeedback",       "delayTimeDivision",
                                        "delayBpm",          "isDelayMonoStereo", "isDelayDigitalAnalog" };
} // namespace

KwDelay_I::KwDelay_I()
    : lastTapMs (juce::Time::getMillisecondCounterHiRes())
{
}

// Ends the timer and the parameter callbacks before the members they use go away. The bound state
// must therefore outlive this object; if bind never ran there is nothing to unregister.
KwDelay_I::~KwDelay_I()
{
    stopTimer();
    if (boundState != nullptr)
        for (auto* id : listenedIds)
            boundState->removeParameterListener (id, this);
}

void KwDelay_I::bind (juce::AudioProcessorValueTreeState& state)
{
    boundState = &state;
    isDelayOn = params::raw (state, "isDelayOn");
    isDelaySyncOn = params::raw (state, "isDelaySyncOn");
    isDelayDigitalAnalog = params::raw (state, "isDelayDigitalAnalog");
    isDelayMonoStereo = params::raw (state, "isDelayMonoStereo");
    isDelaySpillOverOn = params::raw (state, "isDelaySpillOverOn");
    delayLevel = params::raw (state, "delayLevel");
    delayFeedback = params::raw (state, "delayFeedback");
    delayTimeDivision = params::raw (state, "delayTimeDivision");
    delayBpm = params::raw (state, "delayBpm");
    for (auto* id : listenedIds)
        state.addParameterListener (id, this);
}

void KwDelay_I::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    engine.prepare (sampleRate);
    engine.setStereoMode (params::integerPart (isDelayMonoStereo));
    engine.setAnalogMode (params::integerPart (isDelayDigitalAnalog));
    engine.setLevel (params::value (delayLevel, 0.2f));
    engine.setFeedback (params::value (delayFeedback, 0.25f));
    engine.setBpm (params::value (delayBpm, 80.0f));
    engine.setDivisionIndex (params::integerOf (params::value (delayTimeDivision, 8.0f)));
    reset();
}

void KwDelay_I::reset() noexcept
{
    onSwitch.settle (params::isOn (isDelayOn));
    engine.reset();
}

void KwDelay_I::process (juce::dsp::AudioBlock<float>& block, bool stereoInput) noexcept
{
    // Read once, so that the whole block acts on one switch position even if the parameter changes
    // meanwhile.
    const bool on = params::isOn (isDelayOn);
    // A fresh delay never replays old echoes.
    if (onSwitch.startsAfresh (on, params::isOn (isDelaySpillOverOn), tailActive))
        engine.reset();
    // Off with no tail: the block passes through untouched.
    if (! on && ! tailActive)
        return;

    const int numChannels = juce::jmin (2, (int) block.getNumChannels());
    if (numChannels == 0)
        return;
    // With one channel both entries point to channel 0, so the second is still a valid pointer.
    // Channels beyond the second are not processed.
    float* channels[2] = { block.getChannelPointer (0), block.getChannelPointer ((size_t) (numChannels - 1)) };
    engine.process (channels, (int) block.getNumSamples(), numChannels, ! on, stereoInput);
}

void KwDelay_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isDelayOn")
    {
        const bool on = params::integerOf (newValue) == 1;
        if (! on)
            onSwitch.toldOff();
        consoleLog (LogLevel::info, "Setting Delay Enable: %i", params::integerOf (newValue));
        if (on)
        {
            tailActive = false;
            stopTimer();
        }
        else if (params::isOn (isDelaySpillOverOn))
        {
            tailActive = true;
            startTimer (spillOverMs);
        }
    }
    else if (parameterID == "delayLevel")
        engine.setLevel (newValue);
    else if (parameterID == "delayFeedback")
        engine.setFeedback (newValue);
    else if (parameterID == "delayTimeDivision")
        engine.setDivisionIndex (params::integerOf (newValue));
    else if (parameterID == "delayBpm")
        engine.setBpm (newValue);
    else if (parameterID == "isDelayMonoStereo")
        engine.setStereoMode (params::integerOf (newValue));
    else if (parameterID == "isDelayDigitalAnalog")
        engine.setAnalogMode (params::integerOf (newValue));
}

// A JUCE timer repeats until stopped, so stopping it here makes it one-shot. Once the flag is down
// and the delay is off, process returns early.
void KwDelay_I::timerCallback()
{
    tailActive = false;
    stopTimer();
}
