// The built VST3 and LV2 bundles loaded the way a host loads them, through the framework's own plug-in hosting:
// what the host asks (name, programs, state), what it hears (a DI against the processor's own render), a play
// head whose tempo changes, and the editor in a window of the host's.

#include "host/DisplayTest.h"
#include "plugin/HostedRender.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <regex>
#include <thread>

namespace
{
struct Format
{
    const char* name;
    const char* bundle;
};

const Format formats[] { { "VST3", VESKA_VST3_BUNDLE }, { "LV2", VESKA_LV2_URI } };

bool isVst3 (const Format& format) { return juce::String (format.name) == "VST3"; }

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Format& format, double rate = 48000.0, int block = 256)
{
    std::unique_ptr<juce::AudioPluginFormat> host;
    if (isVst3 (format))
        host = std::make_unique<juce::VST3PluginFormat>();
    else
        host = std::make_unique<juce::LV2PluginFormat>();
    juce::OwnedArray<juce::PluginDescription> found;
    if (! isVst3 (format))
        host->searchPathsForPlugins (juce::FileSearchPath (juce::File (VESKA_LV2_BUNDLE).getParentDirectory().getFullPathName()),
                                     false, false);
    host->findAllTypesForFile (found, format.bundle);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = host->createInstanceFromDescription (*found[0], rate, block, error);
    if (instance != nullptr)
        instance->enableAllBuses();
    return instance;
}

// Each host keeps the processor's state inside a container of its own: the VST3 host in the XML text of its
// component's state (base64), which the framework's VST3 wrapper follows with private data; the LV2 host in the
// plug-in's "StateString" property (base64) of a Turtle document.
const std::regex lv2StateString (R"re((StateString>\s+")([^"]*)")re");

juce::MemoryBlock processorState (const Format& format, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, state;
    plugin.getStateInformation (hostState);
    if (isVst3 (format))
    {
        if (const auto xml = juce::AudioPluginInstance::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                state.fromBase64Encoding (component->getAllSubText());
        return state;
    }
    std::smatch match;
    const auto text = hostState.toString().toStdString();
    if (std::regex_search (text, match, lv2StateString))
        state.fromBase64Encoding (match[2].str());
    return state;
}

void setProcessorState (const Format& format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    juce::MemoryBlock hostState;
    if (isVst3 (format))
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::AudioPluginInstance::copyXmlToBinary (xml, hostState);
    }
    else
    {
        plugin.getStateInformation (hostState);
        auto text = hostState.toString().toStdString();
        std::smatch match;
        if (std::regex_search (text, match, lv2StateString))
            text.replace ((size_t) match.position (2), (size_t) match.length (2), state.toBase64Encoding().toStdString());
        hostState.replaceAll (text.data(), text.size());
    }
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// The processor's state document, as parameter values and root attributes.
struct StateDocument
{
    std::map<juce::String, juce::String> values, attributes;
};

StateDocument readState (const Format& format, juce::AudioPluginInstance& plugin)
{
    const auto blob = processorState (format, plugin);
    StateDocument document;
    // The processor's container: "VC2!", the length, then the XML text.
    if (blob.getSize() < 9)
        return document;
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4));
    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) blob.getData() + 8,
                                                             std::min (length, (int) blob.getSize() - 8)));
    if (xml == nullptr)
        return document;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        document.attributes[xml->getAttributeName (i)] = xml->getAttributeValue (i);
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        document.values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");
    return document;
}

double stateValue (const Format& format, juce::AudioPluginInstance& plugin, const juce::String& id)
{
    return readState (format, plugin).values[id].getDoubleValue();
}

juce::File referenceRender() { return juce::File (VESKA_REFERENCE_RENDER); }
juce::File workFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veska-hosting-" + juce::String (::getpid()) + "-" + name);
}

bool runReference (const juce::StringArray& arguments)
{
    juce::ChildProcess child;
    juce::StringArray command { referenceRender().getFullPathName() };
    command.addArray (arguments);
    if (! child.start (command, 0))
        return false;
    return child.waitForProcessToFinish (120000) && child.getExitCode() == 0;
}

juce::MemoryBlock referenceState()
{
    const auto file = workFile ("state");
    juce::MemoryBlock blob;
    if (runReference ({ "state", file.getFullPathName() }))
        file.loadFileAsData (blob);
    file.deleteFile();
    return blob;
}

// Processes blocks while the message loop runs, so that the plug-in's timers and asynchronous updates are served.
template <typename Condition>
bool playUntil (juce::AudioPluginInstance& plugin, Condition&& condition, int timeoutMs, int block = 256)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        buffer.clear();
        plugin.processBlock (buffer, midi);
        testutil::pumpMessages (5);
    }
    return true;
}

// The framework's embedding component (7.0.5) answers some X events with a call posted to the message loop that
// still refers to it: the window leaves the desktop and those calls run before it is deleted.
void closeEditor (std::unique_ptr<juce::AudioProcessorEditor> editor)
{
    editor->setVisible (false);
    editor->removeFromDesktop();
    testutil::pumpMessages (200);
    editor.reset();
    testutil::pumpMessages (100);
}

