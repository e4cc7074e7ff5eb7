#include "StageTestSupport.h"
#include "support/FifoInPlace.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
using namespace stagetest;

// The default exists three times: built by code, committed under resources, and embedded in the
// binary. A change to createDefaultDocument fails here until the JSON resource and the size below
// are changed with it.
TEST (StageModeFile, GeneratedDefaultEqualsTheCommittedAndEmbeddedResource)
{
    const auto generated = stagemode::toFileText (stagemode::createDefaultDocument());
    juce::MemoryBlock committed;
    ASSERT_TRUE (juce::File (VESKA_SOURCE_DIR "/resources/StageMode.json").loadFileAsData (committed));
    EXPECT_EQ (committed.getSize(), 27627u);
    EXPECT_EQ (committed.toString(), generated);

    // getNamedResource sets size by reference; the text is then built from exactly that many
    // bytes.
    int size = 0;
    const char* embedded = BinaryData::getNamedResource ("StageMode_json", size);
    ASSERT_NE (embedded, nullptr);
    EXPECT_EQ (juce::String::fromUTF8 (embedded, size), generated);
}

TEST (StageModeFile, DefaultDocumentContent)
{
    const auto document = stagemode::createDefaultDocument();
    KwPluginAudioProcessor processor;
    auto* midi = document["MIDI"].getDynamicObject();
    auto* osc = document["OSC"].getDynamicObject();
    // The order counts as well as the names, because the loop below pairs keys and commands by
    // index.
    EXPECT_EQ (stagemode::commandKeys(), processor.commandIds);
    ASSERT_EQ (midi->getProperties().size(), processor.commandIds.size());
    for (int i = 0; i < processor.commandIds.size(); ++i)
    {
        EXPECT_EQ (midi->getProperties().getName (i).toString(), processor.commandIds[i]);
        EXPECT_EQ (osc->getProperties().getName (i).toString(), processor.commandIds[i]);
        EXPECT_EQ (osc->getProperties().getValueAt (i).toString(), "/" + processor.commandIds[i]);
        // Index 0 gives "PC 1" and index 18 gives "PC 19"; from index 19 on the text is "CC ON
        // 64".
        EXPECT_EQ (midi->getProperties().getValueAt (i).toString(), i < 19 ? "PC " + juce::String (i + 1) : "CC ON 64");
    }

    const auto& scenes = document["scenes"].getDynamicObject()->getProperties();
    ASSERT_EQ (scenes.size(), 64);
    EXPECT_EQ (scenes.getName (63).toString(), "scene_64");
    const auto& last = scenes.getValueAt (63).getDynamicObject()->getProperties();
    // A scene holds its name, then a name and a preset for each of six slots. Slot n, counted from
    // 1, therefore has its name at index 2n - 1 and its preset at 2n: 11 and 12 for slot 6.
    ASSERT_EQ (last.size(), 13);
    EXPECT_EQ (last.getName (0).toString(), "name");
    EXPECT_EQ (last.getValueAt (0).toString(), "SCENE 64");
    EXPECT_EQ (last.getName (11).toString(), "slot_6_name");
    EXPECT_EQ (last.getValueAt (11).toString(), "SLOT 6");
    EXPECT_EQ (last.getValueAt (12).toString(), "");
    // slotPresetName counts scenes and slots from 0, so (0, 5) is slot 6 of scene_1.
    EXPECT_EQ (stagemode::slotPresetName (document, 0, 0), "Funky_Clean");
    EXPECT_EQ (stagemode::slotPresetName (document, 0, 5), "Modern_Metal");
    EXPECT_EQ (stagemode::slotPresetName (document, 1, 0), "");
}

// Text equality also demands that parsing keeps the order of members, since a reordered tree would
// be written differently.
TEST (StageModeFile, DefaultFileReadAndWrittenBackKeepsItsText)
{
    const auto text = documentText();
    const auto parsed = stagemode::parseDocument (text.toRawUTF8(), text.getNumBytesAsUTF8());
    ASSERT_TRUE (parsed.problem.isEmpty()) << parsed.problem;
    EXPECT_EQ (stagemode::toFileText (parsed.document), text);
}

