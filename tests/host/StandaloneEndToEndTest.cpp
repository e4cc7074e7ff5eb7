// The real program, started as a user starts it: a JACK dummy server of the test's own, a HOME of its own, a settings
// file that picks JACK. A small JACK client of the test plays a plucked-string signal into the program's first
// input and records both outputs.

#include "host/StandaloneSettingsFile.h"
#include "state/StateFormat.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using Keys = juce::StandaloneSettingsFile;
using namespace std::chrono_literals;

constexpr int sampleRate = 48000;

bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (20ms);
    }
    return true;
}

// A child process with an environment of our choosing; output goes to a log file.
class Child
{
public:
    Child (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           const std::string& logFile)
    {
        std::vector<char*> argv, envp;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& e : environment)
            envp.push_back (const_cast<char*> (e.c_str()));
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Child()
    {
        if (running())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    bool running() const { return pid > 0 && ! exited; }

    // Sends `signal` and waits for the exit; the exit status, or -1 when it did not end in time.
    int stop (int signal, std::chrono::milliseconds timeout = 20s)
    {
        if (! running())
            return status;
        ::kill (pid, signal);
        int raw = 0;
        const bool ended = waitFor ([&] { return ::waitpid (pid, &raw, WNOHANG) == pid; }, timeout);
        if (! ended)
            return -1;
        exited = true;
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
        return status;
    }

private:
    pid_t pid = -1;
    bool exited = false;
    int status = -1;
};

std::vector<std::string> currentEnvironment (const std::vector<std::string>& dropped)
{
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto name = entry.substr (0, entry.find ('='));
        if (std::find (dropped.begin(), dropped.end(), name) == dropped.end())
            result.push_back (entry);
    }
    return result;
}

