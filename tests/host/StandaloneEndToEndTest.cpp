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
using testutil::Child;
using testutil::pluckedString;
using testutil::Probe;
using testutil::ProgramRig;
using testutil::savedParameters;
using testutil::waitFor;
using namespace std::chrono_literals;

constexpr int sampleRate = testutil::programSampleRate;

// Largest normalised correlation of b against a, over delays of b up to maxLag samples.
double bestCorrelation (const std::vector<float>& a, const std::vector<float>& b, int maxLag)
{
    double best = 0.0;
    const int n = (int) a.size() - maxLag;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double ab = 0, aa = 0, bb = 0;
        for (int i = 0; i < n; ++i)
        {
            ab += (double) a[(size_t) i] * b[(size_t) (i + lag)];
            aa += (double) a[(size_t) i] * a[(size_t) i];
            bb += (double) b[(size_t) (i + lag)] * b[(size_t) (i + lag)];
        }
        if (aa > 0 && bb > 0)
            best = std::max (best, std::abs (ab) / std::sqrt (aa * bb));
    }
    return best;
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
        EXPECT_GT (testutil::toDb (testutil::rms (channel)), -40.0) << "audible";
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
