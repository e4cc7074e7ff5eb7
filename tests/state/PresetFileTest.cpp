#include "state/PresetFile.h"
#include "state/StateFormat.h"
#include "tests/state/StateTestSupport.h"
#include "support/FifoInPlace.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace statetest;

juce::File userPreset (KwPluginAudioProcessor& p, const char* name)
{
    return p.presetsFolder.getChildFile ("User").getChildFile (name);
}

// A preset file holding `xml` as it stands.
juce::File writePreset (const juce::File& file, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    stateformat::encode (xml, block);
    // Not an ASSERT, which needs a function that returns void; this one returns the file so that a
    // call can be nested in setActivePresetFile.
    EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    return file;
}

std::unique_ptr<juce::XmlElement> readPreset (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return stateformat::decodeState (block.getData(), block.getSize());
}

TEST (PresetFile, LoadingKeepsTheGlobalParameters)
{
    auto p = freshProcessor();
    const std::pair<const char*, float> saved[] = { { "odDrive", 0.9f }, { "gain_2", 0.1f }, { "isDelayOn", 1.0f },
                                                    { "inputGaindB", 5.0f }, { "tunerPitch", 435.0f } };
    for (auto [id, value] : saved)
        setValue (*p, id, value);
    const auto file = userPreset (*p, "Saved.xml");
    ASSERT_TRUE (p->savePresetToFile (file));

    // The file holds inputGaindB 5 and tunerPitch 435. Different values are set before the load,
    // so -7 and 443 afterwards prove that the file's were passed over, while odDrive has to go
    // from 0.2 back to the saved 0.9.
    const std::pair<const char*, float> globals[] = { { "inputGaindB", -7.0f }, { "outputGaindB", 3.0f },
                                                      { "fxVisible", 2.0f }, { "isTunerMuted", 0.0f },
                                                      { "tunerPitch", 443.0f } };
    for (auto [id, value] : globals)
        setValue (*p, id, value);
    setValue (*p, "odDrive", 0.2f);
    setValue (*p, "isDelayOn", 0.0f);

    // Set to something other than -1 so that the reset by the load can be seen.
    p->currentSlot = 2;
    p->setActivePresetFile (file, true, true);
    EXPECT_EQ (p->activePresetPath, file.getFullPathName());
    EXPECT_EQ (p->currentSlot, -1);
    EXPECT_FLOAT_EQ (valueOf (*p, "odDrive"), 0.9f);
    EXPECT_FLOAT_EQ (valueOf (*p, "gain_2"), 0.1f);
    EXPECT_FLOAT_EQ (valueOf (*p, "isDelayOn"), 1.0f);
    for (auto [id, value] : globals)
        EXPECT_FLOAT_EQ (valueOf (*p, id), value) << id;
    EXPECT_EQ (p->currentPage.load(), 2) << "bound again after the load";
}