class PluginHosting : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr) << "could not load " << GetParam().bundle;
        testutil::ignoreXErrors();
        plugin->setPlayConfigDetails (2, 2, 48000.0, 256);
        plugin->prepareToPlay (48000.0, 256);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        testutil::pumpMessages (50);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_P (PluginHosting, NameProgramsAndBusLayout)
{
    EXPECT_EQ (plugin->getName(), "VESKA");
    ASSERT_EQ (plugin->getNumPrograms(), 21);
    const juce::StringArray expected { "Default",    "Next Scene", "Prev Scene", "Slot 1",   "Slot 2",   "Slot 3",
                                       "Slot 4",     "Slot 5",     "Slot 6",     "Next Slot", "Prev Slot", "Tuner",
                                       "Compressor", "Overdrive",  "Amp Ch",     "Delay",    "Reverb",   "Chorus",
                                       "Phaser",     "Dyn Control", "Tap Tempo" };
    juce::StringArray names;
    for (int i = 0; i < 21; ++i)
        names.add (plugin->getProgramName (i));
    if (isVst3 (GetParam()))
        EXPECT_EQ (names, expected);
    else
    {
        // An LV2 host orders the presets itself; their order is in the bundle's preset numbers (lilv's test).
        names.sort (false);
        auto sorted = expected;
        sorted.sort (false);
        EXPECT_EQ (names, sorted);
    }
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());
}

// LV2 hosts list a bundle's presets in an order of their own: a program is found by its name.
int programNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    return -1;
}

TEST_P (PluginHosting, ProgramChangesRunStageCommands)
{
    ASSERT_EQ (stateValue (GetParam(), *plugin, "isOverdriveOn"), 0.0);
    ASSERT_EQ (stateValue (GetParam(), *plugin, "isReverbOn"), 0.0);
    // Program 13 is "overdrive", 16 "reverb", 11 "tuner" (the tuner page, "fxVisible" 0).
    plugin->setCurrentProgram (programNamed (*plugin, "Overdrive"));
    EXPECT_TRUE (playUntil (*plugin, [&] { return stateValue (GetParam(), *plugin, "isOverdriveOn") == 1.0; }, 3000));
    plugin->setCurrentProgram (programNamed (*plugin, "Reverb"));
    EXPECT_TRUE (playUntil (*plugin, [&] { return stateValue (GetParam(), *plugin, "isReverbOn") == 1.0; }, 3000));
    plugin->setCurrentProgram (programNamed (*plugin, "Tuner"));
    EXPECT_TRUE (playUntil (*plugin, [&] { return stateValue (GetParam(), *plugin, "fxVisible") == 0.0; }, 3000));
    plugin->setCurrentProgram (programNamed (*plugin, "Overdrive"));
    EXPECT_TRUE (playUntil (*plugin, [&] { return stateValue (GetParam(), *plugin, "isOverdriveOn") == 0.0; }, 3000));
    EXPECT_EQ (stateValue (GetParam(), *plugin, "isReverbOn"), 1.0);
}

TEST_P (PluginHosting, StateSavedByOneInstanceRestoresInAnother)
{
    const auto reference = referenceState();
    ASSERT_GT (reference.getSize(), 9u);
    setProcessorState (GetParam(), *plugin, reference);
    const auto saved = readState (GetParam(), *plugin);

    juce::MemoryBlock blob;
    plugin->getStateInformation (blob);
    auto other = loadPlugin (GetParam());
    ASSERT_NE (other, nullptr);
    other->setStateInformation (blob.getData(), (int) blob.getSize());
    const auto restored = readState (GetParam(), *other);

    EXPECT_EQ (restored.values.size(), 85u);
    EXPECT_EQ (restored.values, saved.values);
    for (const auto& [id, value] : hostedrender::stateParameters)
        EXPECT_NEAR (restored.values.at (id).getDoubleValue(), value, 1.0e-6) << id;
    EXPECT_TRUE (restored.attributes.at ("cab_IRid").endsWith (hostedrender::stateImpulseResponse));
    EXPECT_EQ (restored.attributes.at ("cab_IRid"), saved.attributes.at ("cab_IRid"));
    for (const char* attribute : { "activePreset", "verId", "headphone_EQid", "inputMode" })
        EXPECT_EQ (restored.attributes.at (attribute), saved.attributes.at (attribute)) << attribute;
    EXPECT_EQ (restored.attributes.at ("windowWidth").getIntValue(), hostedrender::stateEditorWidth);
    EXPECT_EQ (restored.attributes.at ("windowHeight").getIntValue(), hostedrender::stateEditorHeight);
    other.reset();
}