// The two flags say which commands the MIDI object still has before the upgrade, and steps is
// expected both as the return value and as the number of callback calls.
struct UpgradeCase
{
    const char* name;
    bool hasChorus, hasDynControl;
    int steps;
};

// Documents of older versions lack the later command pairs; each missing pair is one upgrade step.
TEST (StageModeFile, UpgradeStepsAddTheMissingCommandPairs)
{
    for (const auto& c : { UpgradeCase { "current", true, true, 0 }, UpgradeCase { "oldest", false, false, 2 },
                           UpgradeCase { "no dyn_control", true, false, 1 },
                           UpgradeCase { "no chorus", false, true, 1 } })
    {
        auto document = stagemode::createDefaultDocument();
        // Both pointers lead into the document's own objects, so edits made through them are seen
        // by upgradeDocument, and its additions can be read back through them.
        auto* midi = document["MIDI"].getDynamicObject();
        auto* osc = document["OSC"].getDynamicObject();
        // The user's own texts: kept where no step runs, replaced where one does.
        midi->setProperty ("phaser", "CC CTRL 3");
        midi->setProperty ("tap_tempo", "CC CTRL 4");
        osc->setProperty ("tap_tempo", "/tap");
        if (! c.hasChorus)
            midi->removeProperty ("chorus");
        if (! c.hasDynControl)
            midi->setProperty ("dyn_control", juce::var()); // null counts as missing

        int calls = 0;
        EXPECT_EQ (stagemode::upgradeDocument (document, [&] { ++calls; }), c.steps) << c.name;
        EXPECT_EQ (calls, c.steps) << c.name;
        EXPECT_EQ (midi->getProperty ("chorus").toString(), "PC 17") << c.name;
        // A step replaces its whole pair. Without chorus, phaser goes from "CC CTRL 3" to "PC 18"
        // although it was present.
        EXPECT_EQ (midi->getProperty ("phaser").toString(), c.hasChorus ? "CC CTRL 3" : "PC 18") << c.name;
        EXPECT_EQ (midi->getProperty ("dyn_control").toString(), "PC 19") << c.name;
        // The second pair is independent of the first. In "no dyn_control", phaser keeps "CC CTRL
        // 3" while tap_tempo goes from "CC CTRL 4" to "CC ON 64". Only the MIDI entry was nulled,
        // yet the step resets the OSC text too, from "/tap" to "/tap_tempo".
        EXPECT_EQ (midi->getProperty ("tap_tempo").toString(), c.hasDynControl ? "CC CTRL 4" : "CC ON 64") << c.name;
        EXPECT_EQ (osc->getProperty ("tap_tempo").toString(), c.hasDynControl ? "/tap" : "/tap_tempo") << c.name;
    }
}

TEST (StageModeFile, UpgradedFileIsWrittenWithTheNewPairsAtTheEnd)
{
    const auto old = documentText ([] (juce::var& d) {
        for (const char* member : { "MIDI", "OSC" })
            for (const char* key : { "chorus", "phaser", "dyn_control", "tap_tempo" })
                d[member].getDynamicObject()->removeProperty (key);
    });
    // Construction alone has to upgrade and save; nothing else is called on the processor before
    // the file is read.
    auto processor = makeProcessor (old);

    const auto written = readBytes (stageModeFile());
    EXPECT_EQ (written, stagemode::toFileText (processor->stageModeJson));
    const auto& midi = processor->stageModeJson["MIDI"].getDynamicObject()->getProperties();
    // Taking 4 of 20 commands out leaves indices 0 to 15, so the restored ones land on 16 to 19 in
    // command order. That order matters because mappings are looked up by index, as with 18 for
    // dyn_control below.
    ASSERT_EQ (midi.size(), 20);
    EXPECT_EQ (midi.getName (16).toString(), "chorus");
    EXPECT_EQ (midi.getName (19).toString(), "tap_tempo");
    EXPECT_EQ (processor->midiMapping.mappingText (18, true), "PC 19");
    EXPECT_EQ (processor->commandMappingTexts[19], "/VESKA/tap_tempo 1");
}

