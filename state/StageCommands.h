#pragma once

#include "engine/MidiMappingTable.h"

#include <juce_osc/juce_osc.h>

// The command tables built from a stage-mode document: per command its OSC address ("/VESKA" + the "OSC" text),
// the OSC column text of the command table and its MIDI mapping.
struct StageModeTables
{
    juce::StringArray oscAddresses, commandMappingTexts;
    MidiMappingTable midiMapping;
    // Per command the address it listens at. A text JUCE refuses as an OSC address gets the empty text here (and
    // is named in `refused`): its command keeps its entry in `oscAddresses` but no message can reach it.
    juce::StringArray listenAddresses;
    juce::StringArray refused;
};

StageModeTables buildStageModeTables (const juce::var& document, const juce::StringArray& commandIds);

// The UDP port the stage commands listen at (9093). Test processes move it to a free port of their own before they
// construct a processor, so that they can run side by side.
int stageCommandOscPort() noexcept;
void setStageCommandOscPort (int port) noexcept;
