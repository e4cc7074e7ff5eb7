#include "state/PresetRules.h"
#include "tests/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
juce::File userFolder (KwPluginAudioProcessor& p) { return p.presetsFolder.getChildFile ("User"); }

juce::Array<juce::File> presetsIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.xml");
}
} // namespace

TEST (PresetRules, ImportActivatesListedPresetsAndCopiesOthersUnderFreePlainNames)
{
    auto p = statetest::freshProcessor();
    const auto user = userFolder (*p);
    const auto factory = p->presetsFolder.getChildFile ("Factory");
    ASSERT_TRUE (user.createDirectory());
    const auto listed = user.getChildFile ("Mine.xml");
    ASSERT_TRUE (p->savePresetToFile (listed));
    const auto outside = p->dataFolder.getParentDirectory().getChildFile ("elsewhere");
    outside.deleteRecursively();
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (listed.copyFileTo (outside.getChildFile ("Mine.xml")));
    ASSERT_TRUE (listed.copyFileTo (outside.getChildFile (".hidden..name.xml")));
    outside.getChildFile ("notes.xml").replaceWithText ("<notes/>");

    std::vector<std::pair<juce::File, bool>> activated;
    const auto activate = [&activated] (const juce::File& f, bool inList) { activated.emplace_back (f, inList); };
    const auto files = presetsIn (user);
    auto import = presetrules::importPresetFiles ({ listed, outside.getChildFile ("Mine.xml"),
                                                    outside.getChildFile (".hidden..name.xml"),
                                                    outside.getChildFile ("notes.xml") },
                                                  factory, user, files, activate);
    EXPECT_EQ (import.refused, juce::StringArray ("notes.xml"));
    EXPECT_TRUE (import.failed.isEmpty());
    // Several files chosen: only the listed one becomes active.
    ASSERT_EQ (activated.size(), 1u);
    EXPECT_EQ (activated[0], std::make_pair (listed, true));
    EXPECT_TRUE (user.getChildFile ("Mine_1.xml").existsAsFile());
    EXPECT_TRUE (user.getChildFile ("hidden.name.xml").existsAsFile());

    // One file chosen alone: its copy becomes active.
    activated.clear();
    import = presetrules::importPresetFiles ({ outside.getChildFile ("Mine.xml") }, factory, user,
                                             presetsIn (user), activate);
    ASSERT_EQ (activated.size(), 1u);
    // Each suffix goes after the last one.
    EXPECT_EQ (activated[0], std::make_pair (user.getChildFile ("Mine_1_2.xml"), false));
}

TEST (PresetRules, ComparisonReadsThePresetFileAgainOnlyWhenItChanged)
{
    auto p = statetest::freshProcessor();
    ASSERT_TRUE (userFolder (*p).createDirectory());
    const auto file = userFolder (*p).getChildFile ("Compared.xml");
    statetest::setValue (*p, "odDrive", 0.25f);
    ASSERT_TRUE (p->savePresetToFile (file));
    p->setActivePresetFile (file, true, true);

    presetrules::ActivePresetComparison comparison;
    EXPECT_FALSE (comparison.soundDiffers (*p));
    statetest::setValue (*p, "odDrive", 0.75f);
    EXPECT_TRUE (comparison.soundDiffers (*p));

    // The file now holds the sound, with its size and time as they were: the comparison keeps what it read.
    const auto size = file.getSize();
    const auto time = file.getLastModificationTime();
    ASSERT_TRUE (p->savePresetToFile (file));
    ASSERT_EQ (file.getSize(), size);
    ASSERT_TRUE (file.setLastModificationTime (time));
    EXPECT_TRUE (comparison.soundDiffers (*p));

    ASSERT_TRUE (file.setLastModificationTime (time + juce::RelativeTime::seconds (10.0)));
    EXPECT_FALSE (comparison.soundDiffers (*p));

    // Another impulse response than the preset names counts too.
    const auto irs = p->irFolder.findChildFiles (juce::File::findFiles, true, "*.wav");
    const auto other = std::find_if (irs.begin(), irs.end(), [&p] (const juce::File& f) {
        return ! f.getFullPathName().equalsIgnoreCase (p->getCurrentIRPath());
    });
    ASSERT_NE (other, irs.end());
    p->setIRFile (other->getFullPathName());
    EXPECT_TRUE (comparison.soundDiffers (*p));
}
