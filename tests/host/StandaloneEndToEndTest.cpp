// The real program, started as a user starts it, against a JACK dummy server of the test's own.

#include "host/ProgramUnderTest.h"
#include "host/StandaloneSettingsFile.h"
#include "state/StateFormat.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using Keys = juce::StandaloneSettingsFile;
using testutil::bestCorrelation;
using testutil::Child;
using testutil::pluckedString;
using testutil::Probe;
using testutil::ProgramRig;
using testutil::savedParameters;
using testutil::waitFor;
using namespace std::chrono_literals;

constexpr int sampleRate = testutil::programSampleRate;
constexpr int serverPeriod = 256;

class StandaloneEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (rig.startServer (serverPeriod)) << "jackd (Debian's jackd2) is needed"; }

    void TearDown() override
    {
        rig.keepHome = HasFailure();
        if (rig.keepHome)
        {
            std::cout << "logs kept in " << rig.home.getFullPathName() << "\n";
            rig.printLogs();
        }
    }

    std::unique_ptr<Child> startProgram (bool withDisplay, const std::string& logName = "veska")
    {
        // A test that starts the program more than once passes a different logName for each start,
        // so that the logs can be told apart.
        return rig.startProgram (VESKA_STANDALONE_BINARY, withDisplay, logName);
    }

    void writeJackSettings (bool muteInput) { ASSERT_TRUE (rig.writeJackSettings (muteInput)); }
    juce::File settingsFile() const { return rig.settingsFile(); }
    static bool hasDisplay() { return ProgramRig::hasDisplay(); }

    ProgramRig rig { "e2e" };
    // Bound to a field of rig, so it must stay declared after rig: members are initialised in the
    // order of their declaration.
    const std::string& serverName = rig.serverName;
};

// Pixels of `colour` (each channel within 2) in the rows from `fromRow` (a fraction of the height) down.
int countPixels (const juce::Image& image, juce::Colour colour, float fromRow = 0.0f)
{
    int count = 0;
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
    for (int y = (int) (fromRow * (float) image.getHeight()); y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += near (c.getRed(), colour.getRed()) && near (c.getGreen(), colour.getGreen())
                     && near (c.getBlue(), colour.getBlue());
        }
    return count;
}

// The level of the quietest server period of a recording, in dB: a period the program missed is silence.
double quietestPeriodDb (const std::vector<float>& recording)
{
    double quietest = 0.0;
    for (int start = 0; start + serverPeriod <= (int) recording.size(); start += serverPeriod)
        quietest = std::min (quietest, testutil::toDb (testutil::rms (recording.data() + start, serverPeriod)));
    return quietest;
}

// The ports of the server's own client ("system") that `port` is connected to.
std::vector<std::string> systemConnections (const Probe& probe, const std::string& port)
{
    auto names = probe.connectionsOf (port);
    names.erase (std::remove_if (names.begin(), names.end(), [] (const auto& n) { return n.rfind ("system:", 0) != 0; }),
                 names.end());
    return names;
}

// Unpacks the saved state, replaces the value of each PARAM whose id is in changes, and packs it
// again. An id without a PARAM element is passed over and none is added. Only the settings in
// memory change, so the caller has to save them before the next program start.
void changeSavedParameters (juce::PropertiesFile& settings, const std::map<juce::String, float>& changes)
{
    juce::MemoryBlock blob;
    ASSERT_TRUE (Keys::decodeFilterState (settings.getValue (Keys::filterState), blob));
    auto state = stateformat::decodeState (blob.getData(), blob.getSize());
    ASSERT_NE (state, nullptr);
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
        if (const auto change = changes.find (param->getStringAttribute ("id")); change != changes.end())
            param->setAttribute ("value", (double) change->second);
    juce::MemoryBlock changed;
    stateformat::encode (*state, changed);
    settings.setValue (Keys::filterState, changed.toBase64Encoding());
}

