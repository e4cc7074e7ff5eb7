#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// What a MIDI message is to the stage commands: 0 program change, 1 controller, 2 note on, 3 note off, -1 none.
using MidiMappingKind = int;

// Status high nibble 0xC is a program change, 0xB a controller, 0x9 with a velocity a note on, 0x8 or 0x9 with
// velocity 0 a note off; the channel is ignored. Messages too short for their status are of no kind.
MidiMappingKind classifyMidiMessage (const juce::MidiMessage& message);

// The first data byte (program, controller or note number) for kinds 0 to 3, else -1.
int midiMessageNumber (const juce::MidiMessage& message, MidiMappingKind kind);

// Which MIDI message runs which stage command, and the mapping texts of the stage-mode file:
// kindPrefix + kindWord + number, e.g. "PC 5", "CC CTRL 7", "CC ON 64", "CC OFF 64".
struct MidiMappingTable
{
    static constexpr int numCommands = 20;

    std::array<int, numCommands> number {};
    std::array<MidiMappingKind, numCommands> kind {};
    std::array<juce::String, 4> kindPrefix { "PC ", "CC ", "CC ", "CC " };
    std::array<juce::String, 4> kindWord { "", "CTRL ", "ON ", "OFF " };

    MidiMappingTable() { kind.fill (-1); }

    // Lowest command index whose kind and number equal the message's; -1 when there is none.
    int findCommand (const juce::MidiMessage& message) const;

    // The command's mapping text, with or without the kind word ("CC ON 64" or "CC 64"); the empty text for a
    // command without a mapping or an index outside the table.
    juce::String mappingText (int command, bool withKindWord) const;

    // Reads a mapping text of the stage-mode file. The number is the integer at the end of the text; the kind
    // comes from "PC ", or "CC " with "CTRL ", "OFF " or else note on, anywhere in the text and case-sensitive.
    // A text with neither leaves the command unmapped.
    void setFromText (int command, const juce::String& text);

    // Gives the command a kind and number; indexes outside the table are ignored.
    void set (int command, MidiMappingKind newKind, int newNumber);

    // Largest number among the commands of this kind; the lowest int when none has it.
    int largestNumber (MidiMappingKind ofKind) const;

    // The digits at the end of the text as an int (negative after a minus sign, 0 without digits); numbers too
    // large for an int saturate instead of wrapping.
    static int trailingNumber (const juce::String& text);
};
