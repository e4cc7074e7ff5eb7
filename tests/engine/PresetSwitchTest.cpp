// Switching presets while a chord rings: every ordered pair of factory presets, switched as a stage-mode slot and
// (for some pairs) loaded from the preset bar's path, must not click or drop out. The measures:
//   step: the largest sample-to-sample difference of either output channel;
//   a switch is clean when the largest step from the switch to the next one stays within 1 dB of the larger of
//   the two presets' steady-state steps, and no 1 ms stretch after it lies wholly below -60 dBFS.

#include "support/MessageLoop.h"
#include "engine/KwPluginAudioProcessor.h"
#include "state/StageMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr double pi = 3.14159265358979323846;

const std::vector<std::string> factoryPresets { "Default",          "Very_Clean",     "Jazz_Clean",     "Funky_Clean",
                                                "Bluesy_Solo",      "Eighties_Vibez", "Hard_Rock_Rhythm",
                                                "Hard_Rock_Lead",   "Heavy_Crunch",   "Modern_Metal",
                                                "Dynamic_Overdrive", "Rhytm_and_Lead" };

juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VESKA/Presets");
}

juce::File presetFile (const std::string& name)
{
    return name == "Default" ? presetsFolder().getChildFile ("Default.xml")
                             : presetsFolder().getChildFile ("Factory").getChildFile (juce::String (name) + ".xml");
}

// An open E major chord held at a normal DI level (peaks near -10 dBFS): six strings, each a fundamental with
// three overtones falling as 1/k, at slightly detuned pitches so the sum never repeats exactly.
class Chord
{
public:
    float next() noexcept
    {
        double sum = 0.0;
        for (size_t s = 0; s < std::size (strings); ++s)
            for (int k = 1; k <= 4; ++k)
                sum += std::sin (2.0 * pi * strings[s] * k * (double) t / sampleRate + (double) s * 0.7) / k;
        ++t;
        return (float) (0.035 * sum);
    }

private:
    static constexpr double strings[] = { 82.41, 123.52, 164.77, 207.70, 246.90, 329.66 };
    long long t = 0;
};

struct Measure
{
    double largestStep = 0.0;
    int largestStepAt = 0; // samples after the start of the measure
    double quietestMillisecond = 1.0; // the smallest peak of any 1 ms stretch
};

// A processor with the chord on both inputs, as the stage-mode page and the preset bar drive it.
class Rig
{
public:
    Rig()
    {
        presetsFolder().getParentDirectory().deleteRecursively();
        processor = std::make_unique<KwPluginAudioProcessor>();
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    // Plays `seconds` of the chord and measures it. While `pacing`, each block is followed by a pause of 2 ms of
    // its 2.7 ms period, as a real-time callback leaves most of each period idle, so the cabinet's loader threads
    // build a new response within a few blocks even on a loaded machine. With 1 ms pauses and every core busy, the
    // response now and then came only after the switch's fade had ended.
    Measure play (double seconds, bool pacing = false)
    {
        Measure m;
        const int millisecond = (int) (sampleRate / 1000.0);
        float stretchPeak = 0.0f;
        int stretchLength = 0;
        for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = chord.next();
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                float peak = 0.0f;
                for (int c = 0; c < 2; ++c)
                {
                    const float y = buffer.getSample (c, i);
                    if (std::abs (y - last[c]) > m.largestStep)
                    {
                        m.largestStep = std::abs (y - last[c]);
                        m.largestStepAt = done + i;
                    }
                    last[c] = y;
                    peak = std::max (peak, std::abs (y));
                }
                stretchPeak = std::max (stretchPeak, peak);
                if (++stretchLength == millisecond)
                {
                    m.quietestMillisecond = std::min (m.quietestMillisecond, (double) stretchPeak);
                    stretchPeak = 0.0f;
                    stretchLength = 0;
                }
            }
            // The dynamic control's morph step, as its 33 ms timer runs while playing.
            if ((samplesPlayed += blockSize) >= nextMorph)
            {
                processor->dynamicControl.timerCallback();
                nextMorph += (long long) (0.033 * sampleRate);
            }
            if (pacing)
                juce::Thread::sleep (2);
        }
        return m;
    }

    // The stage-mode road: the preset is put into a slot of the first scene and the slot is selected.
    void selectSlot (const std::string& name)
    {
        slot = (slot + 1) % 6;
        processor->stageModeJson["scenes"]["scene_1"].getDynamicObject()->setProperty (
            stagemode::slotPresetKey (slot), juce::String (name));
        processor->loadSceneSlot (slot);
    }

    // The preset bar's road.
    void loadFromBar (const std::string& name) { processor->setActivePresetFile (presetFile (name), true, true); }

    std::unique_ptr<KwPluginAudioProcessor> processor;

