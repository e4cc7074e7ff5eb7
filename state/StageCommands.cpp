#include "engine/KwPluginAudioProcessor.h"

void KwPluginAudioProcessor::executeStageCommand (int index)
{
    if (index < 0 || index >= commandIds.size())
        return;
}

void KwPluginAudioProcessor::oscMessageReceived (const juce::OSCMessage& message)
{
    juce::ignoreUnused (message);
}

void KwPluginAudioProcessor::handleMidiMessage (const juce::MidiMessage& message)
{
    juce::ignoreUnused (message);
}
