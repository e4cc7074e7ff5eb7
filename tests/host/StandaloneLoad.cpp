// Measures the program at a short JACK period, as a figure for the README (not a test): the JACK dummy server at
// the given period and 48 kHz, the program playing a plucked string on both inputs, for a given time. Prints the
// xruns the server reported, the program's share of one core (from the user and system times in
// /proc/<pid>/stat) and the machine's load average before and after.
//
//   veska_standalone_load [seconds [period [preset-or-state]]]      (under xvfb-run when there is no display)
//
// seconds: 60 by default; period: 128 samples by default; preset-or-state: a preset or a saved state (the same
// container), which the program starts with. Without one it starts with the default preset, every unit switched
// on and stereo input, which is what the README's figures take.

#include "engine/ParameterTable.h"
#include "host/ProgramUnderTest.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
using Keys = juce::StandaloneSettingsFile;

double cpuSeconds (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    std::getline (stat, line);
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest (line.substr (line.rfind (')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; rest >> field; ++index)
    {
        if (index == 14)
            utime = std::stoull (field);
        if (index == 15)
        {
            stime = std::stoull (field);
            break;
        }
    }
    return (double) (utime + stime) / (double) ::sysconf (_SC_CLK_TCK);
}

std::string loadAverage()
{
    std::ifstream in ("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

constexpr const char* everyUnit[] = { "isLowCutOn", "isHighCutOn", "isGateOn", "isCompOn",  "isOverdriveOn", "isAmpOn",
                                      "isCabOn",    "isChorusOn",  "isPhaserOn", "isDelayOn", "isReverbOn" };

// What the program ran, from the state it saved when it ended: how many units were on, and the input mode.
std::string savedStateSummary (const juce::File& settingsFile)
{
    juce::PropertiesFile settings (settingsFile, Keys::makeOptions ("VESKA"));
    juce::MemoryBlock blob;
    if (! Keys::decodeFilterState (settings.getValue (Keys::filterState), blob))
        return "no saved state";
    const auto state = stateformat::decodeState (blob.getData(), blob.getSize());
    if (state == nullptr)
        return "no saved state";
    int on = 0;
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
        for (const auto* id : everyUnit)
            on += param->getStringAttribute ("id") == id && param->getDoubleAttribute ("value") != 0.0;
    const int mode = state->getIntAttribute ("inputMode", inputMono);
    return std::to_string (on) + " of " + std::to_string (std::size (everyUnit)) + " units on, "
           + (mode == inputStereo ? "stereo" : mode == inputMix ? "mixed" : "mono") + " input";
}

// The state the program starts with: the file named, or the default preset with every unit on and stereo input.
std::unique_ptr<juce::XmlElement> startState (const char* path)
{
    const juce::File file = path != nullptr ? juce::File::getCurrentWorkingDirectory().getChildFile (path)
                                            : juce::File (VESKA_SOURCE_DIR).getChildFile ("resources/presets/Default.xml");
    juce::MemoryBlock data;
    if (! stateformat::readContainerFile (file, data))
        return nullptr;
    auto state = stateformat::decodeState (data.getData(), data.getSize());
    if (state == nullptr || path != nullptr)
        return state;
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
        for (const auto* id : everyUnit)
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", 1.0);
    state->setAttribute ("inputMode", (int) inputStereo);
    return state;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace std::chrono_literals;
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 60;
    const int period = argc > 2 ? std::max (16, std::atoi (argv[2])) : 128;
    const char* stateFile = argc > 3 ? argv[3] : nullptr;

    juce::ScopedJuceInitialiser_GUI juce;
    const auto state = startState (stateFile);
    if (state == nullptr)
    {
        std::cerr << "no preset or state in " << (stateFile != nullptr ? stateFile : "the default preset") << "\n";
        return 1;
    }

    testutil::ProgramRig rig ("load");
    if (! rig.startServer (period) || ! rig.writeJackSettings (false))
    {
        std::cerr << "jackd did not start\n";
        return 1;
    }
    {
        juce::PropertiesFile settings (rig.settingsFile(), Keys::makeOptions ("VESKA"));
        juce::MemoryBlock blob;
        stateformat::encode (*state, blob);
        settings.setValue (Keys::filterState, blob.toBase64Encoding());
        if (! settings.save())
        {
            std::cerr << "the settings file could not be written\n";
            return 1;
        }
    }

    auto program = rig.startProgram (VESKA_STANDALONE_BINARY, testutil::ProgramRig::hasDisplay());
    testutil::Probe probe (rig.serverName, testutil::pluckedString());
    // The guitar goes into both inputs, so the probe's silent output is not needed.
    testutil::ProbePorts left;
    left.quietInput.clear();
    auto right = left;
    right.input = "in_2";
    if (! testutil::waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s)
        || ! probe.connectWithin ("VESKA", 30s, left) || ! probe.connectWithin ("VESKA", 30s, right))
    {
        std::cerr << "the program did not come up; log in " << rig.log ("veska") << "\n";
        rig.keepHome = true;
        return 1;
    }

    probe.waitUntilAudible (30s);
    std::this_thread::sleep_for (2s);
    const std::string loadBefore = loadAverage();
    const int xrunsBefore = probe.xruns.load();
    const double cpuBefore = cpuSeconds (program->processId());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (seconds));
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds (program->processId()) - cpuBefore;
    const int xruns = probe.xruns.load() - xrunsBefore;
    program->stop (SIGTERM);

    std::cout << "period " << period << " samples at 48 kHz, " << seconds << " s, "
              << (stateFile != nullptr ? stateFile : "default preset") << " (" << savedStateSummary (rig.settingsFile())
              << "): " << xruns << " xruns, "
              << (100.0 * cpu / wall) << " % of one core; load average " << loadBefore << " before, "
              << loadAverage() << " after\n";
    return 0;
}