TEST_F (StandaloneEndToEnd, PlaysTheGuitarThroughTheChainAndKeepsItsState)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test script runs it under xvfb-run)";
    writeJackSettings (false);

    // A first run saves the state, the device set-up and the window position when it is told to end.
    {
        auto program = startProgram (true, "first-run");
        Probe watcher (serverName, std::vector<float> (64, 0.0f));
        ASSERT_TRUE (waitFor ([&] { return watcher.hasPort ("VESKA:out_2"); }, 90s)) << "the program's JACK ports";
        EXPECT_EQ (program->stop (SIGTERM), 0);
    }
    {
        juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
        for (const auto* key : { Keys::filterState, Keys::audioSetup, Keys::windowX, Keys::windowY })
            EXPECT_TRUE (settings.containsKey (key)) << key;
        const auto setup = Keys::parseAudioSetup (settings.getValue (Keys::audioSetup));
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");

        // The first start plays the default preset: channel 1 through the cabinet. The state moves the amplifier
        // to channel 2 and switches the low cut off, so the second start shows it came from the state.
        auto first = savedParameters (settings);
        EXPECT_EQ (first["isAmpOn"], 1.0f);
        EXPECT_EQ (first["isCabOn"], 1.0f);
        ASSERT_EQ (first["ch1orCh2"], 0.0f);
        ASSERT_EQ (first["isLowCutOn"], 1.0f);
        changeSavedParameters (settings, { { "ch1orCh2", 1.0f }, { "isLowCutOn", 0.0f }, { "outputGaindB", -7.0f } });
        ASSERT_TRUE (settings.save());
    }

    auto program = startProgram (true);
    Probe probe (serverName, pluckedString());
    ASSERT_TRUE (probe.isOpen());
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s));
    ASSERT_TRUE (testutil::listenTo (probe));
    ASSERT_TRUE (probe.record (2 * sampleRate));
    for (const auto& channel : probe.recorded)
    {
        ASSERT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); }));
        EXPECT_GT (quietestPeriodDb (channel), -40.0) << "audible in every period";
        EXPECT_LT (bestCorrelation (probe.played, channel, 2048), 0.9) << "the amplifier and cabinet ran";
    }
    EXPECT_EQ (program->stop (SIGTERM), 0);

    // The changed values came back at this start and were saved again at its end.
    juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
    auto values = savedParameters (settings);
    EXPECT_EQ (values["ch1orCh2"], 1.0f);
    EXPECT_EQ (values["isLowCutOn"], 0.0f);
    EXPECT_FLOAT_EQ (values["outputGaindB"], -7.0f);
}

TEST_F (StandaloneEndToEnd, RunsItsAudioWithoutADisplay)
{
    writeJackSettings (false);
    auto program = startProgram (false);
    Probe probe (serverName, pluckedString());
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s));
    ASSERT_TRUE (testutil::listenTo (probe));
    ASSERT_TRUE (probe.record (sampleRate / 2));
    EXPECT_GT (quietestPeriodDb (probe.recorded[0]), -40.0);

    EXPECT_EQ (program->stop (SIGINT), 0);
    juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
    EXPECT_TRUE (settings.containsKey (Keys::filterState));
    EXPECT_FALSE (settings.containsKey (Keys::windowX)) << "there was no window";
}

