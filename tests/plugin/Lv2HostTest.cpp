// The built LV2 bundle in hosts that are not ours: lilv's command-line tools read its description, and Debian's
// jalv runs it on a JACK dummy server of the test's own while a probe plays a DI into it and sends program changes.

#include "host/ProgramUnderTest.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <regex>

namespace
{
using testutil::bestCorrelation;
using testutil::Child;
using testutil::pluckedString;
using testutil::Probe;
using testutil::ProgramRig;
using testutil::waitFor;
using namespace std::chrono_literals;

constexpr const char* pluginUri = VESKA_LV2_URI;
constexpr int sampleRate = testutil::programSampleRate;

// Environment in which LV2 hosts find the bundle that was just built, and only it.
std::vector<std::string> lv2Environment (const juce::File& home, const std::string& jackServer = {})
{
    auto environment = testutil::currentEnvironment ({ "HOME", "LV2_PATH", "JACK_DEFAULT_SERVER" });
    environment.push_back ("HOME=" + home.getFullPathName().toStdString());
    environment.push_back ("LV2_PATH=" + juce::File (VESKA_LV2_BUNDLE).getParentDirectory().getFullPathName().toStdString());
    if (! jackServer.empty())
        environment.push_back ("JACK_DEFAULT_SERVER=" + jackServer);
    return environment;
}

// Runs a tool to its end and returns what it printed.
std::string runTool (const std::vector<std::string>& arguments, const juce::File& home)
{
    const auto log = home.getChildFile ("tool.log");
    log.deleteFile();
    Child tool (arguments, lv2Environment (home), log.getFullPathName().toStdString());
    EXPECT_TRUE (tool.started());
    EXPECT_EQ (tool.stop (0, 60s), 0) << arguments[0];
    return log.loadFileAsString().toStdString();
}

int count (const std::string& text, const std::string& pattern)
{
    const std::regex re (pattern);
    return (int) std::distance (std::sregex_iterator (text.begin(), text.end(), re), std::sregex_iterator());
}

TEST (Lv2Tools, ListAndDescribeThePlugin)
{
    ProgramRig rig ("lilv");
    EXPECT_NE (runTool ({ "lv2ls" }, rig.home).find (pluginUri), std::string::npos);

    const auto info = runTool ({ "lv2info", pluginUri }, rig.home);
    EXPECT_NE (info.find ("Name:              VESKA\n"), std::string::npos) << info;
    // The processor's default layout: one stereo input bus and one stereo output bus, and the MIDI input.
    EXPECT_EQ (count (info, R"(Symbol:\s+audio_in_[12]\n)"), 2) << info;
    EXPECT_EQ (count (info, R"(Symbol:\s+audio_out_[12]\n)"), 2) << info;
    EXPECT_EQ (count (info, R"(Symbol:\s+audio_\w+\n\s+Name:[^\n]*\n\s+Group:[^\n]*put_group_1\n\s+Designation:[^\n]*#(left|right))"), 4)
        << info;
    // lilv lists a port's types in an order of its own, which differs between bundle paths.
    EXPECT_EQ (count (info, R"(lv2core#InputPort\n\s+http://lv2plug.in/ns/ext/atom#AtomPort)")
                   + count (info, R"(atom#AtomPort\n\s+http://lv2plug.in/ns/lv2core#InputPort)"),
               1)
        << info;
    EXPECT_NE (info.find ("Extension Data:    http://lv2plug.in/ns/ext/state#interface"), std::string::npos);
    // The 21 host programs become the bundle's presets.
    for (const char* name : { "Default", "Next Scene", "Slot 1", "Tuner", "Overdrive", "Tap Tempo" })
        EXPECT_EQ (count (info, std::string ("\n\\s+") + name + "\n"), 1) << name;
    const auto presets = info.substr (info.find ("Presets:"), info.find ("Port 0:") - info.find ("Presets:"));
    EXPECT_EQ (count (presets, R"(\n\s+\S[^\n]*)"), 21) << presets;

    // Hosts list presets in an order of their own; the bundle numbers them as the processor's programs.
    const auto manifest = juce::File (VESKA_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString().toStdString();
    const std::regex preset (
        R"re(:preset(\d+)>\s+a pset:Preset ;\s+lv2:appliesTo <[^>]*> ;\s+rdfs:label "([^"]*)" ;\s+state:state \[ <[^>]*:Program> "(\d+)")re");
    const char* names[] { "Default",    "Next Scene", "Prev Scene", "Slot 1",   "Slot 2",   "Slot 3",   "Slot 4",
                          "Slot 5",     "Slot 6",     "Next Slot",  "Prev Slot", "Tuner",    "Compressor", "Overdrive",
                          "Amp Ch",     "Delay",      "Reverb",     "Chorus",   "Phaser",   "Dyn Control", "Tap Tempo" };
    int found = 0;
    for (auto it = std::sregex_iterator (manifest.begin(), manifest.end(), preset); it != std::sregex_iterator(); ++it, ++found)
    {
        const int number = std::stoi ((*it)[1].str());
        ASSERT_TRUE (number >= 1 && number <= 21) << number;
        EXPECT_EQ ((*it)[2].str(), names[number - 1]) << "preset " << number;
        EXPECT_EQ (std::stoi ((*it)[3].str()), number - 1) << "preset " << number;
    }
    EXPECT_EQ (found, 21);
}

// jalv keeps running while its standard input stays open: the test holds the pipe's writing end.
class JalvRun
{
public:
    JalvRun (const ProgramRig& rig, const std::string& clientName)
    {
        if (::pipe (input) != 0)
            return;
        jalv = std::make_unique<Child> (std::vector<std::string> { "jalv", "-x", "-n", clientName, pluginUri },
                                        lv2Environment (rig.home, rig.serverName), rig.log ("jalv"), input[0]);
        ::close (input[0]);
    }

    ~JalvRun()
    {
        if (input[1] >= 0)
            ::close (input[1]);
        if (jalv != nullptr)
            jalv->stop (SIGTERM, 20s);
    }

    bool started() const { return jalv != nullptr && jalv->started(); }

private:
    int input[2] { -1, -1 };
    std::unique_ptr<Child> jalv;
};

std::vector<float> seconds (const std::vector<float>& x, double from, double to)
{
    return { x.begin() + (long) (from * sampleRate), x.begin() + (long) (to * sampleRate) };
}

TEST (Jalv, PlaysTheDiProcessedAndRunsProgramChanges)
{
    ProgramRig rig ("jalv");
    rig.keepHome = true; // the logs stay unless the test gets to its end without a failure
    // On a loaded machine the server can be slow to answer the first time.
    ASSERT_TRUE (rig.startServer (256) || rig.startServer (256)) << "jackd (Debian's jackd2) is needed; see " << rig.log ("jackd");
    JalvRun jalv (rig, "veska-lv2");
    ASSERT_TRUE (jalv.started()) << "jalv (Debian's jalv) is needed";

    Probe probe (rig.serverName, pluckedString());
    ASSERT_TRUE (probe.isOpen());
    const testutil::ProbePorts ports { "audio_in_1", "audio_out_1", "audio_out_2", "in", "" };
    ASSERT_TRUE (probe.connectWithin ("veska-lv2", 60s, ports)) << "see " << rig.log ("jalv");
    ASSERT_TRUE (probe.waitUntilAudible (30s));

    // The default preset plays the DI through the amplifier and its cabinet: what comes out is not the input.
    ASSERT_TRUE (probe.record (10 * sampleRate));
    for (int c = 0; c < 2; ++c)
    {
        const auto& out = probe.recorded[c];
        ASSERT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));
        for (int s = 0; s < 10; ++s)
            EXPECT_GT (testutil::toDb (testutil::rms (seconds (out, s, s + 1))), -30.0) << "second " << s;
        EXPECT_LT (bestCorrelation (seconds (probe.played, 0, 1), seconds (out, 0, 1), 2048), 0.97);
    }
    EXPECT_EQ (probe.xruns.load(), 0);

    // Program 11 runs "tuner": the tuner page opens and its mute silences the dry signal.
    probe.sendProgramChange (11);
    ASSERT_TRUE (waitFor ([&] {
        probe.record (sampleRate / 4);
        return testutil::toDb (testutil::rms (probe.recorded[0])) < -80.0;
    }, 10s)) << "the tuner's mute never came on";
    rig.keepHome = HasFailure();
    if (rig.keepHome)
        std::cout << "logs kept in " << rig.home.getFullPathName() << "\n";
}
} // namespace