// A DI through the bundle equals the processor's own render with the same state, at the host's rate and block
// size (an odd one among them).
TEST_P (PluginHosting, RendersAsTheProcessorItself)
{
    const auto state = referenceState();
    ASSERT_GT (state.getSize(), 9u);
    for (const auto& [rate, block] : { std::pair { 48000.0, 256 }, std::pair { 44100.0, 173 } })
    {
        auto hosted = loadPlugin (GetParam(), rate, block);
        ASSERT_NE (hosted, nullptr);
        hosted->setPlayConfigDetails (2, 2, rate, block);
        setProcessorState (GetParam(), *hosted, state);

        std::vector<float> di ((size_t) rate * 2);
        juce::Random random (7);
        for (size_t i = 0; i < di.size(); ++i)
        {
            // Plucks every half second: a decaying noise burst shaped like a string's attack.
            const double t = (double) (i % (size_t) (rate / 2)) / rate;
            di[i] = (float) (0.4 * std::exp (-6.0 * t) * std::sin (2.0 * 3.14159265 * 110.0 * t) + 0.02 * (random.nextFloat() - 0.5f));
        }
        const auto hostedOut = hostedrender::renderLikeTheHost (*hosted, di, rate, block);
        hosted->releaseResources();

        const auto diFile = workFile ("di"), stateFile = workFile ("state-in"), outFile = workFile ("out");
        ASSERT_TRUE (diFile.replaceWithData (di.data(), di.size() * sizeof (float)));
        ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
        ASSERT_TRUE (runReference ({ "render", stateFile.getFullPathName(), diFile.getFullPathName(),
                                     outFile.getFullPathName(), juce::String (rate), juce::String (block) }));
        juce::MemoryBlock reference;
        ASSERT_TRUE (outFile.loadFileAsData (reference));
        for (const auto& f : { diFile, stateFile, outFile })
            f.deleteFile();
        ASSERT_EQ (reference.getSize(), di.size() * sizeof (float));

        const auto* expected = (const float*) reference.getData();
        double maxError = 0.0, level = 0.0;
        for (size_t i = 0; i < di.size(); ++i)
        {
            maxError = std::max (maxError, (double) std::abs (hostedOut[i] - expected[i]));
            level = std::max (level, (double) std::abs (expected[i]));
        }
        EXPECT_LT (maxError, 1.0e-4) << rate << " Hz, " << block << " samples";
        EXPECT_GT (level, 0.05) << "the reference render is silent";
    }
}

// The play head a host gives: a tempo the test changes while the blocks run.
struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        info.setIsPlaying (true);
        info.setTimeInSamples (samples.load());
        return info;
    }
    std::atomic<double> bpm { 120.0 };
    std::atomic<juce::int64> samples { 0 };
};

// With sync on (the default preset), the delay card follows the host tempo within a second; in whole BPM, and no
// higher than the tempo knob's 180.
TEST_P (PluginHosting, SyncedDelayFollowsTheHostTempo)
{
    ASSERT_EQ (stateValue (GetParam(), *plugin, "isDelaySyncOn"), 1.0);
    TempoPlayHead playHead;
    plugin->setPlayHead (&playHead);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    for (const auto& [tempo, expected] : { std::pair { 97.6, 97.0 }, std::pair { 200.0, 180.0 }, std::pair { 64.0, 64.0 } })
    {
        playHead.bpm = tempo;
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (playUntil (*plugin, [&] { return stateValue (GetParam(), *plugin, "delayBpm") == expected; }, 3000))
            << tempo << " BPM: " << stateValue (GetParam(), *plugin, "delayBpm");
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1500u) << tempo << " BPM";
    }
    closeEditor (std::move (editor));
    plugin->setPlayHead (nullptr);
}

// The host's window: the editor asks for its stored size, a host resize is kept within the editor's limits and
// aspect, and closing and opening it again while audio runs leaves the sound going.
TEST_P (PluginHosting, EditorInAHostWindow)
{
    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 }, badBlocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; playing; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.3f * (float) std::sin (0.05 * (b * 256 + i)));
            buffer.clear (1, 0, 256);
            plugin->processBlock (buffer, midi);
            if (buffer.getMagnitude (0, 256) < 1.0e-3f || ! std::isfinite (buffer.getMagnitude (0, 256)))
                ++badBlocks;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        testutil::pumpMessages (300);
        if (round == 0)
        {
            EXPECT_EQ (editor->getWidth(), 910);
            EXPECT_EQ (editor->getHeight(), 700);
        }
        for (const auto& [w, h] : { std::pair { 1200, 500 }, std::pair { 600, 400 }, std::pair { 820, 640 } })
        {
            editor->setSize (w, h);
            testutil::pumpMessages (300);
            const int width = editor->getWidth(), height = editor->getHeight();
            if (! isVst3 (GetParam()))
            {
                // The framework's LV2 host sizes its window as asked and tells the plug-in's UI (ui:resize); the
                // limits are the plug-in window's own.
                EXPECT_EQ (width, w);
                EXPECT_EQ (height, h);
                continue;
            }
            EXPECT_GE (width, 806) << w << "x" << h;
            EXPECT_LE (width, 1560) << w << "x" << h;
            EXPECT_GE (height, 620) << w << "x" << h;
            EXPECT_LE (height, 1200) << w << "x" << h;
            EXPECT_NEAR ((double) width / height, 1.3, 0.01) << width << "x" << height;
        }
        closeEditor (std::move (editor));
    }
    const int before = blocks.load();
    testutil::pumpMessages (200);
    playing = false;
    audio.join();
    EXPECT_GT (blocks.load(), before);
    EXPECT_EQ (badBlocks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginHosting, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
