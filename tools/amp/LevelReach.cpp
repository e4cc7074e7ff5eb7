// veska_level_reach DI.f32 [...]: the levels that reach an amplifier model, for a DI at the interface.
//
// Runs each DI (raw little-endian float32, mono, 48 kHz) through the part of the chain in front of the model, for
// every setting on a grid: input gain -20, 0, +20 dB; compressor off or at compression 0, 0.5, 1; overdrive off or
// at drive 0, 0.5, 1 x tone 0, 1 x level 0, 1; the channel's pre-filters with bass and middle at -9, 0, +9 dB.
// Prints, per channel and input gain, the lowest and highest peak (dBFS) at the model's input and the setting that
// gives the highest.

#include "engine/KwComp_I.h"
#include "engine/dsp/KwAmp.h"
#include "engine/dsp/KwComp.h"
#include "engine/dsp/KwOverdrive.h"
#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Samples per process call, and also the block size the compressor is prepared with, so no block
// may be longer than this.
constexpr int blockSize = 128;

// Opens the file at its end so that tellg gives the size in bytes. An empty file, or one whose
// size is not a multiple of four, is refused before `out` is touched. The bytes are taken as
// floats in the machine's own byte order.
bool readFloats (const std::string& path, std::vector<float>& out)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        return false;
    const auto bytes = (size_t) in.tellg();
    if (bytes == 0 || bytes % sizeof (float) != 0)
        return false;
    out.resize (bytes / sizeof (float));
    in.seekg (0);
    return (bool) in.read (reinterpret_cast<char*> (out.data()), (std::streamsize) bytes);
}

// Full scale (1.0) gives 0 dB. The floor of 1e-12 keeps the logarithm finite, so silence or an
// empty vector gives -240 dB.
double peakDb (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::abs (v));
    return 20.0 * std::log10 (std::max (p, 1e-12f));
}

// One point of the grid. main fills it by position, so the order of the fields must match the
// braces there.
struct Setting
{
    float inputDb;
    float compression; // < 0: off
    float drive, tone, level; // drive < 0: off
    float bass, middle;
};

std::string describe (const Setting& s)
{
    char text[160];
    // to_string writes six decimals, so three characters turn 0.500000 into "0.5". Tone and level
    // keep one character, which is enough only while the grid holds them at 0 or 1. The temporary
    // strings live until the call ends.
    std::snprintf (text, sizeof (text), "comp %s, overdrive %s, bass %+g, middle %+g",
                   s.compression < 0 ? "off" : std::to_string (s.compression).substr (0, 3).c_str(),
                   s.drive < 0 ? "off"
                               : ("d" + std::to_string (s.drive).substr (0, 3) + " t" + std::to_string (s.tone).substr (0, 1)
                                  + " l" + std::to_string (s.level).substr (0, 1))
                                     .c_str(),
                   (double) s.bass, (double) s.middle);
    return text;
}

// Works on a copy of the DI with newly built units, so no filter or envelope state passes from one
// setting to the next.
double modelInputPeak (const std::vector<float>& di, const Setting& s, int channel)
{
    std::vector<float> x (di);
    // -20 dB gives a factor of 0.1, +20 dB a factor of 10.
    const float gain = std::pow (10.0f, s.inputDb / 20.0f);
    for (auto& v : x)
        v *= gain;

    KwComp<float> comp;
    comp.prepare (48000.0, blockSize);
    // The clamp keeps the "off" marker of -1 out of the knob mapping; the unit is then set up but
    // not run.
    comp.setThreshold (KwComp_I::thresholdKnobFor (std::max (s.compression, 0.0f)));
    comp.setRatio (KwComp<float>::ratioVoicing);
    comp.setAttack (KwComp<float>::attackVoicing);
    comp.setRelease (KwComp<float>::releaseVoicing);
    comp.reset();

    KwOverdrive od;
    od.prepare (48000.0);
    od.setDrive (std::max (s.drive, 0.0f));
    od.setTone (s.tone);
    od.setLevel (s.level);
    od.reset();

    KwAmp amp;
    auto& tone = *amp.toneStacks[(size_t) channel - 1];
    tone.prepare (48000.0);
    tone.setBass (s.bass);
    tone.setMiddle (s.middle);
    tone.reset();

    // Processes in place, in chain order. The last block may be shorter: 300 samples run as 128,
    // 128 and 44.
    for (size_t start = 0; start < x.size(); start += blockSize)
    {
        const int n = (int) std::min<size_t> (blockSize, x.size() - start);
        float* channels[1] = { x.data() + start };
        if (s.compression >= 0.0f)
            comp.process (channels, n, 1);
        if (s.drive >= 0.0f)
            od.process (channels, n, 1);
        tone.processPre (channels, n, 1);
    }
    return peakDb (x);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s DI.f32 [...]\n", argv[0]);
        return 2;
    }
    consolelog::setOutput (stderr);

    std::vector<Setting> grid;
    const float inputs[] = { -20.0f, 0.0f, 20.0f };
    const float comps[] = { -1.0f, 0.0f, 0.5f, 1.0f };
    const float drives[] = { -1.0f, 0.0f, 0.5f, 1.0f };
    const float cuts[] = { -9.0f, 0.0f, 9.0f };
    for (float in : inputs)
        for (float c : comps)
            for (float d : drives)
                for (float t : { 0.0f, 1.0f })
                    for (float l : { 0.0f, 1.0f })
                    {
                        // Keeps a single entry for overdrive off, so there are 1 + 3 x 2 x 2 = 13
                        // overdrive cases, and 4 x 13 x 9 = 468 settings per input gain.
                        if (d < 0.0f && (t > 0.0f || l > 0.0f))
                            continue; // overdrive off: tone and level do not matter
                        for (float b : cuts)
                            for (float m : cuts)
                                grid.push_back ({ in, c, d, t, l, b, m });
                    }

    int failures = 0;
    // An unreadable file is counted and skipped; the remaining ones are still measured.
    for (int a = 1; a < argc; ++a)
    {
        std::vector<float> di;
        if (! readFloats (argv[a], di))
        {
            std::fprintf (stderr, "cannot read %s\n", argv[a]);
            ++failures;
            continue;
        }
        std::printf ("%s: DI peak %.1f dBFS\n", argv[a], peakDb (di));
        for (int channel = 1; channel <= 2; ++channel)
            for (float in : inputs)
            {
                // Start values beyond any real level, so the first setting replaces both.
                double lo = 1e9, hi = -1e9;
                Setting loudest {};
                for (const auto& s : grid)
                {
                    // Exact comparison works here because both values are unchanged copies from
                    // `inputs`.
                    if (s.inputDb != in)
                        continue;
                    const double p = modelInputPeak (di, s, channel);
                    lo = std::min (lo, p);
                    // Strictly greater, so among equal peaks the earliest setting in the grid is
                    // reported.
                    if (p > hi)
                    {
                        hi = p;
                        loudest = s;
                    }
                }
                std::printf ("  channel %d, input gain %+3.0f dB: model input peak %6.1f .. %6.1f dBFS (highest: %s)\n",
                             channel, (double) in, lo, hi, describe (loudest).c_str());
            }
    }
    return failures == 0 ? 0 : 1;
}
