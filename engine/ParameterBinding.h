#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <initializer_list>

// How DSP units reach the parameter table: each unit keeps the framework's raw value pointers of the IDs it reads
// (values in their real range, atomic) and registers itself as listener of the IDs whose changes it derives
// settings from. Binding pushes no value: units learn values from listener calls, from the raw values while
// processing and from prepareToPlay.
namespace params
{
using Raw = std::atomic<float>*;

inline Raw raw (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* p = state.getRawParameterValue (id);
    jassert (p != nullptr); // every ID a unit names is in the table
    return p;
}

inline float value (const std::atomic<float>* p, float fallback = 0.0f) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

// A switch counts as on when its raw value is not 0.
inline bool isOn (const std::atomic<float>* p) noexcept { return value (p) != 0.0f; }

// The integer part of a switch, choice or page value; 0 for a value no int holds (a host can automate NaN, and
// converting that is undefined).
inline int integerOf (float v) noexcept { return v > -1.0e9f && v < 1.0e9f ? (int) v : 0; }

// Placements and pages are the integer part of their raw value.
inline int integerPart (const std::atomic<float>* p) noexcept { return integerOf (value (p)); }

inline void listen (juce::AudioProcessorValueTreeState& state,
                    juce::AudioProcessorValueTreeState::Listener* listener,
                    std::initializer_list<const char*> ids)
{
    for (const auto* id : ids)
        state.addParameterListener (id, listener);
}
} // namespace params
