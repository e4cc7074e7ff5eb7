#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KwPluginAudioProcessor;

// The one place the editor reaches the standalone application, which owns the devices: the standalone layer
// (host/) defines this, so that the screens build without seeing the holder.
// The device selector for the audio settings sheet, on the standalone holder's device manager and the processor's
// headphone correction; null when the program is not the standalone application or no holder exists.
std::unique_ptr<juce::Component> createDeviceSelector (KwPluginAudioProcessor& processor);
