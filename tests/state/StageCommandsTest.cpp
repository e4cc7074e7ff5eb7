#include "StageTestSupport.h"
#include "state/StageCommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

#include <unistd.h>

namespace
{
using namespace stagetest;

//======================================================================================================================
struct TextCase
{
    const char* text;
    MidiMappingKind kind;
    int number;
};

TEST (MidiMappingTable, ReadsMappingTexts)
{
    // The kind is found by case-sensitive search anywhere in the text, and CTRL beats OFF: "xx CC
    // OFF CTRL 9" is a controller. Without either word, CC means note on. The number is read
    // separately from the last word, so "pc 5" has no kind but still the number 5, and "PC x"
    // gives 0. Numbers too large stop at INT_MAX, yet leading zeros do not count towards the size:
    // the twenty-digit text ending in 12 is 12.
    for (const auto& c : { TextCase { "PC 5", 0, 5 }, TextCase { "CC CTRL 7", 1, 7 }, TextCase { "CC ON 64", 2, 64 },
                           TextCase { "CC OFF 64", 3, 64 }, TextCase { "CC 64", 2, 64 }, TextCase { "pc 5", -1, 5 },
                           TextCase { "PC", -1, 0 }, TextCase { "PC x", 0, 0 }, TextCase { "PC -3", 0, -3 },
                           TextCase { "xx CC OFF CTRL 9", 1, 9 }, TextCase { "", -1, 0 },
                           TextCase { "PC 2147483647", 0, INT_MAX }, TextCase { "PC 99999999999999999999", 0, INT_MAX },
                           TextCase { "PC 00000000000000000012", 0, 12 } })
    {
        MidiMappingTable table;
        table.setFromText (3, c.text);
        EXPECT_EQ (table.kind[3], c.kind) << c.text;
        EXPECT_EQ (table.number[3], c.number) << c.text;
    }
}

TEST (MidiMappingTable, WritesMappingTexts)
{
    MidiMappingTable table;
    table.setFromText (0, "PC 5");
    table.setFromText (1, "CC 64");
    table.setFromText (2, "CC CTRL 7");
    table.setFromText (3, "CC OFF 1");
    // The flag asks for the ON or OFF word. Without it a note off reads "CC 1", which would be
    // read back as a note on, so only the long form survives being written and read again.
    EXPECT_EQ (table.mappingText (0, true), "PC 5");
    EXPECT_EQ (table.mappingText (1, true), "CC ON 64");
    EXPECT_EQ (table.mappingText (1, false), "CC 64");
    EXPECT_EQ (table.mappingText (2, true), "CC CTRL 7");
    EXPECT_EQ (table.mappingText (3, false), "CC 1");
    // Unmapped commands and indexes outside the table have no text.
    EXPECT_EQ (table.mappingText (4, true), "");
    EXPECT_EQ (table.mappingText (-1, true), "");
    EXPECT_EQ (table.mappingText (20, true), "");
    // 7 is none of the kinds 0 to 3, so the row has no text even though it was set.
    table.set (5, 7, 1);
    EXPECT_EQ (table.mappingText (5, true), "");
}

struct MessageCase
{
    const char* name;
    juce::MidiMessage message;
    MidiMappingKind kind;
    int number;
};

TEST (MidiMappingTable, ClassifiesMessagesOnAnyChannel)
{
    // A note on that ends after the note number. It has no velocity byte, so it cannot be told
    // from a note off and must get no kind.
    const juce::uint8 shortNote[] = { 0x90, 64 };
    // The channels vary on purpose and must not matter, nor does the controller value, here 0. A
    // note on with velocity 0 counts as a note off, as is usual in MIDI. When the kind is -1 the
    // number is -1 too.
    for (const auto& c : { MessageCase { "program", juce::MidiMessage::programChange (9, 5), 0, 5 },
                           MessageCase { "controller", juce::MidiMessage::controllerEvent (16, 7, 0), 1, 7 },
                           MessageCase { "note on", juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 2, 64 },
                           MessageCase { "note on, velocity 0", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), 3, 64 },
                           MessageCase { "note off", juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), 3, 60 },
                           MessageCase { "pitch bend", juce::MidiMessage::pitchWheel (1, 8192), -1, -1 },
                           MessageCase { "aftertouch", juce::MidiMessage::channelPressureChange (1, 3), -1, -1 },
                           MessageCase { "clock", juce::MidiMessage::midiClock(), -1, -1 },
                           MessageCase { "cut-off note", juce::MidiMessage (shortNote, 2), -1, -1 } })
    {
        EXPECT_EQ (classifyMidiMessage (c.message), c.kind) << c.name;
        EXPECT_EQ (midiMessageNumber (c.message, c.kind), c.number) << c.name;
    }
}

