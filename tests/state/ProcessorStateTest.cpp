/*
 * Checks that a processor's saved state survives a round trip, and that damaged, foreign,
 * out-of-range or misplaced content in a state block is refused or corrected. Most tests save a
 * block, alter it and hand it back to setStateInformation; editedState alters the decoded XML and
 * encodes it again, so the block stays well formed and differs just where a test wants it to. The
 * last two tests cover delayed calls and the preset loading flag, which need the message loop
 * pumped before their timers can fire.
 */
#include "state/StateFormat.h"
#include "tests/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace statetest;

juce::MemoryBlock stateOf (KwPluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (KwPluginAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The state of `p` with `edit` applied to its document.
template <typename Edit>
juce::MemoryBlock editedState (KwPluginAudioProcessor& p, Edit&& edit)
{
    // Whatever `edit` leaves alone keeps the value `p` has now. The decoded document is used
    // without a null check, so `p` has to produce a block that decodes.
    const auto block = stateOf (p);
    auto xml = stateformat::decode (block.getData(), block.getSize());
    edit (*xml);
    juce::MemoryBlock edited;
    stateformat::encode (*xml, edited);
    return edited;
}

// A value of every parameter other than its current one, inside its range and on its grid.
float otherValue (juce::RangedAudioParameter& parameter, float current)
{
    const auto& range = parameter.getNormalisableRange();
    // The point 37 % up the range is snapped to the grid. An on/off range of 0 to 1 with step 1
    // gives 0.37, which snaps to 0; if the current value is already 0, the end of the range, 1, is
    // returned instead.
    const float candidate = range.snapToLegalValue (range.start + 0.37f * (range.end - range.start));
    return candidate != current ? candidate : range.end;
}

TEST (ProcessorState, RoundTripRestoresEveryValueAndTheExtras)
{
    auto source = freshProcessor();
    const auto irFolder = source->irFolder;
    const auto brit = irFolder.getChildFile ("ZVR_BritClassic.wav");
    ASSERT_TRUE (brit.existsAsFile());
    const auto userPreset = source->presetsFolder.getChildFile ("User/Mine.xml");
    // The preset has to exist on disk before it is made active further down, because
    // setActivePresetFile ignores missing files.
    ASSERT_TRUE (source->savePresetToFile (userPreset));

    std::map<juce::String, float> expected;
    for (auto* p : source->getParameters())
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*p);
        const auto id = parameter.getParameterID();
        const float value = otherValue (parameter, valueOf (*source, id));
        setValue (*source, id, value);
        expected[id] = value;
    }
    source->editorWidth = 1040;
    source->editorHeight = 800;
    source->inputMode = (int) inputStereo;
    source->cabIR.setIRFile (brit.getFullPathName());
    source->setActivePresetFile (userPreset, false, true);
    // Taken right after the edits: the state tree itself lags the parameters until its timer flushes them.
    const auto block = stateOf (*source);
    // The source is gone before the target exists, so the values can reach the target through the
    // block alone.
    source.reset();

    auto target = std::make_unique<KwPluginAudioProcessor>();
    restore (*target, block);
    // Guards the loop below, which would pass without checking anything if the map were empty. A
    // duplicate parameter ID would also lower this count.
    ASSERT_EQ (expected.size(), 85u);
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (valueOf (*target, id), value) << id;
    EXPECT_EQ (target->editorWidth, 1040);
    EXPECT_EQ (target->editorHeight, 800);
    EXPECT_EQ (target->inputMode.load(), (int) inputStereo);
    EXPECT_EQ (target->cabIR.currentIRPath, brit.getFullPathName());
    EXPECT_EQ (target->activePresetPath, userPreset.getFullPathName());
    EXPECT_FALSE (target->presetLoading.load()) << "cleared at the end of a restore";

    // The extras do not stay on the tree: a second save writes each once, with the current values.
    const auto again = stateOf (*target);
    auto xml = stateformat::decode (again.getData(), again.getSize());
    ASSERT_NE (xml, nullptr);
    // The counts are exact so that an extra stored twice, as another attribute or as a child next
    // to the 85 parameters, fails here.
    EXPECT_EQ (xml->getNumAttributes(), 7);
    EXPECT_EQ (xml->getStringAttribute ("verId"), "1.5.2");
    EXPECT_EQ (xml->getStringAttribute ("headphone_EQid"), "FLAT");
    EXPECT_EQ (xml->getNumChildElements(), 85);
}

