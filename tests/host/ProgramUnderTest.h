#pragma once

// Running the real program as a user runs it: a JACK dummy server of our own (its name from our process ID, so
// parallel runs never meet), a HOME of its own with a settings file that picks JACK, and a small JACK client that
// plays a plucked-string signal into the program's first input and records both outputs.

#include "host/StandaloneSettingsFile.h"
#include "state/StateFormat.h"

#include <juce_graphics/juce_graphics.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testutil
{
using namespace std::chrono_literals;

constexpr int programSampleRate = 48000;

inline bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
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

// The processor state saved as "filterState", or null.
inline std::unique_ptr<juce::XmlElement> savedState (const juce::PropertiesFile& settings)
{
    juce::MemoryBlock blob;
    if (! juce::StandaloneSettingsFile::decodeFilterState (settings.getValue (juce::StandaloneSettingsFile::filterState),
                                                           blob))
        return {};
    return stateformat::decodeState (blob.getData(), blob.getSize());
}

// The PARAM values of a processor state.
inline std::map<juce::String, float> parameterValues (const juce::XmlElement* state)
{
    std::map<juce::String, float> values;
    if (state != nullptr)
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    return values;
}

inline std::map<juce::String, float> savedParameters (const juce::PropertiesFile& settings)
{
    return parameterValues (savedState (settings).get());
}

// A child process with an environment of our choosing; output goes to a log file. Its standard input is the
// test's unless `standardInput` names a descriptor to read instead.
class Child
{
public:
    Child (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           const std::string& logFile, int standardInput = -1)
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
        if (standardInput >= 0)
            posix_spawn_file_actions_adddup2 (&actions, standardInput, 0);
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

    // Waits for the child to end by itself; its exit status, or -1 when it did not end in time.
    int waitForExit (std::chrono::milliseconds timeout)
    {
        if (! running())
            return status;
        int raw = 0;
        if (! waitFor ([&] { return ::waitpid (pid, &raw, WNOHANG) == pid; }, timeout))
            return -1;
        exited = true;
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
        return status;
    }
    pid_t processId() const { return pid; }
    bool running() const { return pid > 0 && ! exited; }

    // Sends `signal` and waits for the exit; the exit status, or -1 when it did not end in time.
    int stop (int signal, std::chrono::milliseconds timeout = 60s)
    {
        if (! running())
            return status;
        ::kill (pid, signal);
        return waitForExit (timeout);
    }

private:
    pid_t pid = -1;
    bool exited = false;
    int status = -1;
};

inline std::vector<std::string> currentEnvironment (const std::vector<std::string>& dropped)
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

// The ports a probe joins; the names default to the standalone program's, a plug-in host names them after the
// plug-in's. An empty MIDI name sends no MIDI. The probe's silent output goes to `quietInput`, the input it does not
// play into (none when empty): the server's freewheel mode drops every connection of the server's own ports, and an
// input left without any connection makes the program restart its audio device, playing silence meanwhile.
struct ProbePorts
{
    std::string input = "in_1", left = "out_1", right = "out_2", midi, quietInput = "in_2";
};

// The test's JACK client: plays `signal` in a loop into its output, silence into a second one, records its two
// inputs, and sends the program changes asked for on its MIDI output.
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
        quiet = jack_port_register (client, "quiet", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ins[0] = jack_port_register (client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ins[1] = jack_port_register (client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        midiOut = jack_port_register (client, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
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

    // The full names of the ports `port` is connected to, sorted.
    std::vector<std::string> connectionsOf (const std::string& port) const
    {
        std::vector<std::string> names;
        if (auto* p = jack_port_by_name (client, port.c_str()))
            if (const char** connected = jack_port_get_all_connections (client, p))
            {
                for (const char** c = connected; *c != nullptr; ++c)
                    names.emplace_back (*c);
                jack_free (connected);
            }
        std::sort (names.begin(), names.end());
        return names;
    }
    bool hasPort (const std::string& name) const { return jack_port_by_name (client, name.c_str()) != nullptr; }

    // Connects the probe to the program; false while the program's client is not active yet (its ports may appear
    // before it is). Connections already made are kept, so it can simply be called again.
    bool connectTo (const std::string& program, const ProbePorts& ports = {})
    {
        const auto link = [this] (const std::string& source, const std::string& destination) {
            const int result = jack_connect (client, source.c_str(), destination.c_str());
            return result == 0 || result == EEXIST;
        };
        return link (jack_port_name (out), program + ":" + ports.input)
               && link (program + ":" + ports.left, jack_port_name (ins[0]))
               && link (program + ":" + ports.right, jack_port_name (ins[1]))
               && (ports.midi.empty() || link (jack_port_name (midiOut), program + ":" + ports.midi))
               && (ports.quietInput.empty() || link (jack_port_name (quiet), program + ":" + ports.quietInput));
    }

    // Sends a program change (channel 1) at the start of the next period.
    void sendProgramChange (int program) { pendingProgram = program; }

    // In freewheel mode the server runs each period as soon as every client has finished the last one, with no
    // deadline: programs built without optimisation or with sanitizers, far slower than real time, then still
    // produce every block.
    bool setFreewheel (bool on) { return jack_set_freewheel (client, on ? 1 : 0) == 0; }

    bool connectWithin (const std::string& program, std::chrono::milliseconds timeout, const ProbePorts& ports = {})
    {
        return waitFor ([&] { return connectTo (program, ports); }, timeout);
    }

    // Records `samples` of both inputs, with what was played at the same time; false when it took too long.
    bool record (int samples)
    {
        for (auto& r : recorded)
            r.assign ((size_t) samples, 0.0f);
        played.assign ((size_t) samples, 0.0f);
        recordedCount = 0;
        recording = true;
        const bool done = waitFor ([&] { return recordedCount.load() >= samples; }, 60s);
        recording = false;
        return done;
    }

    // Waits until the program's first output carries sound: its first blocks can be late (xruns) in slow builds.
    bool waitUntilAudible (std::chrono::milliseconds timeout)
    {
        return waitFor (
            [&] {
                if (! record (programSampleRate / 20))
                    return false;
                return std::any_of (recorded[0].begin(), recorded[0].end(), [] (float v) { return std::abs (v) > 1.0e-3f; });
            },
            timeout);
    }

    std::vector<float> recorded[2];
    std::vector<float> played;
    std::atomic<int> xruns { 0 };

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Probe*> (arg);
        auto* o = static_cast<float*> (jack_port_get_buffer (self.out, frames));
        auto* silence = static_cast<float*> (jack_port_get_buffer (self.quiet, frames));
        std::fill (silence, silence + frames, 0.0f);
        auto* midi = jack_port_get_buffer (self.midiOut, frames);
        jack_midi_clear_buffer (midi);
        if (const int program = self.pendingProgram.exchange (-1); program >= 0)
        {
            const jack_midi_data_t message[2] { 0xc0, (jack_midi_data_t) (program & 0x7f) };
            jack_midi_event_write (midi, 0, message, 2);
        }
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
    jack_port_t* quiet = nullptr;
    jack_port_t* ins[2] {};
    jack_port_t* midiOut = nullptr;
    std::atomic<int> pendingProgram { -1 };
    std::atomic<bool> recording { false };
    std::atomic<int> recordedCount { 0 };
};

// Sanitizer and unoptimised builds of the program run the chain slower than real time: their probes switch the
// server to freewheel mode while they listen.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(NDEBUG)
constexpr bool slowProgram = true;
#else
constexpr bool slowProgram = false;
#endif

// Connects the probe to the program and waits for its first sound.
inline bool listenTo (Probe& probe)
{
    return probe.connectWithin ("VESKA", 30s) && (! slowProgram || probe.setFreewheel (true))
           && probe.waitUntilAudible (60s);
}

// Largest normalised correlation of b against a, over delays of b up to maxLag samples.
inline double bestCorrelation (const std::vector<float>& a, const std::vector<float>& b, int maxLag)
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

// A plucked low string (Karplus-Strong at 110 Hz), plucked again every half second, peaks about 0.4.
inline std::vector<float> pluckedString()
{
    juce::Random random (3);
    const int period = programSampleRate / 110;
    std::vector<float> s ((size_t) programSampleRate);
    std::vector<float> line ((size_t) period);
    for (int pluck = 0; pluck < 2; ++pluck)
    {
        for (auto& v : line)
            v = random.nextFloat() * 0.8f - 0.4f;
        for (int i = 0; i < programSampleRate / 2; ++i)
        {
            const size_t k = (size_t) (i % period);
            const float next = 0.498f * (line[k] + line[(k + 1) % (size_t) period]);
            s[(size_t) (pluck * programSampleRate / 2 + i)] = line[k];
            line[k] = next;
        }
    }
    return s;
}

// The window ids in what `xdotool search` wrote. Its errors share the file (an X error when a window goes while it
// lists them) and are no ids.
inline std::vector<std::string> windowIdsIn (const juce::String& xdotoolOutput)
{
    std::vector<std::string> ids;
    for (const auto& line : juce::StringArray::fromLines (xdotoolOutput))
        if (const auto id = line.trim(); id.isNotEmpty() && id.containsOnly ("0123456789"))
            ids.push_back (id.toStdString());
    return ids;
}

// A HOME, a JACK server and the program, each started on request and stopped when the rig goes.
class ProgramRig
{
public:
    explicit ProgramRig (const std::string& purpose)
        : serverName ("veska-" + purpose + "-" + std::to_string (::getpid()) + "-" + std::to_string (nextRigNumber()++)),
          home (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (serverName))
    {
        // libjack reports every failed connection while the server starts.
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});
        home.deleteRecursively();
        home.createDirectory();
    }

    ~ProgramRig()
    {
        if (server != nullptr)
            server->stop (SIGTERM);
        // A server ended by SIGKILL leaves its entry in JACK's machine-wide table of servers, which holds only a
        // few; a server of the same name takes the entry over and gives it back when it ends properly.
        if (serverKilled)
            if (startServer (64))
                server->stop (SIGTERM);
        if (! keepHome)
            home.deleteRecursively();
    }

    // Starts `jackd -d dummy` and waits until it answers; false when it cannot be started or does not answer.
    bool startServer (int period)
    {
        // The server goes on without a client that has not finished its period within the client timeout (two
        // periods unless it is given), in freewheel mode too: the probe then reads the late program's output half
        // written, silence or the unprocessed input. A slow build of the program is waited for.
        std::vector<std::string> arguments { "jackd", "-n", serverName };
        if (slowProgram)
            arguments.insert (arguments.end(), { "-t", "2000" });
        arguments.insert (arguments.end(),
                          { "-d", "dummy", "-r", std::to_string (programSampleRate), "-p", std::to_string (period) });
        server = std::make_unique<Child> (arguments, currentEnvironment ({}), log ("jackd"));
        serverKilled = false;
        return server->started() && waitFor (
                                        [&] {
                                            jack_status_t status {};
                                            auto* c = jack_client_open (
                                                "veska-wait", (jack_options_t) (JackNoStartServer | JackServerName),
                                                &status, serverName.c_str());
                                            if (c != nullptr)
                                                jack_client_close (c);
                                            return c != nullptr;
                                        },
                                        10s);
    }

    // Ends the server as a crash or an administrator would; its exit status.
    int stopServer (int signal)
    {
        if (server == nullptr)
            return -1;
        const int status = server->stop (signal);
        serverKilled = signal == SIGKILL;
        return status;
    }

    juce::File settingsFile() const { return home.getChildFile (".VESKA").getChildFile ("VESKA.settings"); }

    bool writeJackSettings (bool muteInput) const
    {
        using Keys = juce::StandaloneSettingsFile;
        juce::PropertiesFile settings (settingsFile(), Keys::makeOptions ("VESKA"));
        settings.setValue (Keys::audioSetup, "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                             "audioInputDeviceName=\"system\"/>");
        settings.setValue (Keys::shouldMuteInput, muteInput);
        return settings.save();
    }

    std::unique_ptr<Child> startProgram (const std::string& binary, bool withDisplay,
                                         const std::string& logName = "veska") const
    {
        std::vector<std::string> dropped { "HOME", "JACK_DEFAULT_SERVER", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };
        if (! withDisplay)
            dropped.push_back ("DISPLAY");
        auto environment = currentEnvironment (dropped);
        environment.push_back ("HOME=" + home.getFullPathName().toStdString());
        environment.push_back ("JACK_DEFAULT_SERVER=" + serverName);
        return std::make_unique<Child> (std::vector<std::string> { binary }, environment, log (logName));
    }

    std::string log (const std::string& name) const
    {
        return home.getChildFile (name + ".log").getFullPathName().toStdString();
    }

    static bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

    // What the X display shows of the top-level window titled `title` (ImageMagick's import; Xvfb has no window
    // manager, so the window is its own content); an invalid image when it cannot be grabbed. Kept as `name`.png
    // in the rig's HOME.
    juce::Image grabWindow (const std::string& title, const std::string& name) const
    {
        const auto file = home.getChildFile (name + ".png");
        // A window of that title that has just gone (another program's, or one the program replaced) cannot be
        // grabbed: the next one is tried.
        for (const auto& id : windowIds (title))
        {
            file.deleteFile();
            Child grab ({ "import", "-window", id, file.getFullPathName().toStdString() }, currentEnvironment ({}),
                        log ("import"));
            if (grab.started() && grab.waitForExit (toolTimeLimit) == 0)
                if (auto image = juce::ImageFileFormat::loadFrom (file); image.isValid())
                    return image;
        }
        return {};
    }

    // The X window ids of the visible top-level windows titled `title`, or only "root" when there is none.
    std::vector<std::string> windowIds (const std::string& title) const
    {
        const auto out = home.getChildFile ("xdotool.out");
        out.deleteFile();
        Child search ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }, currentEnvironment ({}),
                      out.getFullPathName().toStdString());
        search.waitForExit (toolTimeLimit);
        auto ids = windowIdsIn (out.loadFileAsString());
        if (ids.empty())
            ids.push_back ("root");
        return ids;
    }

    // Whether the program's log has a line containing `text`.
    bool logContains (const std::string& logName, const std::string& text) const
    {
        return home.getChildFile (logName + ".log").loadFileAsString().contains (juce::String (text));
    }

    // After a failure: the end of every log the rig's programs wrote, for a CI log that is all there is to read.
    void printLogs (int lastLines = 40) const
    {
        for (const auto& file : home.findChildFiles (juce::File::findFiles, false, "*.log"))
        {
            juce::StringArray lines;
            lines.addLines (file.loadFileAsString());
            std::cout << "---- " << file.getFileName() << " (last " << lastLines << " lines)\n";
            for (int i = juce::jmax (0, lines.size() - lastLines); i < lines.size(); ++i)
                std::cout << lines[i] << "\n";
        }
        std::cout << std::flush;
    }

    const std::string serverName;
    const juce::File home;
    bool keepHome = false;

private:
    static int& nextRigNumber()
    {
        static int number = 0;
        return number;
    }

    // Each grab's tools get less than a test's own wait for a picture, so that a hung one leaves time to try again.
    static constexpr std::chrono::milliseconds toolTimeLimit = 10s;

    std::unique_ptr<Child> server;
    bool serverKilled = false;
};
} // namespace testutil
