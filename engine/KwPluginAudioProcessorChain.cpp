// Block preparation and the per-block signal chain of the processor.

#include "engine/KwPluginAudioProcessor.h"

#include <cmath>

namespace
{
enum ChainSwitch : std::uint32_t
{
    lowCutSwitch = 1u << 0,
    compressorSwitch = 1u << 1,
    overdriveSwitch = 1u << 2,
    ampSwitch = 1u << 3,
    ampChannel2 = 1u << 4,
    cabinetSwitch = 1u << 5,
    highCutSwitch = 1u << 6,
};
} // namespace

void KwPluginAudioProcessor::prepareToPlay (double newSampleRate, int newBlockSize)
{
    if (! prepared || (int) newSampleRate != (int) sampleRate || newBlockSize != blockSize)
    {
        prepared = true;
        sampleRate = newSampleRate;
        blockSize = newBlockSize;

        meters.prepare (sampleRate);
        tuner.prepare (sampleRate, blockSize);
        dynamicControl.prepare (sampleRate, blockSize);
        inputGain = decibelsToGain (params::value (inputGaindBRaw));
        outputGain = decibelsToGain (params::value (outputGaindBRaw));
        prePostEQ.prepare (sampleRate);
        noiseGate.prepare (sampleRate, blockSize);
        compressor.prepare (sampleRate, blockSize);
        overdrive.prepare (sampleRate);
        chorus.prepare (sampleRate, blockSize);
        phaser.prepare (sampleRate, blockSize);
        amp.prepare (sampleRate, blockSize);
        cabIR.prepare (sampleRate, blockSize);
        headphoneCorrection.prepare (sampleRate);
        delay.prepare (sampleRate, blockSize);
        reverb.prepare (sampleRate, blockSize);
        limiter.prepare (sampleRate, blockSize);
        limiter.setThreshold (-0.5f);
        switchFade.prepare (sampleRate);
    }

    // Running states are cleared on every call, also when nothing had to be re-derived; the networks keep theirs.
    resetRequested = false;
    resetRunningStates (false);
    // Nothing plays yet that a switch could jump from.
    soundSwitchesSeen = soundSwitches.load();
    lastChainSwitches = chainSwitches();
}

// MIDI, a requested reset and the host transport are handled before the check for an empty buffer,
// so they are served even by a block without audio channels.
void KwPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Messages are only handed over here; handleAsyncUpdate acts on them later on the message
    // thread.
    if (! midi.isEmpty() && pendingMidi.push (midi))
        triggerAsyncUpdate();

    const juce::ScopedNoDenormals noDenormals;

    // The exchange reads and clears the flag in one step, so a request made meanwhile by another
    // thread is not lost.
    if (resetRequested.exchange (false))
        resetDspNow();

    if (! runningStandalone)
        readHostPosition();

    if (buffer.getNumChannels() == 0)
        return;

    // A device may deliver more samples than it announced (JACK and PipeWire can change the period while
    // running): the units are sized for blockSize, so longer blocks run as consecutive sub-blocks.
    juce::dsp::AudioBlock<float> whole (buffer);
    const int total = buffer.getNumSamples();
    // At least 1, or the loop below would never advance. With a blockSize of 512, a block of 1200
    // samples runs as 512, 512 and 176.
    const int step = juce::jmax (1, blockSize);
    for (int start = 0; start < total; start += step)
    {
        auto part = whole.getSubBlock ((size_t) start, (size_t) juce::jmin (step, total - start));
        if (! processSubBlock (part))
        {
            // A NaN anywhere silences the whole block and clears every unit except the tuner.
            resetDspNow();
            buffer.clear();
            return;
        }
    }
}

