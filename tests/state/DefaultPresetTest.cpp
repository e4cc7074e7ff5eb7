// The default preset: what a new processor, a reset and a start in a fresh home play first.

#include "state/StateFormat.h"
#include "tests/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace statetest;

std::map<juce::String, float> presetValues (const juce::File& file)
{
    std::map<juce::String, float> values;
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    if (const auto xml = stateformat::decodeState (block.getData(), block.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getStringAttribute ("value").getFloatValue();
    return values;
}

// A player hears an amplifier at once: channel 1 through the cabinet, with the gate and the low cut working and no
// effect in time (echo, plate, chorus, phaser) or dynamics switched on; and that is what the processor holds.
TEST (DefaultPreset, AFreshHomeStartsWithTheCleanAmplifierThroughTheCabinet)
{
    auto p = freshProcessor();
    const auto file = p->getDefaultPresetFile();
    auto installed = presetValues (file);
    ASSERT_EQ (installed.size(), 85u) << file.getFullPathName();

    const std::map<juce::String, float> expected {
        { "isAmpOn", 1.0f },     { "ch1orCh2", 0.0f },   { "isCabOn", 1.0f },       { "isGateOn", 1.0f },
        { "isLowCutOn", 1.0f },  { "isHighCutOn", 0.0f }, { "isOverdriveOn", 0.0f }, { "isCompOn", 0.0f },
        { "isDelayOn", 0.0f },   { "isReverbOn", 0.0f }, { "isChorusOn", 0.0f },    { "isPhaserOn", 0.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_EQ (installed[id], value) << id;
    // Clean: channel 1 below half gain. The gate lets a soft note through; the low cut stays below the low E.
    EXPECT_LT (installed["gain_1"], 0.5f);
    EXPECT_LE (installed["gateThreshold"], -65.0f);
    EXPECT_LT (installed["lowCutFreq"], 82.0f);

    EXPECT_EQ (p->activePresetPath, file.getFullPathName());
    for (const auto& [id, value] : installed)
        if (! p->globalParameterIds.contains (id))
            EXPECT_NEAR (valueOf (*p, id), value, 1.0e-4f) << id;
    EXPECT_EQ (p->cabIR.currentIRPath, p->irFolder.getChildFile ("ZVR_AmericanClassic.wav").getFullPathName());
}

// A deleted default preset comes back from the embedded one at the next construction (a start or a reset); a
// recent one the user saved over it is what loads; one that holds no preset leaves the parameters' own defaults.
TEST (DefaultPreset, EachConstructionLoadsWhatTheDefaultFileHolds)
{
    auto first = freshProcessor();
    const auto file = first->getDefaultPresetFile();
    ASSERT_TRUE (file.deleteFile());
    {
        KwPluginAudioProcessor again;
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (valueOf (again, "isAmpOn"), 1.0f);
        EXPECT_EQ (valueOf (again, "isCabOn"), 1.0f);

        setValue (again, "isCabOn", 0.0f);
        setValue (again, "gain_1", 0.8f);
        again.savePresetToFile (file);
    }
    {
        KwPluginAudioProcessor saved;
        EXPECT_EQ (valueOf (saved, "isCabOn"), 0.0f);
        EXPECT_NEAR (valueOf (saved, "gain_1"), 0.8f, 1.0e-4f);
    }

    ASSERT_TRUE (file.replaceWithText (juce::String()));
    KwPluginAudioProcessor empty;
    for (auto* parameter : empty.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_FLOAT_EQ (valueOf (empty, ranged->getParameterID()), ranged->convertFrom0to1 (ranged->getDefaultValue()))
            << ranged->getParameterID();
    }
    EXPECT_EQ (valueOf (empty, "isAmpOn"), 0.0f);
}
} // namespace