TEST (MidiMappingTable, FirstMatchingCommandWins)
{
    MidiMappingTable table;
    // Row 7 is filled before row 4, so the result 4 below shows that the lowest index wins and not
    // the mapping set first. All three rows use number 3, so the kind has to match as well.
    table.setFromText (7, "PC 3");
    table.setFromText (4, "PC 3");
    table.setFromText (2, "CC OFF 3");
    EXPECT_EQ (table.findCommand (juce::MidiMessage::programChange (1, 3)), 4);
    EXPECT_EQ (table.findCommand (juce::MidiMessage::noteOn (1, 3, (juce::uint8) 0)), 2);
    EXPECT_EQ (table.findCommand (juce::MidiMessage::programChange (1, 4)), -1);
    // Rows without a mapping have no kind either, and must not be taken as a match for a message
    // of no kind.
    EXPECT_EQ (table.findCommand (juce::MidiMessage::pitchWheel (1, 3)), -1);
}

TEST (StageCommandTables, BadOscAddressesAreSkippedNotFatal)
{
    auto document = stagemode::createDefaultDocument();
    auto* osc = document["OSC"].getDynamicObject();
    osc->setProperty ("next_scene", "/bad address");
    osc->setProperty ("prev_scene", "/what?");
    osc->setProperty ("slot_1", juce::String::fromUTF8 ("/caf\xc3\xa9"));
    // A command with no text of its own gets the bare prefix "/VESKA", which is a valid address
    // and so is not refused.
    osc->removeProperty ("slot_2");

    const juce::StringArray ids { "next_scene", "prev_scene", "slot_1", "slot_2", "slot_3" };
    const auto tables = buildStageModeTables (document, ids);
    juce::StringArray expected;
    for (const auto* address : { "/VESKA/bad address", "/VESKA/what?", "/VESKA/caf\xc3\xa9", "/VESKA", "/VESKA/slot_3" })
        expected.add (juce::String::fromUTF8 (address));
    EXPECT_EQ (tables.oscAddresses, expected);
    EXPECT_EQ (tables.commandMappingTexts[4], "/VESKA/slot_3 1");
    EXPECT_EQ (tables.refused.size(), 3);
    // A refused address leaves an empty string in its place, so that the position in the list is
    // still the command index.
    EXPECT_EQ (tables.listenAddresses, juce::StringArray ({ "", "", "", "/VESKA", "/VESKA/slot_3" }));

    auto processor = makeProcessor (stagemode::toFileText (document));
    EXPECT_EQ (processor->oscAddresses.size(), 20);
    // A refused text runs nothing even where a pattern spells it out.
    processor->oscReceiver.messageArrived ("/VESKA/what?");
    processor->oscReceiver.messageArrived ("/VESKA/slot_3");
    // Arriving messages are queued and run here. "slot_3" selects slot 2, counted from 0; had
    // "/VESKA/what?" run "prev_scene", the scene would no longer be 0.
    processor->oscReceiver.runQueuedCommands();
    EXPECT_EQ (processor->currentSlot, 2);
    EXPECT_EQ (processor->currentScene, 0);
}

//======================================================================================================================
// A processor ready for blocks; MIDI reaches the stage commands through processBlock and the message loop.
struct MidiDriven
{
    std::unique_ptr<KwPluginAudioProcessor> processor;

    explicit MidiDriven (const juce::String& stageModeText = documentText())
        : processor (makeProcessor (stageModeText))
    {
        // The channel layout is set before prepareToPlay, so the processor is prepared for the
        // stereo blocks of 64 samples it will get.
        processor->setPlayConfigDetails (2, 2, 48000.0, 64);
        processor->prepareToPlay (48000.0, 64);
    }

