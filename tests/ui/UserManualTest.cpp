#include "PanelTestSupport.h"
#include "state/UserManual.h"
#include "ui/TopBarComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

namespace
{
using namespace paneltest;

juce::File sourcePage() { return juce::File (VESKA_SOURCE_DIR).getChildFile ("docs/manual/UserManual.html"); }

struct ShippedManual : ::testing::Test
{
    std::unique_ptr<KwPluginAudioProcessor> processor = makeProcessor();
    juce::File page = usermanual::page (processor->dataFolder);

    void SetUp() override
    {
        usermanual::folder (processor->dataFolder).deleteRecursively();
        ASSERT_TRUE (usermanual::install (processor->dataFolder));
    }
};

TEST_F (ShippedManual, ListsEveryCommandAtItsOscAddressAndNoOther)
{
    ASSERT_TRUE (page.existsAsFile());
    const auto text = page.loadFileAsString().toStdString();
    ASSERT_EQ (processor->oscAddresses.size(), 20);

    std::set<std::string> commands;
    for (const auto& address : processor->oscAddresses)
    {
        commands.insert (address.toStdString());
        EXPECT_NE (text.find ("<code>" + address.toStdString() + "</code>"), std::string::npos) << address;
    }
    // An address the manual names that no command answers would send a player's controller nowhere.
    const std::regex named ("/VESKA/[a-z_0-9]+");
    for (auto it = std::sregex_iterator (text.begin(), text.end(), named); it != std::sregex_iterator(); ++it)
        EXPECT_EQ (commands.count (it->str()), 1u) << it->str();
}

TEST_F (ShippedManual, EveryPictureItNamesIsShippedBesideIt)
{
    const auto text = page.loadFileAsString().toStdString();
    const std::regex picture ("<img src=\"([^\"]+)\"");
    int pictures = 0;
    for (auto it = std::sregex_iterator (text.begin(), text.end(), picture); it != std::sregex_iterator(); ++it)
    {
        const juce::String name ((*it)[1].str());
        ++pictures;
        EXPECT_TRUE (page.getSiblingFile (name).existsAsFile()) << name;
        EXPECT_TRUE (sourcePage().getSiblingFile (name).existsAsFile()) << name;
        juce::MemoryBlock head;
        page.getSiblingFile (name).loadFileAsData (head);
        EXPECT_TRUE (head.getSize() > 8 && std::memcmp (head.getData(), "\x89PNG", 4) == 0) << name;
    }
    EXPECT_GT (pictures, 0);
}

TEST_F (ShippedManual, AChangedCopyIsRewrittenAndAnEqualOneLeftAlone)
{
    juce::MemoryBlock shipped;
    ASSERT_TRUE (sourcePage().loadFileAsData (shipped));
    juce::MemoryBlock installed;
    ASSERT_TRUE (page.loadFileAsData (installed));
    EXPECT_EQ (installed, shipped);

    const auto picture = page.getSiblingFile ("shot-home.png");
    const juce::Time past (2024, 0, 1, 12, 0);
    ASSERT_TRUE (picture.setLastModificationTime (past));
    ASSERT_TRUE (page.replaceWithText ("the manual of an older version"));

    ASSERT_TRUE (usermanual::install (processor->dataFolder));
    juce::MemoryBlock rewritten;
    ASSERT_TRUE (page.loadFileAsData (rewritten));
    EXPECT_EQ (rewritten, shipped);
    EXPECT_EQ (picture.getLastModificationTime(), past) << "an equal copy is not written again";
}

TEST_F (ShippedManual, TheButtonOpensTheInstalledPage)
{
    // A stand-in for the desktop's opener, first on the search path, records the address it is given.
    const auto bin = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("opener-bin");
    bin.deleteRecursively();
    ASSERT_TRUE (bin.createDirectory());
    const auto record = bin.getChildFile ("opened.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + ".tmp'\nmv '"
                                         + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const juce::String oldPath (std::getenv ("PATH"));
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    TopBarComponent bar (*processor);
    bar.userManualButton.triggerClick();
    const bool opened = pumpUntil ([&] { return record.existsAsFile(); }, 5000);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (opened);
    const auto address = record.loadFileAsString();
    EXPECT_TRUE (address.startsWith ("file://")) << address;
    EXPECT_EQ (juce::URL (address).getLocalFile(), page) << address;
    bin.deleteRecursively();
}
} // namespace
