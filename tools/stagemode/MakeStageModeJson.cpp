// Writes the default stage-mode map, resources/StageMode.json, from the same code that gives the program its
// default document:
//
//     veska_make_stagemode <source dir>/resources/StageMode.json
//
// The output depends on nothing but that code, so every run writes the same bytes.

#include "state/StageMode.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const juce::String path = juce::String::fromUTF8 (argv[1]);
    const auto target = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                          : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto text = stagemode::toFileText (stagemode::createDefaultDocument());
    if (! stagemode::writeFileSafely (target, text))
    {
        std::fprintf (stderr, "could not write %s\n", target.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("%s: %d bytes\n", target.getFullPathName().toRawUTF8(), (int) text.getNumBytesAsUTF8());
    return 0;
}
