#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The stage-mode document "StageMode.json": an object with "MIDI" (command key -> MIDI mapping text), "OSC"
// (command key -> address tail after "/VESKA") and "scenes" ("scene_1".."scene_64", each with "name" and
// "slot_k_name" / "slot_k_preset" for k = 1..6). Members keep the order in which they were read.
namespace stagemode
{
constexpr int numScenes = 64;
constexpr int slotsPerScene = 6;

// The keys of the 20 stage commands in command order.
juce::StringArray commandKeys();

// The document a first run installs (the embedded "StageMode.json" is this document's file text).
juce::var createDefaultDocument();

// JUCE's multi-line JSON: 2-space indents, CR LF, no line end after the final brace, UTF-8 without a BOM.
juce::String toFileText (const juce::var& document);

// An object with "MIDI", "OSC" and "scenes" objects: what the rest of the program relies on.
bool isUsableDocument (const juce::var& document);

struct ParsedDocument
{
    juce::var document; // void unless `problem` is empty
    juce::String problem;
};

// Parses the bytes of a stage-mode file. Bytes that are not UTF-8, nest deeper than the document ever does, hold a
// number of more digits than the parser can gather, fail to parse or give no usable document are refused with the
// reason.
ParsedDocument parseDocument (const void* data, size_t size);

// Brings a document of an older version up to date: adds "chorus"/"phaser" and then "dyn_control"/"tap_tempo"
// when the "MIDI" object lacks the first of each pair (or holds null there). Both members of a pair get their
// default texts. `afterStep` runs after each step that changed the document. Returns the number of such steps.
int upgradeDocument (juce::var& document, const std::function<void()>& afterStep);

// "scenes" / "scene_<scene + 1>", or void.
juce::var sceneObject (const juce::var& document, int scene);

// The preset named for a slot (0-based scene and slot); the empty text when any level is missing.
juce::String slotPresetName (const juce::var& document, int scene, int slot);

juce::Identifier slotPresetKey (int slot);

// Writes the text to a temporary file beside the target, checks it, then moves it over the target. A failed
// write leaves the target as it was and returns false.
bool writeFileSafely (const juce::File& target, const juce::String& text);
} // namespace stagemode
