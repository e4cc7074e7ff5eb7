/*
 * Runs the plate reverb per block and keeps its tail sounding after a switch-off with spill-over.
 * The listener and the timer act on the message side, process on the audio side; they meet in
 * tailActive and in onSwitch's count of switch-offs.
 */
#include "engine/KwReverb_I.h"

void KwReverb_I::bind (juce::AudioProcessorValueTreeState& state)
{
    isReverbOnRaw = params::raw (state, "isReverbOn");
    isReverbSpillOverOnRaw = params::raw (state, "isReverbSpillOverOn");
    reverbLevelRaw = params::raw (state, "reverbLevel");
    params::listen (state, this, { "isReverbOn", "isReverbSpillOverOn", "reverbLevel" });
}

void KwReverb_I::prepare (double sampleRate, int blockSize)
{
    unit.prepare (sampleRate, blockSize);
    unit.setLevel (params::value (reverbLevelRaw, 0.25f));
}

void KwReverb_I::reset() noexcept
{
    // Takes the switch as already handled, so the next block sees no edge and does not reset the
    // unit again.
    onSwitch.settle (params::isOn (isReverbOnRaw));
    unit.reset();
}

void KwReverb_I::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    unit.runRequestedReset();
    const bool on = params::isOn (isReverbOnRaw);
    if (onSwitch.startsAfresh (on, params::isOn (isReverbSpillOverOnRaw), tailActive))
        unit.reset();
    if (on)
        unit.processBlock (block);
    else if (tailActive)
        unit.renderBlock (block, true);
}

void KwReverb_I::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "isReverbOn")
    {
        if (params::integerOf (newValue) == 1)
        {
            tailActive = false;
            stopTimer();
            return;
        }
        // Counted even without spill-over, so off and on between two blocks still restarts the
        // network.
        onSwitch.toldOff();
        if (params::isOn (isReverbSpillOverOnRaw))
        {
            // startsAfresh may have set this already; the countdown starts only here.
            tailActive = true;
            startTimer (spillOverMs);
        }
    }
    else if (parameterID == "reverbLevel")
        unit.setLevel (newValue);
}

void KwReverb_I::timerCallback()
{
    tailActive = false;
    // JUCE timers repeat until stopped; this makes it one-shot.
    stopTimer();
}