    void send (std::initializer_list<juce::MidiMessage> messages) { sendMidiBlock (*processor, messages); }

    // Normalised to 0..1, so a switch that was toggled reads as 1 minus its earlier value. The ID
    // has to exist, as the pointer is not checked.
    float value (const char* id) const { return processor->apvts.getParameter (id)->getValue(); }
};

TEST (StageCommandsMidi, DefaultMappingRunsCommandsFromTheAudioStream)
{
    MidiDriven m;
    auto& p = *m.processor;

    m.send ({ juce::MidiMessage::programChange (7, 5) });
    EXPECT_EQ (p.currentSlot, 2); // "slot_3"
    // By default program n runs command n - 1, so program 0 finds nothing and program 1 runs
    // "next_scene". Were program 0 to run "prev_scene", the two would cancel out and the scene
    // would be 0. Changing the scene also clears the slot to -1.
    m.send ({ juce::MidiMessage::programChange (1, 0), juce::MidiMessage::programChange (1, 1) });
    EXPECT_EQ (p.currentScene, 1);
    EXPECT_EQ (p.currentSlot, -1);

    const double lastTap = p.delay.lastTapMs;
    // Velocity 0 makes this a note off, which must not run the tap command mapped to note on 64;
    // the same note with velocity 100 does.
    m.send ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0) });
    EXPECT_EQ (p.delay.lastTapMs, lastTap);
    m.send ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });
    EXPECT_GT (p.delay.lastTapMs, lastTap);

    const float comp = m.value ("isCompOn");
    m.send ({ juce::MidiMessage::programChange (1, 12) });
    EXPECT_EQ (m.value ("isCompOn"), 1.0f - comp);
}

TEST (StageCommandsMidi, ControllersAndNotesRunTheirMappings)
{
    MidiDriven m (documentText ([] (juce::var& d) {
        setMidiText (d, "delay", "CC CTRL 7");
        setMidiText (d, "reverb", "CC OFF 60");
        setMidiText (d, "chorus", "CC CTRL 7"); // shadowed by "delay"
    }));
    const float delay = m.value ("isDelayOn"), reverb = m.value ("isReverbOn"), chorus = m.value ("isChorusOn");
    // Each message runs one command at most: controller 7 stops at "delay" and never reaches
    // "chorus", which has the same mapping but a higher index.
    m.send ({ juce::MidiMessage::controllerEvent (3, 7, 127), juce::MidiMessage::noteOff (1, 60) });
    EXPECT_EQ (m.value ("isDelayOn"), 1.0f - delay);
    EXPECT_EQ (m.value ("isReverbOn"), 1.0f - reverb);
    EXPECT_EQ (m.value ("isChorusOn"), chorus);
}

TEST (StageCommandsMidi, LearningDisplacesTheCommandThatHadTheMessage)
{
    MidiDriven m (documentText ([] (juce::var& d) { setMidiText (d, "delay", "CC CTRL 7"); }));
    auto& p = *m.processor;
    p.midiLearnCommand = 10; // "tuner"
    m.send ({ juce::MidiMessage::controllerEvent (1, 7, 64) });

    EXPECT_EQ (p.midiLearnCommand, -1);
    EXPECT_EQ (p.midiMapping.mappingText (10, true), "CC CTRL 7");
    // "delay" is not left unmapped: it moves from controller 7 to the next number, 8. The file
    // read below must hold both changes and leave the other mappings alone.
    EXPECT_EQ (p.midiMapping.mappingText (14, true), "CC CTRL 8");
    const auto saved = juce::JSON::parse (readBytes (stageModeFile()));
    EXPECT_EQ (saved["MIDI"]["tuner"].toString(), "CC CTRL 7");
    EXPECT_EQ (saved["MIDI"]["delay"].toString(), "CC CTRL 8");
    EXPECT_EQ (saved["MIDI"]["next_scene"].toString(), "PC 1");
}

