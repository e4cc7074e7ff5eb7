// Every test process runs with a HOME of its own, so that the data folders the processor creates never touch the
// user's and parallel processes never share one.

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
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
