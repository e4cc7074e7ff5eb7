#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KwPluginAudioProcessor;

// The one place the engine reaches up to the editor: the processor answers a host's createEditor() through this,
// and the editor's own layer (ui/) defines it, so that the engine builds without seeing any of the screens.
juce::AudioProcessorEditor* createProcessorEditor (KwPluginAudioProcessor& processor);
