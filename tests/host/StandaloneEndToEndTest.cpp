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
using testutil::waitFor;
using namespace std::chrono_literals;

constexpr int sampleRate = testutil::programSampleRate;

// Sanitizer and unoptimised builds of the program run the chain slower than real time: their probes switch the
// server to freewheel mode while they listen.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(NDEBUG)
constexpr bool slowProgram = true;
#else
constexpr bool slowProgram = false;
#endif

// Connects the probe to the program and waits for its first sound.
void listenTo (Probe& probe)
{
    ASSERT_TRUE (probe.connectWithin ("VESKA", 30s));
    if (slowProgram)
        ASSERT_TRUE (probe.setFreewheel (true));
    ASSERT_TRUE (probe.waitUntilAudible (60s));
}

class StandaloneEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (rig.startServer (256)) << "jackd (Debian's jackd2) is needed"; }

    void TearDown() override
    {
        rig.keepHome = HasFailure();
        if (rig.keepHome)
            std::cout << "logs kept in " << rig.home.getFullPathName() << "\n";
    }

    std::unique_ptr<Child> startProgram (bool withDisplay, const std::string& logName = "veska")
    {
        return rig.startProgram (VESKA_STANDALONE_BINARY, withDisplay, logName);
    }

    void writeJackSettings (bool muteInput) { ASSERT_TRUE (rig.writeJackSettings (muteInput)); }
    juce::File settingsFile() const { return rig.settingsFile(); }
    static bool hasDisplay() { return ProgramRig::hasDisplay(); }

    ProgramRig rig { "e2e" };
    const std::string& serverName = rig.serverName;
};

// The PARAM values of the processor state saved as "filterState".
std::map<juce::String, float> savedParameters (const juce::PropertiesFile& settings)
{
    std::map<juce::String, float> values;
    juce::MemoryBlock blob;
    if (! Keys::decodeFilterState (settings.getValue (Keys::filterState), blob))
        return values;
    if (const auto state = stateformat::decodeState (blob.getData(), blob.getSize()))
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    return values;
}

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

        // The default preset leaves the amplifier and the cabinet off; the state switches them on.
        ASSERT_EQ (savedParameters (settings)["isAmpOn"], 0.0f);
        changeSavedParameters (settings, { { "isAmpOn", 1.0f }, { "isCabOn", 1.0f }, { "outputGaindB", -7.0f } });
        ASSERT_TRUE (settings.save());
    }

    auto program = startProgram (true);
    Probe probe (serverName, pluckedString());
    ASSERT_TRUE (probe.isOpen());
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s));
    ASSERT_NO_FATAL_FAILURE (listenTo (probe));
    ASSERT_TRUE (probe.record (2 * sampleRate));
    for (const auto& channel : probe.recorded)
    {
        ASSERT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); }));
        EXPECT_GT (testutil::toDb (testutil::rms (channel)), -40.0) << "audible";
        EXPECT_LT (bestCorrelation (probe.played, channel, 2048), 0.9) << "the amplifier and cabinet ran";
    }
    EXPECT_EQ (program->stop (SIGTERM), 0);

    // The changed values came back at this start and were saved again at its end.
    juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
    auto values = savedParameters (settings);
    EXPECT_EQ (values["isAmpOn"], 1.0f);
    EXPECT_EQ (values["isCabOn"], 1.0f);
    EXPECT_FLOAT_EQ (values["outputGaindB"], -7.0f);
}

TEST_F (StandaloneEndToEnd, RunsItsAudioWithoutADisplay)
{
    writeJackSettings (false);
    auto program = startProgram (false);
    Probe probe (serverName, pluckedString());
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s));
    ASSERT_NO_FATAL_FAILURE (listenTo (probe));
    ASSERT_TRUE (probe.record (sampleRate / 2));
    EXPECT_GT (testutil::toDb (testutil::rms (probe.recorded[0])), -40.0);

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
} // namespace
