#pragma once

// The processor as a plug-in wrapper makes it: the wrapper type is set while it is constructed, and the program is
// no standalone application, so the host's play head is read and the standalone-only steps are left out.

#include "engine/KwPluginAudioProcessor.h"

#include <memory>

inline std::unique_ptr<KwPluginAudioProcessor> makeHostedProcessor()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<KwPluginAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
