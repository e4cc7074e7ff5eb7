/*
 * Compares the resources compiled into BinaryData with the files they come from, then checks the
 * lookups by name. The table fixes names and order: entry i must match BinaryData's own lists at
 * index i, and sourceFile() leads from the same entry to the file in the source tree for a byte
 * comparison. Adding, removing or reordering a resource therefore means changing the table and the
 * count of 23 together.
 */
#include <BinaryData.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
struct Entry
{
    const char* resourceName;
    const char* fileName;
    const char* folder;
};

// The resource table in its fixed order.
const Entry table[] = {
    { "Riviera_otf", "Riviera.otf", "fonts" },
    { "VDS_ttf", "VDS.ttf", "fonts" },
    { "fontaudio_ttf", "fontaudio.ttf", "fonts" },
    { "Bluesy_Solo_xml", "Bluesy_Solo.xml", "presets" },
    { "ZVR_AmericanClassic_wav", "ZVR_AmericanClassic.wav", "irs" },
    { "ZVR_AmericanModern_wav", "ZVR_AmericanModern.wav", "irs" },
    { "ZVR_BritClassic_wav", "ZVR_BritClassic.wav", "irs" },
    { "ZVR_TweedClassic_wav", "ZVR_TweedClassic.wav", "irs" },
    { "ZVR_VocsClassic_wav", "ZVR_VocsClassic.wav", "irs" },
    { "Default_xml", "Default.xml", "presets" },
    { "Dynamic_Overdrive_xml", "Dynamic_Overdrive.xml", "presets" },
    { "Eighties_Vibez_xml", "Eighties_Vibez.xml", "presets" },
    { "Funky_Clean_xml", "Funky_Clean.xml", "presets" },
    { "Hard_Rock_Lead_xml", "Hard_Rock_Lead.xml", "presets" },
    { "Hard_Rock_Rhythm_xml", "Hard_Rock_Rhythm.xml", "presets" },
    { "Heavy_Crunch_xml", "Heavy_Crunch.xml", "presets" },
    { "Jazz_Clean_xml", "Jazz_Clean.xml", "presets" },
    { "Modern_Metal_xml", "Modern_Metal.xml", "presets" },
    { "VESKA_CH_1_json", "VESKA_CH_1.json", "models" },
    { "VESKA_CH_2_json", "VESKA_CH_2.json", "models" },
    { "Rhytm_and_Lead_xml", "Rhytm_and_Lead.xml", "presets" },
    { "StageMode_json", "StageMode.json", "" },
    { "Very_Clean_xml", "Very_Clean.xml", "presets" },
};

// Builds VESKA_SOURCE_DIR/resources/folder/fileName, for example resources/fonts/VDS.ttf for the
// second entry.
juce::File sourceFile (const Entry& e)
{
    return juce::File (VESKA_SOURCE_DIR).getChildFile ("resources").getChildFile (e.folder).getChildFile (e.fileName);
}

TEST (EmbeddedResources, TableHoldsTheFilesInOrder)
{
    // Stops the test on a different count, because the loop indexes both BinaryData lists and the
    // table up to 22.
    ASSERT_EQ (BinaryData::namedResourceListSize, 23);
    juce::int64 total = 0;
    for (int i = 0; i < 23; ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.resourceName);
        EXPECT_STREQ (BinaryData::namedResourceList[i], e.resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], e.fileName);

        // A lookup that leaves size unwritten would fail the size comparison, as -1 matches no
        // file.
        int size = -1;
        const char* data = BinaryData::getNamedResource (e.resourceName, size);
        // A fatal check, since memcmp below reads through the pointer.
        ASSERT_NE (data, nullptr);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (sourceFile (e).loadFileAsData (onDisk));
        EXPECT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
        total += size;
    }
    EXPECT_GT (total, 0);
}

TEST (EmbeddedResources, LookupsByName)
{
    int size = -1;
    const char* wav = BinaryData::getNamedResource ("ZVR_VocsClassic_wav", size);
    ASSERT_NE (wav, nullptr);
    // A WAV file starts with the four characters RIFF, so this shows that the pointer is at the
    // first byte.
    EXPECT_EQ (juce::String (wav, 4), "RIFF");
    EXPECT_GT (size, 44);

    // Names must have the identifier form: Default_xml is found, Default.xml is not. A miss
    // returns null and also sets size to 0, which the -1 before each call makes visible.
    for (const char* miss : { "ZVR_VocsClassic.wav", "", "Default.xml", "nothing" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (miss, size), nullptr) << miss;
        EXPECT_EQ (size, 0) << miss;
    }
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("ZVR_VocsClassic_wav"), "ZVR_VocsClassic.wav");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Riviera_otf"), "Riviera.otf");
    // This lookup also goes from resource name to file name only; a file name as input gives null.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("StageMode.json"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (EmbeddedResources, DefaultPresetIsWrappedXml)
{
    int size = 0;
    const char* preset = BinaryData::getNamedResource ("Default_xml", size);
    ASSERT_NE (preset, nullptr);
    // The data does not begin with XML text but with the four-byte mark that JUCE's
    // copyXmlToBinary writes ahead of the XML.
    EXPECT_EQ (juce::String (preset, 4), "VC2!");
}
} // namespace
