/*
 * Checks the embedded presets twice: as data, against the parameter table and JUCE's own container
 * format, and as installed files that are loaded into a processor. The first test protects what
 * the second relies on, such as unique IDs and plain numbers in each preset. In the second, the
 * expected values come from the resource while the processor reads the file on disk, so a
 * difference between the two also shows up.
 */
#include "state/StateFormat.h"
#include "tests/state/StateTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace statetest;

const char* const presetNames[] = { "Default",        "Bluesy_Solo",      "Dynamic_Overdrive", "Eighties_Vibez",
                                    "Funky_Clean",    "Hard_Rock_Lead",   "Hard_Rock_Rhythm",  "Heavy_Crunch",
                                    "Jazz_Clean",     "Modern_Metal",     "Rhytm_and_Lead",    "Very_Clean" };

juce::MemoryBlock presetResource (const juce::String& name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ((name + "_xml").toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

TEST (FactoryPresets, AreFrameworkContainersThatFitTheParameterTable)
{
    auto p = freshProcessor();
    const juce::StringArray irs ({ "ZVR_AmericanClassic.wav", "ZVR_AmericanModern.wav", "ZVR_BritClassic.wav",
                                   "ZVR_TweedClassic.wav", "ZVR_VocsClassic.wav" });
    for (const char* name : presetNames)
    {
        SCOPED_TRACE (name);
        const auto bytes = presetResource (name);
        // A resource that is not found comes back empty and ends the test here, before anything is
        // decoded.
        ASSERT_GT (bytes.getSize(), 9u);

        auto xml = stateformat::decodeState (bytes.getData(), bytes.getSize());
        ASSERT_NE (xml, nullptr);
        auto viaFramework = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
        ASSERT_NE (viaFramework, nullptr);
        // With false, the order of attributes has to match too, so both decoders must give the
        // same tree.
        EXPECT_TRUE (xml->isEquivalentTo (viaFramework.get(), false));
        juce::MemoryBlock rewritten;
        juce::AudioProcessor::copyXmlToBinary (*viaFramework, rewritten);
        EXPECT_EQ (rewritten, bytes) << "byte for byte the framework's own form";

        EXPECT_EQ (xml->getNumAttributes(), 2);
        EXPECT_EQ (xml->getStringAttribute ("verId"), "1.4.0");
        EXPECT_TRUE (irs.contains (xml->getStringAttribute ("cab_IRid"))) << xml->getStringAttribute ("cab_IRid");

        juce::StringArray seen;
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            ASSERT_EQ (child->getTagName(), "PARAM");
            EXPECT_FALSE (seen.contains (id)) << id;
            seen.add (id);
            auto* parameter = p->apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            const auto text = child->getStringAttribute ("value");
            // getFloatValue reads what it can and gives 0 for text without a number, so the
            // characters are checked first. An exponent form such as 1e-3 is refused as well.
            ASSERT_TRUE (text.containsOnly ("-0123456789.")) << id << " = " << text;
            const float value = text.getFloatValue();
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;
            // A value off the grid would change when loaded. With a step of 0.01, for instance,
            // 0.505 would move by 0.005, far more than the 0.0001 allowed here.
            EXPECT_NEAR (range.snapToLegalValue (value), value, 1.0e-4f) << id << " lies on the parameter's grid";
        }
        EXPECT_EQ (seen.size(), 85);
    }
}

TEST (FactoryPresets, LoadWithTheirValues)
{
    // One processor loads all presets in turn, so each load starts from the values of the preset
    // before it.
    auto p = freshProcessor();
    for (const char* name : presetNames)
    {
        SCOPED_TRACE (name);
        const auto bytes = presetResource (name);
        auto xml = stateformat::decodeState (bytes.getData(), bytes.getSize());
        ASSERT_NE (xml, nullptr);

        // The default preset lies in the presets folder itself, the others in Factory. Wrapping
        // name in a String compares the text and not two pointers.
        const auto file = juce::String (name) == "Default"
                              ? p->getDefaultPresetFile()
                              : p->presetsFolder.getChildFile ("Factory").getChildFile (name + juce::String (".xml"));
        p->setActivePresetFile (file, true, true);
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            // Global parameters keep their current value through a preset load, so the value in
            // the file is not expected.
            if (! p->globalParameterIds.contains (id))
            {
                EXPECT_NEAR (valueOf (*p, id), child->getStringAttribute ("value").getFloatValue(), 1.0e-4f) << id;
            }
        }
        EXPECT_EQ (p->cabIR.currentIRPath,
                   p->irFolder.getChildFile (xml->getStringAttribute ("cab_IRid")).getFullPathName());
    }
}
} // namespace
