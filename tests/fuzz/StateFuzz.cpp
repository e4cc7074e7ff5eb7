// Damaged processor states and preset files: setStateInformation, the preset reader behind setActivePresetFile and
// the container decoder itself must neither crash nor hang on any input.

#include "engine/KwPluginAudioProcessor.h"
#include "state/StateFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace juce
{
// One step of the framework's message loop (runDispatchLoopUntil needs modal loops, which the build turns off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
KwPluginAudioProcessor* processor = nullptr;
juce::File presetFile;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The data folders go below a HOME of our own, never the user's.
    std::string home = "/tmp/veska-fuzz-state-XXXXXX";
    if (::mkdtemp (home.data()) == nullptr)
        std::abort();
    ::setenv ("HOME", home.c_str(), 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    ::unsetenv ("XDG_CONFIG_HOME");

    // Lives as long as the process: the framework must outlive every input.
    framework = new juce::ScopedJuceInitialiser_GUI();
    processor = new KwPluginAudioProcessor();
    presetFile = processor->presetsFolder.getChildFile ("User").getChildFile ("Fuzz.xml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    processor->setStateInformation (data, (int) size);

    if (presetFile.replaceWithData (data, size))
        processor->setActivePresetFile (presetFile, true, false);

    stateformat::decode (data, size);

    // Let the preset-loading timers expire now and then, so that they do not pile up.
    static int inputs = 0;
    if (++inputs % 64 == 0)
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    return 0;
}