TEST (StageCommandsMidi, LearningWithAMessageOfNoKindChangesNoMappingButSaves)
{
    // The document is written on a single line, unlike the text the processor saves. The file can
    // therefore match toFileText at the end only if learning has rewritten it.
    const auto compact = juce::JSON::toString (
        juce::JSON::parse (documentText ([] (juce::var& d) { setMidiText (d, "slot_2", "CC 64"); })), true);
    MidiDriven m (compact);
    auto& p = *m.processor;
    p.midiLearnCommand = 3; // "slot_2"
    m.send ({ juce::MidiMessage::pitchWheel (1, 100) });

    EXPECT_EQ (p.midiLearnCommand, -1);
    EXPECT_EQ (p.midiMapping.mappingText (3, true), "CC ON 64");
    EXPECT_EQ (readBytes (stageModeFile()), stagemode::toFileText (p.stageModeJson));
    // Saving writes mappings in their long form, so "CC 64" comes out as "CC ON 64" although
    // learning changed nothing.
    EXPECT_EQ (p.stageModeJson["MIDI"]["slot_2"].toString(), "CC ON 64");
}

TEST (StageCommandsMidi, OnlyTheFirstEventOfABatchIsLearned)
{
    MidiDriven m;
    auto& p = *m.processor;
    p.midiLearnCommand = 2; // "slot_1"
    // The note is learned and ends learning, so the program change behind it in the same block is
    // an ordinary message: it runs "next_scene" and is not learned.
    m.send ({ juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), juce::MidiMessage::programChange (1, 1) });

    EXPECT_EQ (p.midiMapping.mappingText (2, true), "CC ON 40");
    EXPECT_EQ (p.midiMapping.mappingText (0, true), "PC 1");
    EXPECT_EQ (p.currentScene, 1);
    // The same note once more, which now runs "slot_1" and selects slot 0.
    m.send ({ juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90) });
    EXPECT_EQ (p.currentSlot, 0);
}

TEST (StageCommandsMidi, ClockAndActiveSensingDoNotEndLearning)
{
    MidiDriven m;
    auto& p = *m.processor;
    p.midiLearnCommand = 15; // "reverb"
    // Devices send clock and active sensing (0xFE) continuously, so learning would end before the
    // player touched anything if these counted. A pitch bend, by contrast, does end it.
    m.send ({ juce::MidiMessage::midiClock(), juce::MidiMessage (0xFE) });
    EXPECT_EQ (p.midiLearnCommand, 15);
    m.send ({ juce::MidiMessage::midiClock(), juce::MidiMessage::controllerEvent (1, 20, 1) });
    EXPECT_EQ (p.midiLearnCommand, -1);
    EXPECT_EQ (p.midiMapping.mappingText (15, true), "CC CTRL 20");
}

//======================================================================================================================
TEST (StageCommandsOsc, MessagesOverUdpRunTheCommandAtTheirExactAddress)
{
    auto processor = makeProcessor (documentText());
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", stageCommandOscPort()));

    ASSERT_TRUE (sender.send ("/VESKA/Next_Scene"));
    ASSERT_TRUE (sender.send ("/VESKA/*"));
    ASSERT_TRUE (sender.send ("/VESKA/next_scene", 5, juce::String ("ignored")));
    ASSERT_TRUE (pumpUntil ([&] { return processor->currentScene != 0; }));
    pump (100);
    EXPECT_EQ (processor->currentScene, 1);

    ASSERT_TRUE (sender.send ("/VESKA/slot_4"));
    ASSERT_TRUE (pumpUntil ([&] { return processor->currentSlot == 3; }));
}

TEST (StageCommandsOsc, ASecondInstanceNeitherTakesThePortNorStops)
{
    auto first = makeProcessor (documentText());
    KwPluginAudioProcessor second;
    EXPECT_EQ (second.oscAddresses.size(), 20);
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", stageCommandOscPort()));
    ASSERT_TRUE (sender.send ("/VESKA/next_scene"));
    ASSERT_TRUE (pumpUntil ([&] { return first->currentScene == 1; }));
    pump (100);
    EXPECT_EQ (second.currentScene, 0);
    second.executeStageCommand (0);
    EXPECT_EQ (second.currentScene, 1);
}

