// Benchmarks run with a HOME of their own so that constructing the processor never writes into the user's
// data folders.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "veska-bench-XXXXXX").string();
    if (::mkdtemp (home.data()) == nullptr)
        return 2;
    ::setenv ("HOME", home.c_str(), 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
