// Measures the program at a short JACK period, as a figure for the README (not a test): the JACK dummy server at
// 128 samples and 48 kHz, the program with its default preset and live input playing a plucked string, for a given
// time (60 s by default). Prints the xruns the server reported and the program's share of one core, from the
// user and system times in /proc/<pid>/stat.
//
//   veska_standalone_load [seconds]      (run it under xvfb-run when there is no display)

#include "host/ProgramUnderTest.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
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
} // namespace

int main (int argc, char** argv)
{
    using namespace std::chrono_literals;
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 60;

    testutil::ProgramRig rig ("load");
    if (! rig.startServer (128) || ! rig.writeJackSettings (false))
    {
        std::cerr << "jackd did not start\n";
        return 1;
    }
    auto program = rig.startProgram (VESKA_STANDALONE_BINARY, testutil::ProgramRig::hasDisplay());
    testutil::Probe probe (rig.serverName, testutil::pluckedString());
    if (! testutil::waitFor ([&] { return probe.hasPort ("VESKA:out_2"); }, 90s) || ! probe.connectWithin ("VESKA", 30s))
    {
        std::cerr << "the program did not come up; log in " << rig.log ("veska") << "\n";
        rig.keepHome = true;
        return 1;
    }

    probe.waitUntilAudible (30s);
    std::this_thread::sleep_for (2s);
    const int xrunsBefore = probe.xruns.load();
    const double cpuBefore = cpuSeconds (program->processId());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (seconds));
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds (program->processId()) - cpuBefore;
    const int xruns = probe.xruns.load() - xrunsBefore;
    program->stop (SIGTERM);

    std::cout << "period 128 samples at 48 kHz, " << seconds << " s: " << xruns << " xruns, "
              << (100.0 * cpu / wall) << " % of one core\n";
    return 0;
}
