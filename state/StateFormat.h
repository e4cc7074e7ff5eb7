#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>

// The container shared by the processor state and the preset files, byte for byte the framework's binary XML form:
// "VC2!", the byte count n of the XML text as a 32-bit little-endian number, the text (declaration, one blank, the
// root element on one line), a NUL. A reader takes min(n, size - 8) bytes of text.
//
// Everything read here may be damaged or hostile, and the framework's readers are not safe on such input (its XML
// parser reads past its buffer on malformed UTF-8 and loops forever on stray processing instructions inside an
// element; ValueTree::readFromData spins on huge counts). So the text is checked first: valid UTF-8 and a
// well-formed document of the plain kind the framework writes (elements, distinct attributes, whitespace and
// comments, within the limits below), and only then handed to the framework's parser.
namespace stateformat
{
inline constexpr const char* rootTag = "VESKA_STATE";
inline constexpr const char* writerVersion = VESKA_VERSION_STRING;

// Texts longer than this are refused: a state or preset is a few kilobytes.
inline constexpr size_t maxTextBytes = 4u << 20;
// The most bytes a reader takes from a file: the header, a text at the limit and its NUL. What lies beyond could
// never be used, so a huge file costs no more than a preset at the limit.
inline constexpr size_t maxContainerBytes = 8 + maxTextBytes + 1;
inline constexpr int maxDepth = 32;
inline constexpr int maxAttributesPerElement = 64;

// The editor's resize limits; a stored editor size is brought within them.
inline constexpr int editorMinWidth = 806, editorMaxWidth = 1560;
inline constexpr int editorMinHeight = 620, editorMaxHeight = 1200;

void encode (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// The document in a container, or nothing when the bytes are no container or the text is refused.
std::unique_ptr<juce::XmlElement> decode (const void* data, size_t size);

// decode, but only a document whose root tag is "VESKA_STATE" in any letter case; the root comes back with the tag
// in its exact spelling.
std::unique_ptr<juce::XmlElement> decodeState (const void* data, size_t size);

// The first maxContainerBytes of the file (all of a smaller one) into `data`; false when it cannot be opened or is
// no regular file (a FIFO in its place is refused without waiting for a writer).
bool readContainerFile (const juce::File& file, juce::MemoryBlock& data);
// How many of the `size` bytes at `data` a reader can use: the header, the text the header names and its NUL. A
// copy of that many bytes reads as the whole does, without whatever was appended behind the container.
size_t containerExtent (const void* data, size_t size) noexcept;

bool isValidUtf8 (const char* text, size_t length) noexcept;
bool isPlainXmlDocument (const char* text, size_t length) noexcept;

// The current value of a parameter as the text of a "value" attribute.
juce::String currentValueText (juce::AudioProcessorValueTreeState& parameters, const juce::String& id);

// Readies a document for replacing the parameter state. The "value" of every PARAM child is made safe: one that is
// no finite number is removed (the parameter then takes its default, as for a child without a value), one outside
// the parameter's range is brought to the nearest end of it. A parameter without any child gets one holding its
// current value, so that it keeps that value (the framework would give it its default). Children of unknown IDs are
// left as they are.
void prepareParameterChildren (juce::XmlElement& state, juce::AudioProcessorValueTreeState& parameters);
} // namespace stateformat