private:
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    Chord chord;
    float last[2] = { 0.0f, 0.0f };
    long long samplesPlayed = 0, nextMorph = (long long) (0.033 * sampleRate);
    int slot = -1;
};

double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

// Every ordered pair of presets exactly once, as one walk (Hierholzer's circuit of the complete digraph).
std::vector<int> walkOverEveryPair (int count)
{
    std::vector<std::vector<int>> unused ((size_t) count);
    for (int a = 0; a < count; ++a)
        for (int b = count - 1; b >= 0; --b)
            if (a != b)
                unused[(size_t) a].push_back (b);
    std::vector<int> stack { 0 }, walk;
    while (! stack.empty())
    {
        auto& out = unused[(size_t) stack.back()];
        if (out.empty())
        {
            walk.push_back (stack.back());
            stack.pop_back();
        }
        else
        {
            stack.push_back (out.back());
            out.pop_back();
        }
    }
    std::reverse (walk.begin(), walk.end());
    return walk;
}

// Sanitised builds run many times slower: they switch through a subset, the Release build through every pair.
bool fullTable()
{
#if defined(NDEBUG) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

constexpr double steadyWarmUp = 1.5, steadyListen = 4.0, longListen = 12.0, switchListen = 0.25;

// Each preset's largest step while the chord rings steadily through it: the larger of `listen` seconds in `rig`
// and what `steps` holds already.
void measureSteadySteps (Rig& rig, const std::vector<std::string>& names, double listen,
                         std::map<std::string, double>& steps)
{
    for (const auto& name : names)
    {
        rig.loadFromBar (name);
        rig.processor->prepareToPlay (sampleRate, blockSize);
        rig.play (steadyWarmUp, true);
        steps[name] = std::max (steps[name], rig.play (listen).largestStep);
    }
}

template <typename Switch>
void expectCleanSwitches (const std::vector<std::string>& names, const std::vector<int>& walk, Switch&& switchTo)
{
    // A preset's steady step depends on where in the chord its modulation sweeps (a chorus reaches its largest
    // steps only at some moments), so besides 4 s in the switching rig each preset also rings 12 s in a rig of
    // its own. The switching rig's 4 s fix the moments of the chord at which it switches.
    std::map<std::string, double> steady;
    {
        Rig own;
        measureSteadySteps (own, names, longListen, steady);
    }
    Rig rig;
    measureSteadySteps (rig, names, steadyListen, steady);
    switchTo (rig, names[(size_t) walk.front()]);
    rig.play (steadyWarmUp, true);
    for (size_t i = 1; i < walk.size(); ++i)
    {
        const auto& from = names[(size_t) walk[i - 1]];
        const auto& to = names[(size_t) walk[i]];
        switchTo (rig, to);
        const auto m = rig.play (switchListen, true);
        const double allowed = std::max (steady.at (from), steady.at (to));
        EXPECT_LE (toDb (m.largestStep), toDb (allowed) + 1.0)
            << from << " -> " << to << ", " << m.largestStepAt << " samples after the switch";
        EXPECT_GE (toDb (m.quietestMillisecond), -60.0) << from << " -> " << to;
    }
}

TEST (PresetSwitch, EverySlotSwitchBetweenFactoryPresetsIsClickFree)
{
    auto names = factoryPresets;
    if (! fullTable())
        names = { "Funky_Clean", "Dynamic_Overdrive", "Hard_Rock_Lead", "Modern_Metal" };
    expectCleanSwitches (names, walkOverEveryPair ((int) names.size()),
                         [] (Rig& rig, const std::string& name) { rig.selectSlot (name); });
}

TEST (PresetSwitch, PresetsLoadedFromTheBarSwitchClickFree)
{
    const std::vector<std::string> names { "Very_Clean", "Hard_Rock_Lead", "Modern_Metal", "Dynamic_Overdrive" };
    expectCleanSwitches (names, walkOverEveryPair ((int) names.size()),
                         [] (Rig& rig, const std::string& name) { rig.loadFromBar (name); });
}
} // namespace