TEST_F (StandaloneEndToEnd, TwoInstancesRunAtOnce)
{
    writeJackSettings (true);
    auto first = startProgram (hasDisplay(), "first");
    Probe probe (serverName, std::vector<float> (64, 0.0f));
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s));
    auto second = startProgram (hasDisplay(), "second");
    // JACK gives the second client a name of its own.
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA-01:out_2"); }, 90s));

    EXPECT_EQ (second->stop (SIGHUP), 0);
    EXPECT_EQ (first->stop (SIGTERM), 0);
    juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
    EXPECT_TRUE (settings.containsKey (Keys::filterState));
    EXPECT_FALSE (Keys::badCopyOf (settingsFile()).exists());
}
TEST_F (StandaloneEndToEnd, TellsALostAudioServerAndComesBackWithItByItself)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test script runs it under xvfb-run)";
    // A sanitizer build of the program cannot keep a JACK period while it plays, and the server's loss is then
    // noticed only after its own timeouts; the optimised build runs this test, the device watch's own tests run
    // under the sanitizers.
    if (testutil::slowProgram)
        GTEST_SKIP() << "needs a program that keeps real time";
    writeJackSettings (false);

    const juce::Colour barColour = juce::Colour { 0xffe07a5f }.darker (0.3f);
    const juce::Colour meterGreen { 0xff72a276 };
    // The meters sit in the editor's bottom bar, below the cards (whose lit icons share the meters' green), also
    // when the notification bar pushes the editor down.
    constexpr float bottomBarFrom = 0.82f;
    const std::vector<std::string> ports { "VESKA:in_1", "VESKA:out_1", "VESKA:out_2" };

    auto program = startProgram (true);
    std::map<std::string, std::vector<std::string>> connectedBefore;
    int litMeterPixels = 0;
    {
        Probe probe (serverName, pluckedString());
        ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s));
        // The device makes its own connections after its ports appear, before the probe listens (a slow build's
        // probe puts the server into freewheel mode).
        waitFor (
            [&] {
                return std::all_of (ports.begin(), ports.end(),
                                    [&] (const auto& port) { return ! systemConnections (probe, port).empty(); });
            },
            20s);
        for (const auto& port : ports)
            connectedBefore[port] = systemConnections (probe, port);
        ASSERT_FALSE (connectedBefore["VESKA:out_1"].empty()) << "the device connects to the server's own ports";
        ASSERT_TRUE (testutil::listenTo (probe));

        // The window may still be on its way to the screen when the first sound comes out.
        juce::Image playing;
        EXPECT_TRUE (waitFor (
            [&] {
                playing = rig.grabWindow ("VESKA", "playing");
                litMeterPixels = playing.isValid() ? countPixels (playing, meterGreen, bottomBarFrom) : 0;
                return litMeterPixels > 200;
            },
            30s))
            << "the meters show the guitar (ImageMagick's import and xdotool take the picture)";
        EXPECT_EQ (countPixels (playing, barColour), 0) << "no bar while the input is live and the device plays";

        // Killed while the guitar plays into the program.
        ASSERT_EQ (rig.stopServer (SIGKILL), 128 + SIGKILL);
    }

    ASSERT_TRUE (waitFor ([&] { return rig.logContains ("veska", "AUDIO DEVICE LOST - RETRYING"); }, 20s));
    juce::Image lost;
    EXPECT_TRUE (waitFor (
        [&] {
            lost = rig.grabWindow ("VESKA", "device-lost");
            return countPixels (lost, barColour) > 2000;
        },
        20s))
        << "the notification bar tells it";
    EXPECT_LT (countPixels (lost, meterGreen, bottomBarFrom), litMeterPixels / 20) << "the meters read silence";
    ASSERT_TRUE (program->running());

    // The server comes back; nobody touches the program.
    ASSERT_TRUE (rig.startServer (serverPeriod));
    Probe probe (serverName, pluckedString());
    ASSERT_TRUE (probe.isOpen());
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 30s)) << "the program reopened its device";
    for (const auto& port : ports)
        EXPECT_TRUE (waitFor ([&] { return systemConnections (probe, port) == connectedBefore[port]; }, 10s)) << port;
    ASSERT_TRUE (testutil::listenTo (probe));
    ASSERT_TRUE (probe.record (sampleRate / 2));
    EXPECT_GT (testutil::toDb (testutil::rms (probe.recorded[0])), -40.0) << "audio flows through the program again";

    juce::Image recovered;
    EXPECT_TRUE (waitFor (
        [&] {
            recovered = rig.grabWindow ("VESKA", "recovered");
            return recovered.isValid() && countPixels (recovered, barColour) == 0;
        },
        20s))
        << "the bar goes once the device plays again";
    EXPECT_GT (countPixels (recovered, meterGreen, bottomBarFrom), 200) << "the meters follow the guitar again";

    // For a look by eye: VESKA_SCREENSHOTS names a folder that gets the three pictures.
    if (const auto* folder = std::getenv ("VESKA_SCREENSHOTS"); folder != nullptr && juce::File::isAbsolutePath (folder))
        for (const auto* name : { "playing.png", "device-lost.png", "recovered.png" })
            rig.home.getChildFile (name).copyFileTo (juce::File (folder).getChildFile (name));

    EXPECT_EQ (program->stop (SIGTERM), 0);
    juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
    const auto setup = Keys::parseAudioSetup (settings.getValue (Keys::audioSetup));
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK") << "the chosen set-up is kept";
}
TEST_F (StandaloneEndToEnd, StartedWithoutItsAudioServerTellsItAndPicksTheServerUpWhenItStarts)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test script runs it under xvfb-run)";
    writeJackSettings (false);
    ASSERT_EQ (rig.stopServer (SIGTERM), 0);

    auto program = startProgram (true);
    ASSERT_TRUE (waitFor ([&] { return rig.logContains ("veska", "NO AUDIO DEVICE - RETRYING"); }, 90s));
    juce::Image missing;
    EXPECT_TRUE (waitFor (
        [&] {
            missing = rig.grabWindow ("VESKA", "no-device");
            return countPixels (missing, juce::Colour { 0xffe07a5f }.darker (0.3f)) > 2000;
        },
        30s))
        << "the notification bar tells it";

    ASSERT_TRUE (rig.startServer (serverPeriod));
    Probe probe (serverName, pluckedString());
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 30s)) << "the program opened its device";
    EXPECT_TRUE (waitFor ([&] { return ! systemConnections (probe, "VESKA:out_1").empty(); }, 10s));
    ASSERT_TRUE (testutil::listenTo (probe));
    ASSERT_TRUE (probe.record (sampleRate / 2));
    EXPECT_GT (quietestPeriodDb (probe.recorded[0]), -40.0);
    EXPECT_EQ (program->stop (SIGTERM), 0);
}

// A window that goes while xdotool lists them: its X error lands in the same file as the ids, and grabbing a "window"
// named by an error line fails until the test's wait runs out.
TEST (WindowGrab, TakesOnlyTheIdsFromWhatXdotoolWrote)
{
    const juce::String failed = "X Error of failed request:  BadWindow (invalid Window parameter)\n"
                                "  Major opcode of failed request:  3 (X_GetWindowAttributes)\n"
                                "  Resource id in failed request:  0x200006\n"
                                "  Serial number of failed request:  24\n";
    EXPECT_TRUE (testutil::windowIdsIn (failed).empty());
    EXPECT_EQ (testutil::windowIdsIn ("2097158\n" + failed + "  4194311 \n"),
               (std::vector<std::string> { "2097158", "4194311" }));
}
} // namespace