bool KwPluginAudioProcessor::processSubBlock (juce::dsp::AudioBlock<float>& block)
{
    const int bufferChannels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();
    int processed = 1;

    if (getTotalNumInputChannels() == 2 && bufferChannels == 2)
    {
        if (inputMode == inputMix)
            juce::FloatVectorOperations::add (block.getChannelPointer (0), block.getChannelPointer (1), n);
        else if (inputMode == inputStereo)
            processed = 2;
    }
    auto input = block.getSubsetChannelBlock (0, (size_t) processed);

    // A new preset or state is faded in from what played (switchFade), so it may take its place at once: the
    // amplifier's conditioning does not ramp toward it for 150 ms.
    bool switched = false;
    if (const auto switches = soundSwitches.load(); switches != soundSwitchesSeen)
    {
        soundSwitchesSeen = switches;
        amp.snapConditioning();
        switched = true;
    }
    switched = startSwitchedUnits() || switched;

    if (tuner.isActive())
    {
        tuner.process (block.getChannelPointer (0), processed == 2 ? block.getChannelPointer (1) : nullptr, n);
        if (tuner.isMuted())
            input.multiplyBy (0.0f);
    }

    if (dynamicControl.shouldDetect())
        dynamicControl.detect (input, inputGain);

    if (prePostEQ.isLowCutOn())
        prePostEQ.processLowCut (input);

    noiseGate.detect (input);

    block.multiplyBy (inputGain.load());
    meters.updateInput (input);

    if (compressor.isOn())
        compressor.process (input);
    else
        compressor.follow (input);

    phaser.processAt (input, monoPre);
    chorus.processAt (input, monoPre);

    if (overdrive.isOn())
        overdrive.process (input);

    if (amp.isOn())
        amp.process (input);

    if (cabIR.isOn())
        cabIR.process (block, processed);

    if (prePostEQ.isHighCutOn())
        prePostEQ.processHighCut (input);
    noiseGate.applyGain (input);

    phaser.processAt (input, monoPost);
    chorus.processAt (input, monoPost);

    if (runningStandalone && headphoneCorrection.isEnabled())
        headphoneCorrection.process (input);

    if (processed == 1 && bufferChannels >= 2)
    {
        block.getSingleChannelBlock (1).copyFrom (block.getSingleChannelBlock (0));
        processed = 2;
    }
    auto output = block.getSubsetChannelBlock (0, (size_t) processed);

    phaser.processAt (output, stereoPost);
    chorus.processAt (output, stereoPost);

    delay.process (output, inputMode == inputStereo);
    reverb.process (output);

    block.multiplyBy (outputGain.load());
    meters.updateOutput (block);

    if (runningStandalone)
        limiter.processBlock (output);

    // Checked again after the chain ran: a change that landed while this block was processed fades in from its
    // first sample as well (the next block then takes it up as above and starts the fade afresh).
    if (switched || soundSwitches.load() != soundSwitchesSeen || chainSwitches() != lastChainSwitches)
        switchFade.begin();
    switchFade.process (block);

    for (int c = 0; c < bufferChannels; ++c)
    {
        const float* samples = block.getChannelPointer ((size_t) c);
        for (int i = 0; i < n; ++i)
            if (std::isnan (samples[i]))
                return false;
    }
    return true;
}

std::uint32_t KwPluginAudioProcessor::chainSwitches() const noexcept
{
    const auto bit = [] (bool on, ChainSwitch which) { return on ? (std::uint32_t) which : 0u; };
    return bit (prePostEQ.isLowCutOn(), lowCutSwitch) | bit (compressor.isOn(), compressorSwitch)
           | bit (overdrive.isOn(), overdriveSwitch) | bit (amp.isOn(), ampSwitch) | bit (amp.ch1orCh2, ampChannel2)
           | bit (cabIR.isOn(), cabinetSwitch) | bit (prePostEQ.isHighCutOn(), highCutSwitch);
}

bool KwPluginAudioProcessor::startSwitchedUnits() noexcept
{
    const auto now = chainSwitches();
    const auto changed = now ^ lastChainSwitches;
    const auto switchedOn = changed & now;
    lastChainSwitches = now;
    // Filters and networks that stood still hold the sound of long ago; the compressor's detectors kept following.
    if ((switchedOn & overdriveSwitch) != 0)
        overdrive.reset();
    if ((switchedOn & ampSwitch) != 0 || (changed & ampChannel2) != 0)
        amp.clearSignalState();
    if ((switchedOn & cabinetSwitch) != 0)
        cabIR.reset();
    return changed != 0;
}

void KwPluginAudioProcessor::readHostPosition()
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    hostPosition = *position;
    const bool playing = position->getIsPlaying();
    if (playing && ! hostWasPlaying)
        resetTimeBasedEffects();
    hostWasPlaying = playing;
    // A host may report any double; only a tempo an integer can hold is taken, the last one stays otherwise.
    if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm >= 1.0 && *bpm < 1.0e6)
        hostBpm = (int) *bpm;
}

void KwPluginAudioProcessor::resetDsp()
{
    resetRequested = true;
}

void KwPluginAudioProcessor::resetDspNow()
{
    // Passing true also clears the network state, which prepareToPlay leaves alone; only the amp
    // receives this flag.
    resetRunningStates (true);
}

// Every unit except the tuner.
void KwPluginAudioProcessor::resetRunningStates (bool clearNetworkState)
{
    meters.clear();
    dynamicControl.resetDetector();
    noiseGate.reset();
    compressor.reset();
    overdrive.reset();
    amp.reset (clearNetworkState);
    cabIR.reset();
    prePostEQ.reset();
    headphoneCorrection.reset();
    chorus.reset();
    phaser.reset();
    delay.reset();
    reverb.reset();
    limiter.reset();
    switchFade.reset();
}

// Limited to the modulation, delay and reverb units, so the gate, compressor and amp run on
// undisturbed when the transport starts.
void KwPluginAudioProcessor::resetTimeBasedEffects()
{
    chorus.reset();
    phaser.reset();
    delay.reset();
    reverb.reset();
}
