// A session that ends in a crash: what the player changed up to a few seconds before the kill is there at the next
// start. The real program runs against a JACK dummy server of the test's own, driven over OSC and, for the
// input-mute button, by clicks on its window.

#include "host/ProgramUnderTest.h"

#include <juce_osc/juce_osc.h>

#include <gtest/gtest.h>

namespace
{
using Keys = juce::StandaloneSettingsFile;
using testutil::Child;
using testutil::ProgramRig;
using namespace std::chrono_literals;

// Runs a command line to its end; what it printed, or nothing when it failed.
juce::String runTool (const ProgramRig& rig, const std::vector<std::string>& arguments)
{
    const juce::File log (rig.log ("tool"));
    log.deleteFile();
    Child tool (arguments, testutil::currentEnvironment ({}), log.getFullPathName().toStdString());
    if (! tool.started() || tool.stop (0, 60s) != 0)
        return {};
    return log.loadFileAsString();
}

// Clicks "UNMUTE INPUT", the right end of the notification bar along the top of the window.
bool clickUnmuteButton (const ProgramRig& rig)
{
    const auto ids =
        testutil::windowIdsIn (runTool (rig, { "xdotool", "search", "--sync", "--onlyvisible", "--name", "^VESKA$" }));
    if (ids.empty())
        return false;
    const auto& window = ids.front();
    const auto geometry = runTool (rig, { "xdotool", "getwindowgeometry", "--shell", window });
    const int width = geometry.fromFirstOccurrenceOf ("WIDTH=", false, false).getIntValue();
    if (width < 200)
        return false;
    return runTool (rig, { "xdotool", "mousemove", "--window", window, std::to_string (width - 60), "16",
                           "click", "1" })
        .isEmpty();
}

using SettingsCondition = std::function<bool (const juce::PropertiesFile&)>;

bool settingsOnDiskSatisfy (const ProgramRig& rig, const SettingsCondition& condition)
{
    const juce::PropertiesFile settings (rig.settingsFile(), Keys::makeOptions ("VESKA"));
    return condition (settings);
}

// Waits until the settings file on disk satisfies `condition`.
bool settingsOnDiskBecome (const ProgramRig& rig, const SettingsCondition& condition)
{
    return testutil::waitFor ([&] { return settingsOnDiskSatisfy (rig, condition); }, 30s);
}

// Sends `address` until the settings on disk satisfy `condition`. UDP may drop a datagram, and a program slowed by
// a sanitizer may still be starting: only a command whose repetition changes nothing is sent this way.
bool sendUntilSettingsOnDiskBecome (juce::OSCSender& osc, const juce::String& address, const ProgramRig& rig,
                                    const SettingsCondition& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (! osc.send (juce::OSCAddressPattern (address)))
            return false;
        if (testutil::waitFor ([&] { return settingsOnDiskSatisfy (rig, condition); }, 5s))
            return true;
    }
    return false;
}

juce::String savedPresetName (const juce::PropertiesFile& settings)
{
    const auto state = testutil::savedState (settings);
    return state != nullptr ? juce::File (state->getStringAttribute ("activePreset")).getFileName() : juce::String();
}

class StandaloneCrashRecovery : public ::testing::Test
{
protected:
    void TearDown() override
    {
        rig.keepHome = HasFailure();
        if (rig.keepHome)
            rig.printLogs();
    }

    ProgramRig rig { "crash" };
};

TEST_F (StandaloneCrashRecovery, AKilledSessionComesBackAsItWasAFewSecondsBefore)
{
    if (! ProgramRig::hasDisplay())
        GTEST_SKIP() << "needs a display (the test script runs it under xvfb-run)";
    // A sanitizer build of the program falls behind the server's period from the start, and on a loaded machine its
    // message thread has then not run the slot command a minute later. The optimised build runs this test; the
    // holder's own session tests run under the sanitizers.
    if (testutil::slowProgram)
        GTEST_SKIP() << "needs a program that keeps real time";
    ASSERT_TRUE (rig.startServer (256)) << "jackd (Debian's jackd2) is needed";
    ASSERT_TRUE (rig.writeJackSettings (true));

    // What saves killed half-way through in an earlier session left behind.
    const juce::File leftovers[] = { rig.settingsFile().getSiblingFile ("VESKA_temp1a2b3c.settings"),
                                     rig.home.getChildFile ("Documents/VESKA/Presets/User/.Kill_temp5f0e.xml") };
    for (const auto& leftover : leftovers)
    {
        ASSERT_TRUE (leftover.getParentDirectory().createDirectory());
        ASSERT_TRUE (leftover.replaceWithText ("<PROPERTIES><VALUE name="));
        ASSERT_TRUE (leftover.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10)));
    }

    // Slot 1 of the first scene loads this preset; the overdrive switch is then turned the other way.
    juce::MemoryBlock preset;
    ASSERT_TRUE (juce::File (VESKA_SOURCE_DIR "/resources/presets/Funky_Clean.xml").loadFileAsData (preset));
    const auto presetState = stateformat::decodeState (preset.getData(), preset.getSize());
    const float overdrive = 1.0f - testutil::parameterValues (presetState.get())["isOverdriveOn"];
    const auto hasPresetAndSwitch = [overdrive] (const juce::PropertiesFile& settings) {
        return savedPresetName (settings) == "Funky_Clean.xml"
               && testutil::savedParameters (settings)["isOverdriveOn"] == overdrive;
    };

    {
        auto program = rig.startProgram (VESKA_STANDALONE_BINARY, true, "killed-run");
        testutil::Probe watcher (rig.serverName, std::vector<float> (64, 0.0f));
        ASSERT_TRUE (testutil::waitFor ([&] { return watcher.hasPort ("VESKA:out_2"); }, 90s));
        for (const auto& leftover : leftovers)
            EXPECT_FALSE (leftover.exists()) << leftover.getFullPathName();

        juce::OSCSender osc;
        ASSERT_TRUE (osc.connect ("127.0.0.1", 9093));
        ASSERT_TRUE (sendUntilSettingsOnDiskBecome (osc, "/VESKA/slot_1", rig, [] (const auto& settings) {
            return savedPresetName (settings) == "Funky_Clean.xml";
        })) << "the loaded preset is saved a few seconds later";
        ASSERT_TRUE (osc.send ("/VESKA/overdrive"));
        ASSERT_TRUE (settingsOnDiskBecome (rig, hasPresetAndSwitch)) << "so is the changed parameter";
        ASSERT_TRUE (clickUnmuteButton (rig));
        ASSERT_TRUE (settingsOnDiskBecome (rig, [] (const auto& settings) {
            return ! settings.getBoolValue (Keys::shouldMuteInput, true);
        })) << "and the unmuted input";
        EXPECT_EQ (program->stop (SIGKILL), 128 + SIGKILL);
    }

    // The next start plays the live input at once, with the preset and the switch as they were.
    auto program = rig.startProgram (VESKA_STANDALONE_BINARY, true, "next-run");
    testutil::Probe probe (rig.serverName, testutil::pluckedString());
    ASSERT_TRUE (testutil::waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s));
    EXPECT_TRUE (testutil::listenTo (probe)) << "the input is live";
    EXPECT_EQ (program->stop (SIGTERM), 0);
    const juce::PropertiesFile settings (rig.settingsFile(), Keys::makeOptions ("VESKA"));
    EXPECT_TRUE (hasPresetAndSwitch (settings));
    EXPECT_FALSE (settings.getBoolValue (Keys::shouldMuteInput, true));
    EXPECT_NE (Keys::parseAudioSetup (settings.getValue (Keys::audioSetup)), nullptr);
}
} // namespace
