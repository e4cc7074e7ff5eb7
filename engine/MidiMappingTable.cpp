#include "engine/MidiMappingTable.h"

#include <cstdint>
#include <limits>

namespace
{
bool isMapped (MidiMappingKind kind) noexcept { return kind >= 0 && kind <= 3; }
} // namespace

MidiMappingKind classifyMidiMessage (const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size < 2)
        return -1;
    const auto* data = message.getRawData();
    switch (data[0] >> 4)
    {
        case 0xC:
            return 0;
        case 0xB:
            return size >= 3 ? 1 : -1;
        case 0x9:
            if (size < 3)
                return -1;
            return data[2] != 0 ? 2 : 3;
        case 0x8:
            return size >= 3 ? 3 : -1;
        default:
            return -1;
    }
}

int midiMessageNumber (const juce::MidiMessage& message, MidiMappingKind kind)
{
    if (! isMapped (kind) || message.getRawDataSize() < 2)
        return -1;
    return message.getRawData()[1];
}

int MidiMappingTable::findCommand (const juce::MidiMessage& message) const
{
    const auto messageKind = classifyMidiMessage (message);
    if (messageKind == -1)
        return -1;
    const int messageNumber = midiMessageNumber (message, messageKind);
    for (int i = 0; i < numCommands; ++i)
        if (kind[(size_t) i] == messageKind && number[(size_t) i] == messageNumber)
            return i;
    return -1;
}

juce::String MidiMappingTable::mappingText (int command, bool withKindWord) const
{
    if (command < 0 || command >= numCommands || ! isMapped (kind[(size_t) command]))
        return {};
    const auto k = (size_t) kind[(size_t) command];
    return kindPrefix[k] + (withKindWord ? kindWord[k] : juce::String()) + juce::String (number[(size_t) command]);
}

void MidiMappingTable::setFromText (int command, const juce::String& text)
{
    MidiMappingKind parsed = -1;
    if (text.contains ("PC "))
        parsed = 0;
    else if (text.contains ("CC "))
        parsed = text.contains ("CTRL ") ? 1 : (text.contains ("OFF ") ? 3 : 2);
    set (command, parsed, trailingNumber (text));
}

void MidiMappingTable::set (int command, MidiMappingKind newKind, int newNumber)
{
    if (command < 0 || command >= numCommands)
        return;
    kind[(size_t) command] = newKind;
    number[(size_t) command] = newNumber;
}

int MidiMappingTable::largestNumber (MidiMappingKind ofKind) const
{
    int largest = std::numeric_limits<int>::min();
    for (int i = 0; i < numCommands; ++i)
        if (kind[(size_t) i] == ofKind)
            largest = juce::jmax (largest, number[(size_t) i]);
    return largest;
}

int MidiMappingTable::trailingNumber (const juce::String& text)
{
    // juce::String::getTrailingIntValue overflows (undefined behaviour) on long digit runs that a hand-edited
    // file may hold; this reads the same numbers and clamps the rest.
    constexpr std::int64_t limit = std::numeric_limits<int>::max();
    const auto begin = text.getCharPointer();
    auto t = begin.findTerminatingNull();
    std::int64_t value = 0, scale = 1;
    bool negative = false;
    while (t != begin)
    {
        --t;
        const auto c = *t;
        if (c < '0' || c > '9')
        {
            negative = c == '-';
            break;
        }
        if (scale <= limit)
        {
            value = juce::jmin (limit, value + scale * (c - '0'));
            scale *= 10;
        }
        else if (c != '0')
        {
            value = limit;
        }
    }
    return (int) (negative ? -value : value);
}
