#include "engine/KwPluginAudioProcessor.h"

void KwPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void KwPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ignoreUnused (data, sizeInBytes);
}

juce::File KwPluginAudioProcessor::getDefaultPresetFile() const
{
    return presetsFolder.getChildFile ("Default.xml");
}

void KwPluginAudioProcessor::setActivePresetFile (const juce::File& file, bool loadNow, bool clearSlot)
{
    juce::ignoreUnused (loadNow, clearSlot);
    if (file.existsAsFile())
        activePresetPath = file.getFullPathName();
}
