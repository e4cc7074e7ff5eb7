#pragma once

// Containers built by hand and processors that start from an empty data folder.

#include "support/MessageLoop.h"
#include "engine/KwPluginAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace statetest
{
// "VC2!", the declared length (the text's own length unless given), the text and a NUL.
inline juce::MemoryBlock container (const std::string& text, juce::int64 declaredLength = -1)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) (declaredLength < 0 ? (juce::int64) text.size() : declaredLength));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

inline juce::File dataFolder() { return documentsFolder().getChildFile ("VESKA"); }

// Removes what an earlier test of the same process left in the data folder.
inline void clearDataFolder() { dataFolder().deleteRecursively(); }

inline std::unique_ptr<KwPluginAudioProcessor> freshProcessor()
{
    clearDataFolder();
    return std::make_unique<KwPluginAudioProcessor>();
}

inline float valueOf (KwPluginAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Sets a parameter in its real range as the editor would.
inline void setValue (KwPluginAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

using testutil::pumpUntil;
inline void pumpMessages (int milliseconds) { testutil::pumpMessages (milliseconds); }
} // namespace statetest
