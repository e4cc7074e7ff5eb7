// veska_preset_loudness DI.wav [PRESET_DIR]: the loudness of every factory preset on a guitar DI.
//
// Renders the DI (mono WAV, 48 kHz; a section of tools/presets/heldout) through a fresh processor with each factory
// preset loaded, and prints per preset the gated BS.1770 integrated loudness (LUFS) and the true peak (dBFS) of the
// stereo output, with the level it is matched to (Default keeps its own). With PRESET_DIR the presets are read
// from that folder's files (as make_presets.py writes them) instead of the ones built into the program. The
// processor runs with its data folder in a scratch home that is removed afterwards, so the user's own presets are
// never touched.
// Exit status: 0 when every preset lies in its range, 1 when one does not, 2 when the DI cannot be read.

#include "engine/ConsoleLog.h"
#include "tools/presets/PresetLoudness.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: %s DI.wav [PRESET_DIR]\n", argv[0]);
        return 2;
    }
    const auto home = juce::File::createTempFile ("veska-loudness-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_CONFIG_HOME");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        consolelog::setOutput (stderr); // the units' set-up lines stay out of the table
        const auto di = presetloudness::readDi (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
        if (di.empty())
        {
            std::fprintf (stderr, "cannot read %s as a mono 48 kHz WAV file\n", argv[1]);
            status = 2;
        }
        else
        {
            const auto folder = argc == 3 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();
            std::printf ("| preset | LUFS | true peak (dBFS) | matched to |\n|---|---|---|---|\n");
            for (const char* name : presetloudness::presetNames)
            {
                const auto replacement = folder.getChildFile (juce::String (name) + ".xml");
                if (argc == 3 && ! replacement.existsAsFile())
                {
                    std::fprintf (stderr, "no %s in %s\n", replacement.getFileName().toRawUTF8(), argv[2]);
                    status = 2;
                    continue;
                }
                const auto out = presetloudness::render (name, di, argc == 3 ? replacement : juce::File());
                const double lufs = presetloudness::integratedLoudness (out);
                const double peak = presetloudness::truePeakDb (out);
                const bool kept = presetloudness::keepsItsLevel (name);
                const bool ok = (kept || presetloudness::inRange (name, lufs)) && peak < presetloudness::peakCeilingDb;
                const auto target = kept ? juce::String ("level kept")
                                         : juce::String (presetloudness::targetFor (name), 1);
                std::printf ("| %s | %.2f | %.1f | %s%s |\n", name, lufs, peak, target.toRawUTF8(),
                             ok ? "" : " (out of range)");
                std::fflush (stdout);
                if (! ok && status == 0)
                    status = 1;
            }
        }
    }
    home.deleteRecursively();
    return status;
}
