#pragma once

// A processor on a data folder of the test's own making: the folder is emptied first, and the stage-mode file
// and preset files the test names are written before the processor reads them.

#include "support/MessageLoop.h"
#include "engine/KwPluginAudioProcessor.h"
#include "state/StageMode.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace stagetest
{
inline juce::File dataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VESKA");
}

inline juce::File presetsFolder() { return dataFolder().getChildFile ("Presets"); }
inline juce::File stageModeFile() { return presetsFolder().getChildFile ("StageMode.json"); }

inline void writeBytes (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

inline juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

// The default document, changed by `edit`, as the text of a file.
inline juce::String documentText (const std::function<void (juce::var&)>& edit = {})
{
    auto document = stagemode::createDefaultDocument();
    if (edit)
        edit (document);
    return stagemode::toFileText (document);
}

inline void setMidiText (juce::var& document, const char* key, const char* text)
{
    document["MIDI"].getDynamicObject()->setProperty (key, text);
}

// Starts from an empty data folder; a non-empty `stageModeText` becomes the stage-mode file first.
inline std::unique_ptr<KwPluginAudioProcessor> makeProcessor (const juce::String& stageModeText = {})
{
    dataFolder().deleteRecursively();
    if (stageModeText.isNotEmpty())
        writeBytes (stageModeFile(), stageModeText);
    return std::make_unique<KwPluginAudioProcessor>();
}

using testutil::pumpUntil;
inline void pump (int milliseconds) { testutil::pumpMessages (milliseconds); }

// One block of MIDI through processBlock (the processor prepared for 48 kHz, 64 samples), then the message loop
// until the stage commands have run.
inline void sendMidiBlock (KwPluginAudioProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& m : messages)
        midi.addEvent (m, position++);
    processor.processBlock (buffer, midi);
    pump (50);
}

struct CountingListener : KwPluginAudioProcessor::StageModeListener
{
    int calls = 0;
    void stageModeChanged() override { ++calls; }
};
} // namespace stagetest
