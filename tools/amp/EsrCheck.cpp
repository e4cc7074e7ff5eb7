// veska_esr_check DIR: the error-to-signal ratio of the embedded amplifier models against held-out references.
//
// Reads DIR/ch{c}_g{g}_in.f32 and DIR/ch{c}_g{g}_ref.f32 (raw little-endian float32, mono, 48 kHz) for channel c
// in {1, 2} and gain knob g in {0, 0.5, 1}, as tools/amp/make_heldout.py writes them; runs channel c's model as
// the amplifier loads it, with its conditioning settled at g; skips the first 4800 samples and prints
//   ESR = sum (E e)^2 / sum (E r)^2,  E = 1 - 0.85 z^-1,  e = output - reference.

#include "engine/ConsoleLog.h"
#include "engine/dsp/KwAmp.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int warmUp = 4800;
constexpr double preEmphasis = 0.85;
constexpr int blockSize = 512;

bool readFloats (const std::string& path, std::vector<float>& out)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        return false;
    const auto bytes = (size_t) in.tellg();
    if (bytes % sizeof (float) != 0)
        return false;
    out.resize (bytes / sizeof (float));
    in.seekg (0);
    return (bool) in.read (reinterpret_cast<char*> (out.data()), (std::streamsize) bytes);
}

double esr (const std::vector<float>& output, const std::vector<float>& reference)
{
    double error = 0.0, signal = 0.0;
    for (size_t i = warmUp + 1; i < reference.size(); ++i)
    {
        const double e = ((double) output[i] - reference[i]) - preEmphasis * ((double) output[i - 1] - reference[i - 1]);
        const double r = (double) reference[i] - preEmphasis * reference[i - 1];
        error += e * e;
        signal += r * r;
    }
    return signal > 0.0 ? error / signal : -1.0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s DIR   (the folder make_heldout.py --out wrote)\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    consolelog::setOutput (stderr); // the amplifier's set-up lines stay out of the table

    const char* gainNames[] = { "0", "0.5", "1" };
    const float gains[] = { 0.0f, 0.5f, 1.0f };
    std::printf ("| channel | gain 0 | gain 0.5 | gain 1 |\n|---|---|---|---|\n");
    int failures = 0;
    for (int channel = 1; channel <= 2; ++channel)
    {
        std::printf ("| %d |", channel);
        for (int g = 0; g < 3; ++g)
        {
            const std::string stem = dir + "/ch" + std::to_string (channel) + "_g" + gainNames[g];
            std::vector<float> input, reference;
            if (! readFloats (stem + "_in.f32", input) || ! readFloats (stem + "_ref.f32", reference)
                || input.size() != reference.size() || (int) input.size() <= warmUp + 1)
            {
                std::fprintf (stderr, "cannot read a matching pair %s_in.f32 / _ref.f32\n", stem.c_str());
                std::printf (" - |");
                ++failures;
                continue;
            }

            KwAmp amp;
            auto& model = *amp.models[(size_t) channel - 1];
            if (! model.isLoaded())
            {
                std::fprintf (stderr, "model of channel %d not loaded: %s\n", channel, model.getLoadError().c_str());
                std::printf (" - |");
                ++failures;
                continue;
            }
            model.prepare (48000.0);
            amp.setConditioningGain (gains[g], channel);
            model.reset (true); // the conditioning ramp settles at the knob value

            std::vector<float> output = input;
            for (size_t start = 0; start < output.size(); start += blockSize)
            {
                float* channels[1] = { output.data() + start };
                model.process (channels, (int) std::min<size_t> (blockSize, output.size() - start), 1);
            }
            std::printf (" %.4f |", esr (output, reference));
        }
        std::printf ("\n");
    }
    return failures == 0 ? 0 : 1;
}
