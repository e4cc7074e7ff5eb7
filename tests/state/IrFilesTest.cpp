#include "state/IrFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// A usable response: one of the factory's.
void copyUsableWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (VESKA_SOURCE_DIR "/resources/irs/ZVR_BritClassic.wav").copyFileTo (file))
        << file.getFullPathName();
}

// An IR folder holding A.wav and the folder Cabs (c.wav), and beside it a folder of files to import.
struct IrFolders : public ::testing::Test
{
    // In the test process's own HOME: tests in other processes pick free names in the shared temporary folder too.
    juce::File root =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("irfiles", "");
    juce::File irs = root.getChildFile ("IRs");
    juce::File outside = root.getChildFile ("elsewhere");

    IrFolders()
    {
        copyUsableWav (irs.getChildFile ("A.wav"));
        copyUsableWav (irs.getChildFile ("Cabs/c.wav"));
        copyUsableWav (outside.getChildFile ("A.wav"));
        copyUsableWav (outside.getChildFile ("Cabs/c.wav"));
        outside.getChildFile ("Cabs/broken.wav").replaceWithText ("not a wave");
        outside.getChildFile ("noise.wav").replaceWithText ("not a wave");
    }
    ~IrFolders() override { root.deleteRecursively(); }
};
} // namespace

TEST_F (IrFolders, ImportCopiesUnderAFreeNameAndLeavesOutWhatCannotPlay)
{
    for (int round = 1; round <= 2; ++round)
    {
        const auto import = irfiles::importInto (irs, outside.getChildFile ("A.wav"));
        EXPECT_TRUE (import.taken && import.copied);
        EXPECT_TRUE (import.problems.isEmpty()) << import.problems.joinIntoString ("\n");
    }
    // Each suffix goes after the last one.
    EXPECT_TRUE (irs.getChildFile ("A_1.wav").existsAsFile());
    EXPECT_TRUE (irs.getChildFile ("A_1_2.wav").existsAsFile());

    const auto folder = irfiles::importInto (irs, outside.getChildFile ("Cabs"));
    EXPECT_TRUE (folder.copied);
    EXPECT_TRUE (irs.getChildFile ("Cabs_1/c.wav").existsAsFile());
    EXPECT_FALSE (irs.getChildFile ("Cabs_1/broken.wav").exists());
    ASSERT_EQ (folder.problems.size(), 1);
    EXPECT_TRUE (folder.problems[0].startsWith ("Not imported from Cabs:")) << folder.problems[0];

    const auto unusable = irfiles::importInto (irs, outside.getChildFile ("noise.wav"));
    EXPECT_TRUE (unusable.taken);
    EXPECT_FALSE (unusable.copied);
    ASSERT_EQ (unusable.problems.size(), 1);
    EXPECT_TRUE (unusable.problems[0].startsWith ("Not imported: ")) << unusable.problems[0];
    EXPECT_FALSE (irs.getChildFile ("noise.wav").exists());
}

TEST_F (IrFolders, ImportRefusesTheIrFolderItselfAndWhatHoldsIt)
{
    const struct
    {
        juce::File chosen;
        bool told;
    } cases[] { { irs.getChildFile ("A.wav"), false }, { irs, false }, { root, true }, { {}, false } };
    for (const auto& c : cases)
    {
        const auto import = irfiles::importInto (irs, c.chosen);
        EXPECT_FALSE (import.taken || import.copied) << c.chosen.getFullPathName();
        EXPECT_EQ (import.problems.size(), c.told ? 1 : 0) << c.chosen.getFullPathName();
    }
    EXPECT_EQ (irs.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 3);
}

TEST_F (IrFolders, DeletesOnlyWhatLiesInsideTheIrFolderWithLinksResolved)
{
    const auto defaultIr = irs.getChildFile ("Default.wav").getFullPathName();
    juce::String problem;
    EXPECT_EQ (irfiles::deletionTarget (irs, defaultIr, defaultIr, false, problem), juce::File());
    EXPECT_EQ (irfiles::deletionTarget (irs, "A.wav", defaultIr, false, problem), juce::File());
    EXPECT_EQ (irfiles::deletionTarget (irs, irs.getChildFile ("A.wav").getFullPathName(), defaultIr, true, problem),
               juce::File());
    EXPECT_TRUE (problem.isEmpty());

    // A link inside the folder that leads out of it is never deleted through.
    std::filesystem::create_symlink (outside.getFullPathName().toStdString(),
                                     irs.getChildFile ("Out").getFullPathName().toStdString());
    const auto linked = irs.getChildFile ("Out/A.wav").getFullPathName();
    EXPECT_EQ (irfiles::deletionTarget (irs, linked, defaultIr, false, problem), juce::File());
    EXPECT_TRUE (problem.contains ("does not lie inside the IR folder")) << problem;
    EXPECT_TRUE (irfiles::deleteTarget (irs, juce::File (linked), false).isNotEmpty());
    EXPECT_TRUE (outside.getChildFile ("A.wav").existsAsFile());

    problem = {};
    const auto cabs = irfiles::deletionTarget (irs, irs.getChildFile ("Cabs/c.wav").getFullPathName(), defaultIr, true,
                                               problem);
    EXPECT_EQ (cabs, irs.getChildFile ("Cabs"));
    EXPECT_TRUE (irfiles::deleteTarget (irs, cabs, true).isEmpty());
    EXPECT_FALSE (cabs.exists());
}