TEST (StageCommandsOsc, WildcardPatternIsNoWorkForTheMessageThread)
{
    auto processor = makeProcessor (documentText());
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", stageCommandOscPort()));
    // A pattern matcher needs seconds for this against the command addresses; exact text needs microseconds.
    const juce::OSCAddressPattern stars ("/VESKA/" + juce::String::repeatedString ("*", 24) + "y");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (sender.send (juce::OSCMessage (stars)));
    ASSERT_TRUE (sender.send ("/VESKA/next_scene"));
    ASSERT_TRUE (pumpUntil ([&] { return processor->currentScene == 1; }, 60000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
}

// Resident memory of this process in bytes.
juce::int64 residentBytes()
{
    juce::StringArray fields;
    // The second field of statm is the number of resident pages, hence index 1 and the
    // multiplication by the page size. If the file cannot be read the result is 0. This works on
    // Linux only.
    fields.addTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", {});
    return fields[1].getLargeIntValue() * (juce::int64) ::sysconf (_SC_PAGESIZE);
}

TEST (StageCommandsOsc, FloodCostsBoundedMemoryAndTime)
{
    auto processor = makeProcessor (documentText());
    CountingListener listener;
    processor->addStageModeListener (&listener);
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", stageCommandOscPort()));

    // The whole flood arrives before the message thread gets to run anything.
    const auto before = residentBytes();
    for (int i = 0; i < 100000; ++i)
        sender.send ("/VESKA/next_scene");
    juce::Thread::sleep (200);
    const auto grown = residentBytes() - before;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int seen = -1; seen != listener.calls;)
    {
        seen = listener.calls;
        pump (200);
    }
    const auto drained = juce::Time::getMillisecondCounterHiRes() - start;
    processor->removeStageModeListener (&listener);

    EXPECT_GE (listener.calls, 1);
    EXPECT_LE (listener.calls, OscCommandReceiver::queueCapacity);
    EXPECT_LT (drained, 3000.0);
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    EXPECT_LT (grown, (juce::int64) 8 << 20);
#else
    juce::ignoreUnused (grown); // the sanitizers keep freed memory in quarantine
#endif
}

TEST (StageCommandsOsc, TablesRebuiltWhilePacketsArrive)
{
    auto processor = makeProcessor (documentText());
    std::atomic<bool> stop { false };
    std::thread flood ([&stop] {
        juce::OSCSender sender;
        if (sender.connect ("127.0.0.1", stageCommandOscPort()))
            while (! stop)
                sender.send ("/VESKA/unknown");
    });
    for (int i = 0; i < 50; ++i)
    {
        processor->loadStageModeSettings();
        pump (2);
    }
    stop = true;
    flood.join();
    // The flood's last packets may still fill the socket, which would drop the next one.
    for (juce::uint64 seen = ~0ull; seen != processor->oscReceiver.getPacketsSeen();)
    {
        seen = processor->oscReceiver.getPacketsSeen();
        juce::Thread::sleep (50);
    }

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", stageCommandOscPort()));
    ASSERT_TRUE (sender.send ("/VESKA/next_scene"));
    ASSERT_TRUE (pumpUntil ([&] { return processor->currentScene == 1; }));
}

//======================================================================================================================
TEST (StageCommandsHost, ProgramsRunTheCommandBeforeThem)
{
    auto processor = makeProcessor (documentText());
    auto& p = *processor;
    // Programs 1 to 20 stand for commands 0 to 19. Program 0 and numbers outside that span do
    // nothing.
    p.setCurrentProgram (0);
    p.setCurrentProgram (21);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.currentScene, 0);
    p.setCurrentProgram (1);
    EXPECT_EQ (p.currentScene, 1);

    // Program 11: the tuner page and back to the home page.
    p.currentPage = 2;
    p.setCurrentProgram (11);
    EXPECT_EQ (p.currentPage, 0);
    EXPECT_EQ (p.apvts.getParameter ("fxVisible")->getValue(), 0.0f);
    p.setCurrentProgram (11);
    EXPECT_EQ (p.currentPage, 1);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("fxVisible")->load(), 1.0f);

    const float amp = p.apvts.getParameter ("ch1orCh2")->getValue();
    p.setCurrentProgram (14);
    EXPECT_EQ (p.apvts.getParameter ("ch1orCh2")->getValue(), 1.0f - amp);
    // The reported program stays 0 whichever command ran: programs serve as triggers here and are
    // not a state to remember.
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (StageCommandsHost, NextAndPreviousSlotCrossTheSceneEdge)
{
    auto processor = makeProcessor (documentText());
    auto& p = *processor;
    CountingListener listener;
    p.addStageModeListener (&listener);

    p.executeStageCommand (8); // no slot yet: nothing
    p.executeStageCommand (9);
    EXPECT_EQ (listener.calls, 0);

    // Going back from scene 0 wraps to scene 63, the last one. Slot 5 is the last in a scene, so
    // the next step has to cross into scene 0, slot 0.
    p.previousScene();
    p.loadSceneSlot (5);
    listener.calls = 0;
    p.executeStageCommand (8);
    EXPECT_EQ (p.currentScene, 0);
    EXPECT_EQ (p.currentSlot, 0);
    // Crossing the edge notifies the listener twice.
    EXPECT_EQ (listener.calls, 2);

    // Crossing backwards lands on the last slot of the previous scene, not its first. The two
    // steps after it stay inside scene 63.
    p.executeStageCommand (9);
    EXPECT_EQ (p.currentScene, 63);
    EXPECT_EQ (p.currentSlot, 5);
    p.executeStageCommand (9);
    EXPECT_EQ (p.currentSlot, 4);
    p.executeStageCommand (8);
    EXPECT_EQ (p.currentSlot, 5);
    p.removeStageModeListener (&listener);
}