TEST (PresetFile, OldPresetsWithSparseChildrenLoad)
{
    auto p = freshProcessor();
    // The start values differ from both the defaults and the file, which tells the cases apart:
    // odTone has a child without a value and falls to its default 0.5, while reverbLevel has no
    // child and stays at 0.7.
    setValue (*p, "odTone", 0.9f);
    setValue (*p, "reverbLevel", 0.7f);
    setValue (*p, "inputGaindB", 4.0f);

    juce::XmlElement xml ("VESKA_STATE");
    xml.setAttribute ("cab_IRid", "ZVR_TweedClassic.wav");
    xml.setAttribute ("verId", "1.4.0");
    xml.createNewChildElement ("PARAM")->setAttribute ("id", "odTone"); // no value: the default
    auto* level = xml.createNewChildElement ("PARAM");
    level->setAttribute ("id", "odLevel");
    level->setAttribute ("value", "0.3");
    // Two children of one global ID: neither may bring the preset's value.
    for (const char* value : { "-15.0", "-12.0" })
    {
        auto* gain = xml.createNewChildElement ("PARAM");
        gain->setAttribute ("id", "inputGaindB");
        gain->setAttribute ("value", value);
    }
    p->setActivePresetFile (writePreset (userPreset (*p, "Old.xml"), xml), true, false);

    EXPECT_FLOAT_EQ (valueOf (*p, "odTone"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (*p, "odLevel"), 0.3f);
    EXPECT_FLOAT_EQ (valueOf (*p, "reverbLevel"), 0.7f) << "no child: the current value stays";
    EXPECT_FLOAT_EQ (valueOf (*p, "inputGaindB"), 4.0f);
    EXPECT_EQ (p->cabIR.currentIRPath, p->irFolder.getChildFile ("ZVR_TweedClassic.wav").getFullPathName());
}

TEST (PresetFile, ImpulseResponseIsNamedRelativeToTheIRFolder)
{
    auto p = freshProcessor();
    const auto irFolder = p->irFolder;
    // A readable response in a sub-folder of the IR folder (an unreadable one would fall back to the default).
    const auto sub = irFolder.getChildFile ("Cabs/Green.wav");
    ASSERT_TRUE (sub.getParentDirectory().createDirectory());
    ASSERT_TRUE (irFolder.getChildFile ("ZVR_BritClassic.wav").copyFileTo (sub));
    const auto defaultIR = irFolder.getChildFile ("ZVR_AmericanClassic.wav").getFullPathName();
    const auto brit = irFolder.getChildFile ("ZVR_BritClassic.wav");
    const auto vocs = irFolder.getChildFile ("ZVR_VocsClassic.wav").getFullPathName();

    // Saving stores the path below the IR folder with forward slashes, so a preset still finds its
    // response when the whole data folder is moved.
    for (const auto& [ir, stored] : { std::pair { brit, juce::String ("ZVR_BritClassic.wav") },
                                      std::pair { sub, juce::String ("Cabs/Green.wav") } })
    {
        p->cabIR.setIRFile (ir.getFullPathName());
        const auto file = userPreset (*p, "Ir.xml");
        ASSERT_TRUE (p->savePresetToFile (file));
        auto xml = readPreset (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("cab_IRid"), stored);
        EXPECT_EQ (xml->getStringAttribute ("verId"), "1.5.2");
    }

    struct Case
    {
        const char* stored; // nullptr: no attribute
        juce::String expected;
    };
    // Backslashes count as separators, and "." or doubled slashes are tolerated. A path with "..",
    // an absolute one, a drive letter, "~", an empty string and a missing attribute all give the
    // default response. This holds even where the last part names a shipped file, so the path
    // decides and not the file name.
    const Case cases[] = {
        { "ZVR_BritClassic.wav", brit.getFullPathName() }, { "Cabs\\Green.wav", sub.getFullPathName() },
        { "Cabs/Green.wav", sub.getFullPathName() },       { "./Cabs//Green.wav", sub.getFullPathName() },
        { "../../VESKA/IRs/ZVR_BritClassic.wav", defaultIR }, { "Cabs/../../x.wav", defaultIR },
        { "/etc/hostname", defaultIR },                    { "C:\\IRs\\ZVR_BritClassic.wav", defaultIR },
        { "~/ZVR_BritClassic.wav", defaultIR },            { "", defaultIR },
        { nullptr, defaultIR },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement xml ("VESKA_STATE");
        if (c.stored != nullptr)
            xml.setAttribute ("cab_IRid", c.stored);
        p->cabIR.setIRFile (vocs); // none of the expected files
        p->setActivePresetFile (writePreset (userPreset (*p, "Named.xml"), xml), true, false);
        EXPECT_EQ (p->cabIR.currentIRPath, c.expected) << (c.stored ? c.stored : "missing");
    }
}

TEST (PresetFile, DamagedPresetsAreIgnored)
{
    auto p = freshProcessor();
    setValue (*p, "compCompression", 0.9f);
    // The whole state is compared as text, so a preset applied in part would show as well as one
    // applied in full.
    const auto before = p->apvts.copyState().toXmlString();

    juce::MemoryBlock foreign;
    stateformat::encode (juce::XmlElement ("OTHER_STATE"), foreign);
    // The damaged containers carry 0.1 against the current 0.9, so applying one would be noticed.
    // They have a missing end tag, a processing instruction with stray text, and a byte that is
    // not UTF-8. The last case is intact but has another root element, which must be refused too.
    const juce::MemoryBlock cases[] = {
        {},
        juce::MemoryBlock ("VC2", 3),
        container ("<VESKA_STATE><PARAM id=\"compCompression\" value=\"0.1\"/>", 1 << 30),
        container ("<VESKA_STATE><PARAM id=\"compCompression\" value=\"0.1\"/> <?a?>x</VESKA_STATE>"),
        container ("<VESKA_STATE><PARAM id=\"compCompression\" value=\"0.1\xff\"/></VESKA_STATE>"),
        foreign,
    };
    const auto file = userPreset (*p, "Damaged.xml");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.getData(), c.getSize()));
        p->setActivePresetFile (file, true, false);
        EXPECT_EQ (p->apvts.copyState().toXmlString(), before);
    }
}

