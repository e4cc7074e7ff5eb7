#pragma once

// The editor's panels on a processor of their own: a fresh data folder with the installed factory content.

#include "state/StageTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace paneltest
{
using stagetest::makeProcessor;
using stagetest::pump;
using stagetest::pumpUntil;
using stagetest::presetsFolder;
using stagetest::readBytes;
using stagetest::stageModeFile;
using stagetest::writeBytes;

// MIDI through the audio callback, then the message loop until the stage commands have run.
inline void sendMidi (KwPluginAudioProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    stagetest::sendMidiBlock (processor, messages);
}

// An overlay shown inside a parent, as the editor holds it.
struct Shown
{
    juce::Component parent;
    explicit Shown (juce::Component& overlay, int width = 900, int height = 500)
    {
        parent.setSize (width, height);
        parent.addChildComponent (overlay);
        overlay.setBounds (0, 0, width, height);
        overlay.setVisible (true);
    }
};

inline void setValue (KwPluginAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float valueOf (KwPluginAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}
} // namespace paneltest
