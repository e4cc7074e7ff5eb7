#pragma once

// Which MIDI message runs which stage command.
struct MidiMappingTable
{
};