TEST (ProcessorState, DamagedOrForeignStatesChangeNothing)
{
    auto p = freshProcessor();
    setValue (*p, "odDrive", 0.8f);
    p->inputMode = (int) inputMix;
    // Taken with values changed by hand, so a refused block that still reset "odDrive" to its
    // default of 0.5 would show up as a difference.
    const auto before = stateOf (*p);

    juce::MemoryBlock foreign;
    stateformat::encode (juce::XmlElement ("OTHER_STATE"), foreign);
    // In order: an empty block, a tag that never closes, a processing instruction with loose text,
    // a byte that starts a two-byte UTF-8 character with no second byte after it, and a readable
    // document with another root tag.
    const juce::MemoryBlock cases[] = {
        {}, container ("<VESKA_STATE"), container ("<VESKA_STATE> <?a?>x</VESKA_STATE>"),
        container ("<VESKA_STATE a=\"\xc3\"/>"), foreign,
    };
    for (const auto& c : cases)
    {
        restore (*p, c);
        EXPECT_EQ (stateOf (*p), before);
        EXPECT_FALSE (p->presetLoading.load());
    }
    p->setStateInformation (nullptr, -5);
    EXPECT_EQ (stateOf (*p), before);
}

TEST (ProcessorState, StoredValuesAreRangeChecked)
{
    auto p = freshProcessor();
    struct Case
    {
        const char* width;
        const char* height;
        const char* inputMode;
        int expectedWidth, expectedHeight, expectedMode;
    };
    // Widths are held to 806..1560 and heights to 620..1200, so "99999" becomes 1560 and "-5"
    // becomes 620; "abc" ends at the lower limit just as "0" does. Modes 1 and 2 are kept, while
    // 3, -1 and a missing mode give 0. Missing sizes leave the 910 x 700 set before the restore.
    const Case cases[] = {
        { "1000", "769", "1", 1000, 769, 1 },  { "0", "0", "2", 806, 620, 2 }, { "99999", "-5", "3", 1560, 620, 0 },
        { "abc", "1300", "-1", 806, 1200, 0 }, { nullptr, nullptr, nullptr, 910, 700, 0 },
    };
    for (const auto& c : cases)
    {
        // Set anew for each case, since the restore of the previous case has changed all three.
        p->editorWidth = 910;
        p->editorHeight = 700;
        p->inputMode = (int) inputMix;
        restore (*p, editedState (*p, [&c] (juce::XmlElement& xml) {
            for (auto [name, text] : { std::pair { "windowWidth", c.width }, std::pair { "windowHeight", c.height },
                                       std::pair { "inputMode", c.inputMode } })
                if (text == nullptr)
                    xml.removeAttribute (name);
                else
                    xml.setAttribute (name, text);
            auto* drive = xml.getChildByAttribute ("id", "odDrive");
            // Not a number compares false with both ends of a range, so a clamp made of plain
            // comparisons would let it through.
            drive->setAttribute ("value", "nan");
        }));
        EXPECT_EQ (p->editorWidth, c.expectedWidth) << c.width;
        EXPECT_EQ (p->editorHeight, c.expectedHeight) << c.height;
        EXPECT_EQ (p->inputMode.load(), c.expectedMode) << (c.inputMode ? c.inputMode : "missing");
        EXPECT_FLOAT_EQ (valueOf (*p, "odDrive"), 0.5f) << "a value that is no number takes the default";
    }
}