TEST (StageModeFile, CurrentFileIsNotRewritten)
{
    // One line instead of the program's own form: any rewrite would show.
    const auto compact = juce::JSON::toString (stagemode::createDefaultDocument(), true);
    // The returned processor is a temporary that is destroyed at the end of this statement, so the
    // comparison covers shutdown as well as loading.
    makeProcessor (compact);
    EXPECT_EQ (readBytes (stageModeFile()), compact);
}

// A usable document with `tail` added as one more member.
juce::String documentWith (const juce::String& tail)
{
    return "{ \"MIDI\": {}, \"OSC\": {}, \"scenes\": {}, " + tail + " }";
}

// The framework's parser recurses once per level and takes strings in either quote form, so a deep file that hides
// its brackets from a guard knowing only one form overflows the stack.
juce::String deepBehind (const char* opening)
{
    // The quoted string becomes the first array element, and 1 << 20 = 1048576 unclosed brackets
    // follow it.
    return documentWith (juce::String ("\"x\": [ ") + opening + ", " + juce::String::repeatedString ("[", 1 << 20));
}

TEST (StageModeFile, UnusableFileIsKeptAndTheDefaultsAreUsed)
{
    // In the first text, '"' is a complete string, but a scan that knows only double quotes would
    // see one opening there and take the brackets for text. The next two do the same to a scan
    // that overlooks the backslash before a quote. Both numbers have integer parts above the
    // largest signed 64-bit value, 9223372036854775807, and the last one also has spaces after its
    // minus sign.
    const juce::String crafted[] = {
        deepBehind ("'\"'"),
        deepBehind ("'\\'\"'"),
        deepBehind ("\"\\\"'\""),
        documentWith ("\"n\": 12345678901234567890"),
        documentWith ("\"n\": -   9999999999999999999.5"),
    };
    std::vector<juce::String> cases (std::begin (crafted), std::end (crafted));
    // These range from broken syntax and roots that are not objects to objects whose MIDI, OSC or
    // scenes member is absent or of the wrong type, and one text that is not valid UTF-8.
    for (const char* text : {
        "{ \"MIDI\": { \"next_scene\": \"PC 1\" ", // cut short
        "[1, 2, 3]",
        "\"just text\"",
        "{}",
        "{ \"MIDI\": 5, \"OSC\": {}, \"scenes\": {} }",
        "{ \"MIDI\": {}, \"OSC\": [], \"scenes\": {} }",
        "{ \"MIDI\": {}, \"OSC\": {}, \"scenes\": \"none\" }",
        "{ \"MIDI\": { \"next_scene\": \"PC \xff\xfe\" }, \"OSC\": {}, \"scenes\": {} }",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
         })
        cases.push_back (juce::String::fromUTF8 (text));
    const auto defaults = documentText();
    for (const auto& whole : cases)
    {
        // Failure messages quote only the start, because the deep cases are over a million
        // characters long.
        const auto text = whole.substring (0, 80);
        auto processor = makeProcessor (whole);
        EXPECT_EQ (readBytes (stageModeFile()), whole) << text;
        EXPECT_EQ (stagemode::toFileText (processor->stageModeJson), defaults) << text;
        EXPECT_EQ (processor->commandMappingTexts.size(), 20) << text;
        EXPECT_EQ (processor->midiMapping.mappingText (0, true), "PC 1") << text;

        // Later changes stay in memory: the user's file is theirs to mend.
        EXPECT_FALSE (processor->setSlotPreset ("Jazz_Clean", 1)) << text;
        EXPECT_EQ (stagemode::slotPresetName (processor->stageModeJson, 0, 1), "Jazz_Clean") << text;
        EXPECT_EQ (readBytes (stageModeFile()), whole) << text;
    }
}

// The counterpart to the refused files: a guard on depth and digits must not count what stands
// inside strings.
TEST (StageModeFile, BracketsAndDigitsInsideStringsOfEitherFormAreText)
{
    const auto brackets = juce::String::repeatedString ("[{", 40);
    // Members a and b each end in an escaped quote of their own kind, so the scan must carry on
    // past it to the real end. The 40 digits in c are text, and the 18 digits of d still fit into
    // 64 bits.
    const auto text = documentWith ("\"a\": '" + brackets + "\\'', \"b\": \"" + brackets + "\\\"\", \"c\": '"
                                    + juce::String::repeatedString ("9", 40) + "', \"d\": 123456789012345678");
    const auto parsed = stagemode::parseDocument (text.toRawUTF8(), text.getNumBytesAsUTF8());
    ASSERT_TRUE (parsed.problem.isEmpty()) << parsed.problem;
    EXPECT_EQ (parsed.document["a"].toString(), brackets + "'");
    EXPECT_EQ (parsed.document["b"].toString(), brackets + "\"");
    // The value is above 2^53, so a detour through double would round it to 123456789012345680 and
    // fail here.
    EXPECT_EQ ((juce::int64) parsed.document["d"], 123456789012345678);
}

