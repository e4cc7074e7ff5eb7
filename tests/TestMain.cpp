// Every test process runs with a HOME of its own, so that the data folders the processor creates never touch the
// user's and parallel processes never share one; its processors listen for OSC at a port of its own for the same
// reason (the end-to-end tests run the program itself, which keeps its port).

#if ! VESKA_TEST_MAIN_HOSTS_BUNDLES
    #include "state/StageCommands.h"
#endif

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "veska-test-XXXXXX").string();
    if (::mkdtemp (home.data()) == nullptr)
        return 2;
    ::setenv ("HOME", home.c_str(), 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    ::unsetenv ("XDG_CONFIG_HOME");

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
#if ! VESKA_TEST_MAIN_HOSTS_BUNDLES
        {
            // A port the system hands out now is free for this process's processors to bind next.
            juce::DatagramSocket probe (false);
            if (probe.bindToPort (0))
                setStageCommandOscPort (probe.getBoundPort());
        }
#endif
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