TEST (PresetFile, FilesAreReadOnlyAsFarAsAContainerCanReach)
{
    auto p = freshProcessor();
    const auto small = userPreset (*p, "Small.xml"), huge = userPreset (*p, "Huge.xml");
    ASSERT_TRUE (p->savePresetToFile (small));
    ASSERT_TRUE (small.copyFileTo (huge));
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), 64 << 20), 0); // sparse: a preset, then a hole

    juce::MemoryBlock data;
    ASSERT_TRUE (stateformat::readContainerFile (small, data));
    EXPECT_EQ ((juce::int64) data.getSize(), small.getSize());
    ASSERT_TRUE (stateformat::readContainerFile (huge, data));
    EXPECT_EQ (data.getSize(), stateformat::maxContainerBytes);
    EXPECT_NE (stateformat::decodeState (data.getData(), data.getSize()), nullptr);
    EXPECT_FALSE (stateformat::readContainerFile (userPreset (*p, "Missing.xml"), data));
    EXPECT_EQ (data.getSize(), 0u);
}

TEST (PresetFile, AFifoInPlaceOfAPresetIsRefusedWithoutWaiting)
{
    auto p = freshProcessor();
    setValue (*p, "compCompression", 0.9f);
    const auto before = p->apvts.copyState().toXmlString();
    const auto file = userPreset (*p, "Fifo.xml");
    testutil::FifoInPlace fifo (file);
    ASSERT_TRUE (fifo.isMade());

    juce::MemoryBlock data;
    bool read = true;
    EXPECT_TRUE (fifo.finishesWithin ([&] { read = stateformat::readContainerFile (file, data); },
                                      std::chrono::seconds (5)))
        << "an import of it";
    EXPECT_FALSE (read);
    EXPECT_TRUE (fifo.finishesWithin ([&] { p->setActivePresetFile (file, true, false); }, std::chrono::seconds (5)))
        << "a load of it, as the preset a saved session names";
    EXPECT_EQ (p->apvts.copyState().toXmlString(), before);
}

TEST (PresetFile, SavingOutsideThePresetsFolderIsRefused)
{
    auto p = freshProcessor();
    // The second path climbs three steps from User: to the presets folder, to the folder above it
    // and out of that one. The last target is the presets folder itself, which must be refused and
    // still be a folder afterwards.
    for (const auto& file : { documentsFolder().getChildFile ("Elsewhere.xml"),
                              p->presetsFolder.getChildFile ("User").getChildFile ("../../../Escaped.xml"),
                              juce::File ("/tmp/veska-escaped-preset.xml"), p->presetsFolder })
    {
        EXPECT_FALSE (p->savePresetToFile (file)) << file.getFullPathName();
        EXPECT_FALSE (file.existsAsFile()) << file.getFullPathName();
    }
    EXPECT_TRUE (p->presetsFolder.isDirectory());
}

TEST (PresetFile, AFailedWriteKeepsTheOldFile)
{
    auto p = freshProcessor();
    const auto folder = p->presetsFolder.getChildFile ("User");
    const auto target = folder.getChildFile ("Kept.xml");
    const juce::String old = "the old content, longer than the new one";
    ASSERT_TRUE (target.replaceWithText (old));

    // A writer that fails half-way.
    EXPECT_FALSE (statefiles::writeFileReplacing (target, [] (juce::OutputStream& out) {
        // Some bytes are written before the failure, so writing straight into the target would
        // already have damaged the old text.
        out.writeText ("half", false, false, nullptr);
        return false;
    }));
    EXPECT_EQ (target.loadFileAsString(), old);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1)
        << "no temporary file is left";
    // Counted again with hidden files included, since a temporary file could be hidden and escape
    // the first count.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A target that cannot be replaced: a folder, or a path below a file.
    const auto folderInTheWay = folder.getChildFile ("Folder.xml");
    // create() also makes the parent folder. The folder is not empty, so it cannot be swapped for
    // a file without losing its content, which the next lines check.
    ASSERT_TRUE (folderInTheWay.getChildFile ("inside").create());
    EXPECT_FALSE (p->savePresetToFile (folderInTheWay));
    EXPECT_TRUE (folderInTheWay.getChildFile ("inside").existsAsFile());
    // The parent of this path is a regular file, so no folder can be made for it, and the file in
    // the way must stay intact.
    EXPECT_FALSE (p->savePresetToFile (target.getChildFile ("Below.xml")));
    EXPECT_EQ (target.loadFileAsString(), old);

    // A successful write replaces the whole file: nothing is appended to the old content.
    const char fresh[] = "new";
    // The length 3 leaves out the NUL that ends the array. The old text is longer, so a write that
    // did not replace the whole file would leave its tail behind.
    ASSERT_TRUE (statefiles::writeFileReplacing (target, fresh, 3));
    EXPECT_EQ (target.loadFileAsString(), "new");
    ASSERT_TRUE (p->savePresetToFile (target));
    // Decoding succeeds only if the preset has replaced the plain text "new" that was there
    // before.
    EXPECT_NE (readPreset (target), nullptr);
}
} // namespace