TEST (StageModeFile, MissingFileRunsOnTheDefaultsAndIsWrittenOnTheFirstChange)
{
    // This processor only serves to empty the data folder. It is gone before the file is deleted,
    // so the next constructor finds the folder without a stage-mode file.
    makeProcessor().reset();
    stageModeFile().deleteFile();
    ASSERT_TRUE (presetsFolder().createDirectory());
    // Constructed directly, since makeProcessor would delete the folder again.
    auto processor = std::make_unique<KwPluginAudioProcessor>();
    EXPECT_EQ (stagemode::toFileText (processor->stageModeJson), documentText());
    EXPECT_TRUE (processor->setSlotPreset ("Jazz_Clean", 1));
    EXPECT_EQ (readBytes (stageModeFile()), stagemode::toFileText (processor->stageModeJson));
}

TEST (StageModeFile, SetSlotPresetStoresInTheCurrentSceneAndSaves)
{
    auto processor = makeProcessor (documentText());
    // Four steps from scene 0 reach index 4, which is "scene_5" in the file; slot index 2 is
    // likewise "slot_3_preset".
    for (int i = 0; i < 4; ++i)
        processor->nextScene();
    ASSERT_TRUE (processor->setSlotPreset ("Heavy_Crunch", 2));
    const auto saved = juce::JSON::parse (readBytes (stageModeFile()));
    EXPECT_EQ (saved["scenes"]["scene_5"]["slot_3_preset"].toString(), "Heavy_Crunch");
    EXPECT_EQ (stagemode::slotPresetName (processor->stageModeJson, 4, 2), "Heavy_Crunch");
    // Storing a preset in a slot does not select that slot.
    EXPECT_EQ (processor->currentSlot, -1);
}

TEST (StageModeFile, FailedWriteKeepsTheOldFile)
{
    auto processor = makeProcessor (documentText());
    const auto before = readBytes (stageModeFile());
    // A folder where the file should be is never replaced.
    const auto blocked = dataFolder().getChildFile ("blocked.json");
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (stagemode::writeFileSafely (blocked, "{}"));
    EXPECT_TRUE (blocked.isDirectory());

    // A temporary file cannot be made beside a target whose folder is a plain file.
    const auto notAFolder = dataFolder().getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    EXPECT_FALSE (stagemode::writeFileSafely (notAFolder.getChildFile ("StageMode.json"), "{}"));

    processor->stageModeFile = notAFolder.getChildFile ("StageMode.json");
    EXPECT_FALSE (processor->setSlotPreset ("Heavy_Crunch", 0));
    EXPECT_EQ (readBytes (stageModeFile()), before);
    EXPECT_EQ (dataFolder().findChildFiles (juce::File::findFiles, true, "*_temp*").size(), 0);
}

TEST (StageModeFile, FifoInPlaceOfTheFileNeverBlocksTheStart)
{
    auto processor = makeProcessor (documentText ([] (juce::var& document) { setMidiText (document, "tuner", "PC 90"); }));
    ASSERT_NE (stagemode::toFileText (processor->stageModeJson), documentText());
    testutil::FifoInPlace fifo (stageModeFile());
    ASSERT_TRUE (fifo.isMade());
    EXPECT_TRUE (fifo.finishesWithin ([&] { processor->loadStageModeSettings(); }, std::chrono::seconds (5)));
    EXPECT_EQ (stagemode::toFileText (processor->stageModeJson), documentText()) << "the defaults";
    EXPECT_FALSE (processor->setSlotPreset ("Heavy_Crunch", 0)) << "what is there is left alone";
    EXPECT_TRUE (fifo.isStillThere());
}
} // namespace