struct TapCase
{
    double previousInterval, interval; // ms between the two earlier taps, and since the last one
    float expected;                    // normalised "delayBpm"; negative: unchanged
};

TEST (StageCommandsHost, TapTempoFollowsTheTapping)
{
    // "delayBpm" runs from 40 to 180, so 120 BPM is (120 - 40) / 140 = 80 / 140. Intervals of 500
    // and 520 ms are 120 and 115.3846 BPM, with a mean of 117.6923. After a pause of 2000 ms, or
    // two taps at the same instant, the earlier interval is left out and 500 ms alone gives 120.
    for (const auto& c : { TapCase { 500.0, 500.0, 80.0f / 140.0f },          // 120 BPM
                           TapCase { 2000.0, 2000.0, -1.0f },                 // 30 BPM is below the range
                           TapCase { 250.0, 250.0, 1.0f },                    // 240 BPM clamps to 180
                           TapCase { 500.0, 520.0, (117.6923f - 40.0f) / 140.0f }, // close intervals are averaged
                           TapCase { 2000.0, 500.0, 80.0f / 140.0f },         // a pause before: this interval alone
                           TapCase { 0.0, 500.0, 80.0f / 140.0f } })          // two taps at one instant before
    {
        // A new processor for each case, since the tempo and the tap times would carry over.
        auto processor = makeProcessor (documentText());
        auto& p = *processor;
        auto* bpm = p.apvts.getParameter ("delayBpm");
        const float before = bpm->getValue();
        const double now = juce::Time::getMillisecondCounterHiRes();
        // The earlier taps are placed in the past by hand, so the test does not have to wait out
        // the intervals.
        p.delay.lastTapMs = now - c.interval;
        p.delay.previousTapMs = p.delay.lastTapMs - c.previousInterval;
        p.executeStageCommand (19);

        // The command reads the clock a moment after `now`, which makes the interval slightly
        // longer; the tolerance of 0.001, or 0.14 BPM, leaves room for that.
        EXPECT_NEAR (bpm->getValue(), c.expected < 0.0f ? before : c.expected, 1.0e-3) << c.interval;
        // The tap times move on in each case, also where the tempo is left unchanged, so the next
        // tap is measured from this one.
        EXPECT_NEAR (p.delay.previousTapMs, now - c.interval, 1.0e-6) << c.interval;
        EXPECT_GE (p.delay.lastTapMs, now) << c.interval;
    }
}
} // namespace
