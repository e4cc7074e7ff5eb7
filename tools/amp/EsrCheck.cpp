// veska_esr_check DIR [MODEL_DIR]: the error-to-signal ratio of the embedded amplifier models against held-out references,
// per held-out set and level band.
//
// Reads DIR/{set}_{band}_in.f32 and DIR/{set}_{band}_ch{c}_g{g}_ref.f32 (raw little-endian float32, mono, 48 kHz)
// as tools/amp/make_heldout.py writes them, for the sets "loop" and "modal", the bands quiet, normal, hot and
// boosted, channel c in {1, 2} and gain knob g in {0, 0.5, 1}; runs channel c's model as the amplifier loads it,
// with its conditioning settled at g; skips the first 4800 samples and prints one table row per set and band.
// With MODEL_DIR the models are read from MODEL_DIR/VESKA_CH_{1,2}.json instead of the embedded ones.
// A value above the channel's target (0.02 for channel 1, 0.03 for channel 2) is marked with "!".
// Exit status: 0 when every pair was read and every value meets its target, 1 when one misses it, 2 on a file error.

#include "engine/ConsoleLog.h"
#include "tools/amp/AmpEsr.h"

#include <cstdio>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fprintf (stderr, "usage: %s DIR [MODEL_DIR]   (DIR: the folder make_heldout.py --out wrote)\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::string modelTexts[2];
    for (int c = 0; c < 2 && argc == 3; ++c)
    {
        std::vector<char> bytes;
        const auto path = std::string (argv[2]) + "/VESKA_CH_" + std::to_string (c + 1) + ".json";
        if (! ampesr::readFile (path, bytes))
        {
            std::fprintf (stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        modelTexts[c].assign (bytes.begin(), bytes.end());
    }
    consolelog::setOutput (stderr); // the amplifier's set-up lines stay out of the table

    std::printf ("| set | band | ch 1 gain 0 | ch 1 gain 0.5 | ch 1 gain 1 | ch 2 gain 0 | ch 2 gain 0.5 | ch 2 gain 1 |\n"
                 "|---|---|---|---|---|---|---|---|\n");
    int fileErrors = 0, missed = 0;
    double worst[2] = { 0.0, 0.0 };
    for (const char* set : ampesr::sets)
        for (const char* band : ampesr::bands)
        {
            const std::string stem = dir + "/" + set + "_" + band;
            std::printf ("| %s | %s |", set, band);
            std::vector<float> input;
            const bool haveInput = ampesr::readFloats (stem + "_in.f32", input) && (int) input.size() > ampesr::warmUp + 1;
            for (int channel = 1; channel <= 2; ++channel)
                for (size_t g = 0; g < ampesr::gains.size(); ++g)
                {
                    const std::string refPath = stem + "_ch" + std::to_string (channel) + "_g" + ampesr::gainNames[g] + "_ref.f32";
                    std::vector<float> reference;
                    if (! haveInput || ! ampesr::readFloats (refPath, reference) || reference.size() != input.size())
                    {
                        std::fprintf (stderr, "cannot read a matching pair %s_in.f32 / %s\n", stem.c_str(), refPath.c_str());
                        std::printf (" - |");
                        ++fileErrors;
                        continue;
                    }
                    const auto output = ampesr::runModel (channel, ampesr::gains[g], input, modelTexts[channel - 1]);
                    if (output.empty())
                    {
                        std::fprintf (stderr, "model of channel %d not loaded\n", channel);
                        std::printf (" - |");
                        ++fileErrors;
                        continue;
                    }
                    const double e = ampesr::esr (output, reference);
                    const bool over = e > ampesr::targets[(size_t) channel - 1];
                    missed += over ? 1 : 0;
                    worst[channel - 1] = std::max (worst[channel - 1], e);
                    std::printf (" %.4f%s |", e, over ? " !" : "");
                }
            std::printf ("\n");
        }
    std::printf ("\nworst: channel 1 %.4f (target %.2f), channel 2 %.4f (target %.2f)\n", worst[0], ampesr::targets[0],
                 worst[1], ampesr::targets[1]);
    return fileErrors > 0 ? 2 : (missed > 0 ? 1 : 0);
}