TEST (ProcessorState, PathsStayInsideTheirFolders)
{
    auto p = freshProcessor();
    const auto irFolder = p->irFolder;
    const auto defaultIR = irFolder.getChildFile ("ZVR_AmericanClassic.wav").getFullPathName();
    // A readable response in a sub-folder of the IR folder (an unreadable one would fall back to the default).
    const auto sub = irFolder.getChildFile ("Cabs/Green.wav");
    ASSERT_TRUE (sub.getParentDirectory().createDirectory());
    ASSERT_TRUE (irFolder.getChildFile ("ZVR_BritClassic.wav").copyFileTo (sub));
    // Both outside files really exist, so they are refused for where they are and not for being
    // missing. The response shares its name with one in the IR folder, which makes the fallback by
    // name visible.
    const auto outside = documentsFolder().getChildFile ("Elsewhere/ZVR_VocsClassic.wav");
    ASSERT_TRUE (outside.create());
    const auto outsidePreset = documentsFolder().getChildFile ("Elsewhere/Preset.xml");
    ASSERT_TRUE (outsidePreset.replaceWithText ("x"));
    const auto factory = p->presetsFolder.getChildFile ("Factory/Jazz_Clean.xml");

    struct Case
    {
        juce::String cabIRid, activePreset;
        juce::String expectedIR, expectedPreset;
    };
    const auto vocs = irFolder.getChildFile ("ZVR_VocsClassic.wav").getFullPathName();
    // The order matters: the first case makes the factory preset active, and the later ones expect
    // that path to survive their refused or empty ones. An IR path does not survive like that: if
    // its last step names no file in the IR folder, as with "passwd" or "..", the default response
    // is loaded.
    const Case cases[] = {
        // A full path inside the IR folder, also in a sub-folder, is kept.
        { sub.getFullPathName(), factory.getFullPathName(), sub.getFullPathName(), factory.getFullPathName() },
        // A file outside is refused; its name in the IR folder is taken instead. The preset path stays as it was.
        { outside.getFullPathName(), outsidePreset.getFullPathName(), vocs, factory.getFullPathName() },
        // A path from another system: its last step, whatever the separator.
        { "C:\\Users\\me\\Documents\\VESKA\\IRs\\ZVR_VocsClassic.wav", "", vocs, factory.getFullPathName() },
        { irFolder.getFullPathName() + "/../../../etc/passwd", "relative/Preset.xml", defaultIR,
          factory.getFullPathName() },
        { irFolder.getFullPathName() + "/Cabs/../..", p->presetsFolder.getFullPathName() + "/User/../../../x.xml",
          defaultIR, factory.getFullPathName() },
        { "", "", defaultIR, factory.getFullPathName() },
    };
    for (const auto& c : cases)
    {
        restore (*p, editedState (*p, [&c] (juce::XmlElement& xml) {
            xml.setAttribute ("cab_IRid", c.cabIRid);
            xml.setAttribute ("activePreset", c.activePreset);
        }));
        EXPECT_EQ (p->cabIR.currentIRPath, c.expectedIR) << c.cabIRid;
        EXPECT_EQ (p->activePresetPath, c.expectedPreset) << c.activePreset;
    }
}

TEST (ProcessorState, DelayedCallsFireOncePerCall)
{
    int calls = 0;
    {
        KwDelayedCalls delayed ([&calls] { ++calls; });
        // A shorter delay between two equal ones: a later call must neither replace a pending one
        // nor merge with it.
        for (int ms : { 60, 20, 60 })
            delayed.callAfter (ms);
        EXPECT_TRUE (pumpUntil ([&calls] { return calls == 3; }));
        pumpMessages (100);
        EXPECT_EQ (calls, 3);
        // Still pending when the scope ends, so the destructor has to cancel it. The counter lives
        // outside the scope and can be read afterwards.
        delayed.callAfter (50);
    }
    pumpMessages (150);
    EXPECT_EQ (calls, 3) << "gone before it was due";
}

TEST (ProcessorState, PresetLoadingClearsAfterItsDelay)
{
    auto p = freshProcessor();
    // A new processor may still have the flag set, which would make the check after the next call
    // meaningless.
    ASSERT_TRUE (pumpUntil ([&p] { return ! p->presetLoading.load(); }));

    // The framework's timers may fire somewhat early or late, so only the order of events is checked.
    const auto preset = p->presetsFolder.getChildFile ("Factory/Funky_Clean.xml");
    p->setActivePresetFile (preset, false, false);
    EXPECT_TRUE (p->presetLoading.load());
    EXPECT_EQ (p->activePresetPath, preset.getFullPathName());
    EXPECT_TRUE (pumpUntil ([&p] { return ! p->presetLoading.load(); }));

    // Missing files and folders change nothing and start no timer.
    p->activePresetPath = "unchanged";
    // A marker: with `true` as its last argument the call sets the slot to -1 when the file
    // exists, as the end of this test shows.
    p->currentSlot = 3;
    for (const auto& file : { p->presetsFolder.getChildFile ("Missing.xml"), p->presetsFolder, juce::File() })
        p->setActivePresetFile (file, true, true);
    EXPECT_EQ (p->activePresetPath, "unchanged");
    EXPECT_EQ (p->currentSlot, 3);
    EXPECT_FALSE (p->presetLoading.load());

    // A processor deleted while its timer runs is never touched.
    p->setActivePresetFile (preset, false, true);
    EXPECT_EQ (p->currentSlot, -1);
    p.reset();
    // Keeps the loop running after the deletion, so that a timer still holding the processor would
    // get its chance to fire.
    pumpMessages (400);
}
} // namespace
