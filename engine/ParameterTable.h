#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How the input channels enter the chain ("inputMode").
enum InputMode : int
{
    inputMono = 0,   // only the left input is processed
    inputMix = 1,    // the right input is added into the left, the sum is processed as mono
    inputStereo = 2  // both inputs are processed as two channels
};

// Where the chorus and the phaser sit ("isChorusMonoStereo", "isPhaserMonoStereo", integer part).
enum ModPlacement : int
{
    monoPre = 0,   // "Mono-Pre": after the compressor, before the overdrive
    monoPost = 1,  // "Mono-Post": after the high cut and the gate gain
    stereoPost = 2 // "Stereo-Post": on both channels after the mono-to-stereo copy
};

// The editor page selected by "fxVisible" (integer part).
enum EditorPage : int
{
    pageTuner = 0,
    pageHome = 1,
    pageMod = 2,
    pageEcho = 3
};

namespace parameters
{
// Number of dynamic-control slots and host parameters.
constexpr int dynamicSlotCount = 10;
constexpr int count = 85;

// The IDs each dynamic-control slot drives, in slot order.
extern const char* const dynamicTargets[dynamicSlotCount];

// The display name of an ID: the ID with its first letter in upper case.
juce::String displayName (const juce::String& id);
} // namespace parameters