// The test's JACK client: plays `signal` in a loop into its output and records its two inputs.
class Probe
{
public:
    Probe (const std::string& serverName, std::vector<float> signalToPlay) : signal (std::move (signalToPlay))
    {
        jack_status_t status {};
        client = jack_client_open ("veska-probe", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                   serverName.c_str());
        if (client == nullptr)
            return;
        out = jack_port_register (client, "guitar", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ins[0] = jack_port_register (client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ins[1] = jack_port_register (client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &Probe::process, this);
        jack_set_xrun_callback (client, &Probe::xrun, this);
        jack_activate (client);
    }

    ~Probe()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool isOpen() const { return client != nullptr; }
    bool hasPort (const std::string& name) const { return jack_port_by_name (client, name.c_str()) != nullptr; }

    bool connectTo (const std::string& program)
    {
        return jack_connect (client, jack_port_name (out), (program + ":in_1").c_str()) == 0
               && jack_connect (client, (program + ":out_1").c_str(), jack_port_name (ins[0])) == 0
               && jack_connect (client, (program + ":out_2").c_str(), jack_port_name (ins[1])) == 0;
    }

    // Records `samples` of both inputs, with what was played at the same time; false when it took too long.
    bool record (int samples)
    {
        for (auto& r : recorded)
            r.assign ((size_t) samples, 0.0f);
        played.assign ((size_t) samples, 0.0f);
        recordedCount = 0;
        recording = true;
        const bool done = waitFor ([&] { return recordedCount.load() >= samples; }, 20s);
        recording = false;
        return done;
    }

    std::vector<float> recorded[2];
    std::vector<float> played;
    std::atomic<int> xruns { 0 };

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Probe*> (arg);
        auto* o = static_cast<float*> (jack_port_get_buffer (self.out, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            o[i] = self.signal[self.playPosition];
            self.playPosition = (self.playPosition + 1) % self.signal.size();
        }
        if (self.recording.load())
        {
            const int start = self.recordedCount.load();
            const int n = std::min ((int) frames, (int) self.played.size() - start);
            for (int c = 0; c < 2; ++c)
            {
                const auto* in = static_cast<const float*> (jack_port_get_buffer (self.ins[c], frames));
                std::copy (in, in + n, self.recorded[c].begin() + start);
            }
            std::copy (o, o + n, self.played.begin() + start);
            self.recordedCount = start + n;
        }
        return 0;
    }

    static int xrun (void* arg)
    {
        ++static_cast<Probe*> (arg)->xruns;
        return 0;
    }

    std::vector<float> signal;
    size_t playPosition = 0;
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* ins[2] {};
    std::atomic<bool> recording { false };
    std::atomic<int> recordedCount { 0 };
};

// A plucked low string (Karplus-Strong at 110 Hz), plucked again every half second, peaks about 0.4.
std::vector<float> pluckedString()
{
    juce::Random random (3);
    const int period = sampleRate / 110;
    std::vector<float> s ((size_t) sampleRate);
    std::vector<float> line ((size_t) period);
    for (int pluck = 0; pluck < 2; ++pluck)
    {
        for (auto& v : line)
            v = random.nextFloat() * 0.8f - 0.4f;
        for (int i = 0; i < sampleRate / 2; ++i)
        {
            const size_t k = (size_t) (i % period);
            const float next = 0.498f * (line[k] + line[(k + 1) % (size_t) period]);
            s[(size_t) (pluck * sampleRate / 2 + i)] = line[k];
            line[k] = next;
        }
    }
    return s;
}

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
    void SetUp() override
    {
        // libjack reports every failed connection while the server starts.
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("veska-e2e-" + juce::String (::getpid()));
        home.deleteRecursively();
        ASSERT_TRUE (home.createDirectory());
        serverName = "veska-e2e-" + std::to_string (::getpid());
        startServer (256);
    }

    void TearDown() override
    {
        if (server != nullptr)
            server->stop (SIGTERM);
        if (! HasFailure())
            home.deleteRecursively();
        else
            std::cout << "logs kept in " << home.getFullPathName() << "\n";
    }

    void startServer (int period)
    {
        server = std::make_unique<Child> (
            std::vector<std::string> { "jackd", "-n", serverName, "-d", "dummy", "-r",
                                       std::to_string (sampleRate), "-p", std::to_string (period) },
            currentEnvironment ({}), log ("jackd"));
        ASSERT_TRUE (server->started()) << "jackd (Debian's jackd2) is needed";
        // The server answers once a client can open on it.
        ASSERT_TRUE (waitFor (
            [&] {
                jack_status_t status {};
                auto* c = jack_client_open ("veska-wait", (jack_options_t) (JackNoStartServer | JackServerName),
                                            &status, serverName.c_str());
                if (c != nullptr)
                    jack_client_close (c);
                return c != nullptr;
            },
            10s));
    }

    std::string log (const std::string& name) const
    {
        return home.getChildFile (name + ".log").getFullPathName().toStdString();
    }

    juce::File settingsFile() const { return home.getChildFile (".VESKA").getChildFile ("VESKA.settings"); }

    void writeJackSettings (bool muteInput)
    {
        juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
        settings.setValue (Keys::audioSetup, "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                             "audioInputDeviceName=\"system\"/>");
        settings.setValue (Keys::shouldMuteInput, muteInput);
        ASSERT_TRUE (settings.save());
    }

    std::unique_ptr<Child> startProgram (bool withDisplay, const std::string& logName = "veska")
    {
        std::vector<std::string> dropped { "HOME", "JACK_DEFAULT_SERVER", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };
        if (! withDisplay)
            dropped.push_back ("DISPLAY");
        auto environment = currentEnvironment (dropped);
        environment.push_back ("HOME=" + home.getFullPathName().toStdString());
        environment.push_back ("JACK_DEFAULT_SERVER=" + serverName);
        return std::make_unique<Child> (std::vector<std::string> { VESKA_STANDALONE_BINARY }, environment,
                                        log (logName));
    }

    static bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

    juce::File home;
    std::string serverName;
    std::unique_ptr<Child> server;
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
        ASSERT_TRUE (waitFor ([&] { return watcher.hasPort ("VESKA:out_2"); }, 30s)) << "the program's JACK ports";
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
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 30s));
    ASSERT_TRUE (probe.connectTo ("VESKA"));
    std::this_thread::sleep_for (300ms);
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
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 30s));
    ASSERT_TRUE (probe.connectTo ("VESKA"));
    std::this_thread::sleep_for (300ms);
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
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 30s));
    auto second = startProgram (hasDisplay(), "second");
    // JACK gives the second client a name of its own.
    ASSERT_TRUE (waitFor ([&] { return probe.hasPort ("VESKA-01:out_2"); }, 30s));

    EXPECT_EQ (second->stop (SIGHUP), 0);
    EXPECT_EQ (first->stop (SIGTERM), 0);
    juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
    EXPECT_TRUE (settings.containsKey (Keys::filterState));
    EXPECT_FALSE (Keys::badCopyOf (settingsFile()).exists());
}
} // namespace
