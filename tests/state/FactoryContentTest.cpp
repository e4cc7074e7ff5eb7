/*
 * Checks that constructing a processor installs the embedded presets and impulse responses and
 * later refreshes them without losing the user's work. installedFiles pairs each target path with
 * its resource name, and both tests compare the two byte for byte. The first test looks at a new
 * tree; the second ages, edits and deletes files in such a tree, then constructs another processor
 * over it. Which shipped files are replaced depends on their modification time, so the tests set
 * it explicitly.
 */
#include "tests/state/StateTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
using namespace statetest;

const char* const factoryPresets[] = { "Bluesy_Solo", "Dynamic_Overdrive", "Eighties_Vibez", "Funky_Clean",
                                       "Hard_Rock_Lead", "Hard_Rock_Rhythm", "Heavy_Crunch", "Jazz_Clean",
                                       "Modern_Metal", "Rhytm_and_Lead", "Very_Clean" };
const char* const factoryIRs[] = { "ZVR_AmericanClassic", "ZVR_AmericanModern", "ZVR_BritClassic",
                                   "ZVR_TweedClassic", "ZVR_VocsClassic" };

// The generated resource names have an underscore for the dot, as in "Default_xml". An unknown
// name gives an empty block rather than an error, so callers have to check the size.
juce::MemoryBlock resource (const juce::String& name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// A file that cannot be read also gives an empty block. It would equal a missing resource, which
// is why the first test asserts a non-empty resource before it compares.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Each installed file with the resource it comes from.
std::vector<std::pair<juce::File, juce::String>> installedFiles()
{
    const auto presets = dataFolder().getChildFile ("Presets");
    std::vector<std::pair<juce::File, juce::String>> files { { presets.getChildFile ("Default.xml"), "Default_xml" } };
    for (const char* name : factoryPresets)
        files.emplace_back (presets.getChildFile ("Factory").getChildFile (name + juce::String (".xml")),
                            name + juce::String ("_xml"));
    for (const char* name : factoryIRs)
        files.emplace_back (dataFolder().getChildFile ("IRs").getChildFile (name + juce::String (".wav")),
                            name + juce::String ("_wav"));
    return files;
}

// Looks at direct children only and sorts them, because the order in which a folder is listed
// depends on the file system.
juce::StringArray childNames (const juce::File& folder, int what)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (what, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// Takes months from 1 to 12, while juce::Time counts from 0, so December is passed on as 11. A
// failed assertion here leaves this function but not the test that called it.
void setAge (const juce::File& file, int year, int month, int day)
{
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (year, month - 1, day, 12, 0, 0, 0, true)));
}

TEST (FactoryContent, FirstRunInstallsTheTree)
{
    auto p = freshProcessor();
    EXPECT_EQ (p->dataFolder, dataFolder());
    EXPECT_EQ (childNames (dataFolder(), juce::File::findFilesAndDirectories), juce::StringArray ({ "IRs", "Presets" }));
    EXPECT_EQ (childNames (p->presetsFolder, juce::File::findDirectories), juce::StringArray ({ "Factory", "User" }));
    EXPECT_EQ (childNames (p->presetsFolder.getChildFile ("User"), juce::File::findFilesAndDirectories).size(), 0);
    EXPECT_EQ (childNames (p->presetsFolder.getChildFile ("Factory"), juce::File::findFiles).size(), 11);
    EXPECT_EQ (childNames (p->irFolder, juce::File::findFilesAndDirectories).size(), 5);
    for (const auto& [file, name] : installedFiles())
    {
        ASSERT_GT (resource (name).getSize(), 0u) << name;
        EXPECT_EQ (contentOf (file), resource (name)) << file.getFullPathName();
    }
    // A build may lack this resource; resource() then gives an empty block and the check is
    // skipped.
    if (resource ("StageMode_json").getSize() > 0)
    {
        EXPECT_TRUE (p->stageModeFile.existsAsFile());
    }

    EXPECT_EQ (p->activePresetPath, p->getDefaultPresetFile().getFullPathName()) << "the default preset is active";
}

TEST (FactoryContent, KeepsRecentEditsAndReplacesOutdatedCopies)
{
    freshProcessor();
    const auto presets = dataFolder().getChildFile ("Presets");
    const auto factory = presets.getChildFile ("Factory");
    const auto irs = dataFolder().getChildFile ("IRs");

    const auto edited = factory.getChildFile ("Jazz_Clean.xml");
    ASSERT_TRUE (edited.replaceWithText ("edited by the user"));
    // The age has to be set after the text, since writing the file sets its modification time to
    // now.
    setAge (edited, 2025, 1, 6);
    const juce::File outdated[] = { factory.getChildFile ("Funky_Clean.xml"), presets.getChildFile ("Default.xml"),
                                    irs.getChildFile ("ZVR_TweedClassic.wav") };
    for (const auto& file : outdated)
    {
        ASSERT_TRUE (file.replaceWithText ("an old copy"));
        setAge (file, 2024, 12, 20);
    }
    const auto deleted = factory.getChildFile ("Modern_Metal.xml");
    ASSERT_TRUE (deleted.deleteFile());
    // These are older than the outdated copies above and must still survive: age counts only for
    // files under a shipped name.
    const juce::File users[] = { presets.getChildFile ("User/Mine.xml"), irs.getChildFile ("Mine.wav") };
    for (const auto& file : users)
    {
        ASSERT_TRUE (file.replaceWithText ("the user's"));
        setAge (file, 2020, 3, 1);
    }

    // Constructed directly on the prepared tree. The deleted preset is still in installedFiles, so
    // the loop below also requires that it is back.
    KwPluginAudioProcessor again;
    EXPECT_EQ (edited.loadFileAsString(), "edited by the user");
    for (const auto& [file, name] : installedFiles())
    {
        if (file != edited)
        {
            EXPECT_EQ (contentOf (file), resource (name)) << file.getFullPathName();
        }
    }
    for (const auto& file : users)
        EXPECT_EQ (file.loadFileAsString(), "the user's") << file.getFullPathName();
}
} // namespace
