#include "PanelTestSupport.h"
#include "state/StateFormat.h"
#include "state/StateTestSupport.h"
#include "state/UserManual.h"
#include "ui/TopBarComponent.h"
#include "ui/UiConstants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
using namespace paneltest;

// The bar on a processor with the installed factory content (eleven factory presets and Default.xml).
struct PresetBar : ::testing::Test
{
    // The bar holds a reference to this processor, so the processor is declared first and outlives
    // it.
    std::unique_ptr<KwPluginAudioProcessor> processor = makeProcessor();
    juce::File userFolder = presetsFolder().getChildFile ("User");
    juce::File factoryFolder = presetsFolder().getChildFile ("Factory");
    // Under this process's own home: the shared temporary folder is made and removed by every parallel test process.
    juce::File outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("import-source");
    juce::StringArray problems;
    std::unique_ptr<TopBarComponent> bar;

    void SetUp() override
    {
        // Clears what an interrupted run may have left, since TearDown does not run after a crash.
        outside.deleteRecursively();
        ASSERT_TRUE (outside.createDirectory());
        openBar();
    }
    void TearDown() override { outside.deleteRecursively(); }

    // What the "User Manual" button opens: the build's own link, or else the manual installed beside the data.
    juce::String manualAddress() const
    {
        const juce::String link (TopBarComponent::userManualLink);
        return link.isNotEmpty() ? link : juce::URL (usermanual::page (processor->dataFolder)).toString (true);
    }

    void openBar()
    {
        bar = std::make_unique<TopBarComponent> (*processor);
        // The layout test computes its button positions from this width and height.
        bar->setBounds (0, 0, 910, 85);
        bar->onProblem = [this] (const juce::String& message) { problems.add (message); };
    }

    // A user preset with the current state and gain_1 at `gain`; the bar lists it after a rescan.
    juce::File userPreset (const juce::String& name, float gain = 0.5f)
    {
        // The gain is changed just for the save and then put back, so the file differs from the
        // running state whenever `gain` is not the current value.
        const float before = valueOf (*processor, "gain_1");
        setValue (*processor, "gain_1", gain);
        const auto file = userFolder.getChildFile (name + ".xml");
        EXPECT_TRUE (processor->savePresetToFile (file));
        setValue (*processor, "gain_1", before);
        bar->scanPresets();
        bar->stageModeChanged(); // reselects the active preset, as every caller of the scan does
        return file;
    }

    int idOf (const juce::String& name)
    {
        for (int i = 0; i < bar->presetBox.getNumItems(); ++i)
            if (bar->presetBox.getItemText (i) == name)
                return bar->presetBox.getItemId (i);
        // ComboBox reserves id 0 for "nothing selected", so it can stand for a name that is not
        // listed. Listed presets start at 1.
        return 0;
    }

    void choose (const juce::String& name)
    {
        // The synchronous notification runs the bar's change handler before this call returns;
        // what may still be pending is the end of loading, which settle() waits for.
        bar->presetBox.setSelectedId (idOf (name), juce::sendNotificationSync);
        settle();
    }

    // Past the moment after a preset change in which the marker is held back.
    void settle() { ASSERT_TRUE (pumpUntil ([this] { return ! processor->presetLoading; })); }

    bool marked()
    {
        // The marker is brought up to date by the timer, so one tick is run by hand instead of
        // waiting for it.
        bar->timerCallback();
        return bar->isMarked();
    }

    // Decodes the file itself, independent of the processor. Returns -1, which no test uses as a
    // gain, if the file cannot be decoded or has no gain_1 value to find.
    float storedGain (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto xml = stateformat::decodeState (bytes.getData(), bytes.getSize());
        if (xml == nullptr)
            return -1.0f;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == "gain_1")
                return (float) child->getDoubleAttribute ("value");
        return -1.0f;
    }

    // A preset file outside the presets folder, as another copy of the program would have written it.
    juce::File outsidePreset (const juce::String& fileName, float gain)
    {
        auto xml = processor->apvts.copyState().createXml();
        xml->getChildByAttribute ("id", "gain_1")->setAttribute ("value", gain);
        juce::MemoryBlock block;
        stateformat::encode (*xml, block);
        // Joined by hand: getChildFile would take a name beginning with '~' for a home folder.
        const juce::File file (outside.getFullPathName() + "/" + fileName);
        EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        return file;
    }

    juce::StringArray userFileNames()
    {
        juce::StringArray names;
        for (const auto& file : userFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());
        return names;
    }

    // Counts recursively, so a stray file in any subfolder changes the result.
    int filesUnderPresets() { return presetsFolder().findChildFiles (juce::File::findFiles, true).size(); }
};

//======================================================================================================================
TEST_F (PresetBar, ListHoldsDefaultThenFactoryThenUser)
{
    // Ids follow the list order: 1 is "Default", 2 to 12 are the eleven factory presets, and the
    // first user preset gets 13.
    userPreset ("Mine");
    EXPECT_EQ (bar->presetBox.getNumItems(), 1 + 11 + 1);
    EXPECT_EQ (bar->presetBox.getItemText (0), "Default");
    EXPECT_EQ (idOf ("Bluesy_Solo"), 2);
    EXPECT_EQ (idOf ("Very_Clean"), 12);
    EXPECT_EQ (idOf ("Mine"), 13);
    EXPECT_EQ (bar->presetBox.getSelectedId(), 1); // the default preset is active at start

    choose ("Jazz_Clean");
    EXPECT_EQ (processor->activePresetPath, factoryFolder.getChildFile ("Jazz_Clean.xml").getFullPathName());
    choose ("Mine");
    EXPECT_EQ (processor->activePresetPath, userFolder.getChildFile ("Mine.xml").getFullPathName());
}

TEST_F (PresetBar, StepsWrapAcrossBothSections)
{
    userPreset ("Mine");
    choose ("Default");
    // The selection is checked right after a step, but the active path is polled, because the load
    // may finish later. The file is captured by value so that the polling lambda owns its copy.
    const auto becomesActive = [this] (const juce::File& file) {
        return pumpUntil ([this, file] { return processor->activePresetPath == file.getFullPathName(); });
    };
    bar->previousPreset(); // from "Default" to the last user preset
    EXPECT_EQ (bar->presetBox.getSelectedId(), 13);
    EXPECT_TRUE (becomesActive (userFolder.getChildFile ("Mine.xml")));
    // From the last entry, 13, the step wraps to 1; the next one enters the factory section at its
    // first preset.
    bar->nextPreset();
    EXPECT_EQ (bar->presetBox.getSelectedId(), 1);
    EXPECT_TRUE (becomesActive (processor->getDefaultPresetFile()));
    bar->nextPreset();
    EXPECT_TRUE (becomesActive (factoryFolder.getChildFile ("Bluesy_Solo.xml")));
}

TEST_F (PresetBar, RefillingTheListLoadsNothing)
{
    choose ("Funky_Clean");
    // An edit that is not in the preset file. If refilling or reselecting triggered a load, it
    // would be overwritten with the stored gain.
    setValue (*processor, "gain_1", 0.93f);
    bar->scanPresets();
    bar->stageModeChanged(); // the caller's reselection
    // Gives a load that was merely posted to the message thread time to show itself.
    pump (100);
    EXPECT_FLOAT_EQ (valueOf (*processor, "gain_1"), 0.93f);
}

//======================================================================================================================
TEST_F (PresetBar, MarkerFollowsTheParametersByTheirIds)
{
    // A hand-made preset: children in another order, one without a value and one missing, both at their defaults.
    const auto toDefault = [this] (const char* id) {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        return valueOf (*processor, id);
    };
    // These two parameters must sit at their defaults before the state is copied, because the file
    // will lose their values and loading has to fill the gaps with the same defaults.
    toDefault ("bass_1");
    const float treble = toDefault ("treble_2");
    auto xml = processor->apvts.copyState().createXml();
    xml->setAttribute ("cab_IRid", "ZVR_AmericanClassic.wav");
    xml->getChildByAttribute ("id", "bass_1")->removeAttribute ("value");
    xml->removeChildElement (xml->getChildByAttribute ("id", "treble_2"), true);
    auto* first = xml->getFirstChildElement();
    // Passing false detaches the element without deleting it, so it can be added again at the end.
    // A comparison by position instead of by id would now see differences everywhere.
    xml->removeChildElement (first, false);
    xml->addChildElement (first);
    juce::MemoryBlock block;
    stateformat::encode (*xml, block);
    ASSERT_TRUE (userFolder.getChildFile ("Handmade.xml").replaceWithData (block.getData(), block.getSize()));
    bar->scanPresets();
    choose ("Handmade");
    EXPECT_FALSE (marked());

    setValue (*processor, "inputGaindB", 6.0f); // kept across presets: never counts
    setValue (*processor, "tunerPitch", 442.0f);
    EXPECT_FALSE (marked());

    setValue (*processor, "treble_2", treble + 3.0f);
    EXPECT_TRUE (marked());
    EXPECT_EQ (bar->presetBox.getText(), "*Handmade");
    // The marked text is not an entry of the list, so the box has no selected id. The bar keeps
    // the real one in rememberedPresetId.
    EXPECT_EQ (bar->presetBox.getSelectedId(), 0);
    EXPECT_EQ (bar->rememberedPresetId, idOf ("Handmade"));

    // The marker compares values and not edit history: returning to the stored value removes it
    // and restores the selection.
    setValue (*processor, "treble_2", treble);
    EXPECT_FALSE (marked());
    EXPECT_EQ (bar->presetBox.getSelectedId(), idOf ("Handmade"));
}

TEST_F (PresetBar, FactoryPresetIsUnmarkedAfterItLoadsAndAnotherCabinetMarksIt)
{
    for (const auto* name : { "Funky_Clean", "Modern_Metal", "Default" })
    {
        choose (name);
        EXPECT_FALSE (marked()) << name;
    }
    // No parameter is edited here; the cabinet file alone has to be enough to mark the preset.
    processor->cabIR.setIRFile (processor->irFolder.getChildFile ("ZVR_BritClassic.wav").getFullPathName());
    EXPECT_TRUE (marked());
}

TEST_F (PresetBar, SavingRemovesTheMarker)
{
    // The file starts at 0.2 and the edit is 0.8, so reading back 0.8 proves that the button
    // overwrote this same file.
    const auto file = userPreset ("Mine", 0.2f);
    choose ("Mine");
    setValue (*processor, "gain_1", 0.8f);
    EXPECT_TRUE (marked());
    bar->saveButton.onClick();
    EXPECT_FLOAT_EQ (storedGain (file), 0.8f);
    EXPECT_FALSE (marked());
    EXPECT_EQ (bar->presetBox.getSelectedId(), idOf ("Mine"));
}

TEST_F (PresetBar, PresetWhoseNameBeginsWithTheMarkerIsMarkedAndUnmarkedLikeAnyOther)
{
    // Stored with the default gain of 0.5, which is why returning to 0.5 below unmarks it. The
    // marker adds one star to the name's own, and removing it must take away just that one.
    userPreset ("*Lead");
    choose ("*Lead");
    bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getSelectedId(), idOf ("*Lead"));
    setValue (*processor, "gain_1", 0.9f);
    bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getText(), "**Lead");
    setValue (*processor, "gain_1", 0.5f);
    bar->timerCallback();
    EXPECT_EQ (bar->presetBox.getText(), "*Lead");
    EXPECT_EQ (bar->presetBox.getSelectedId(), idOf ("*Lead"));
}

TEST_F (PresetBar, MarkedListStepsFromTheRememberedPresetAndDeletesNothing)
{
    choose ("Funky_Clean");
    setValue (*processor, "gain_1", 0.99f);
    ASSERT_TRUE (marked());
    // While the list is marked no entry is selected, so the delete button has nothing to offer and
    // opens no question.
    bar->deleteButton.onClick();
    EXPECT_FALSE (bar->confirmOverlay.isVisible());
    // Stepping starts from the remembered id of "Funky_Clean", whose neighbour is
    // "Hard_Rock_Lead". Starting from the selected id 0 would lose the position.
    bar->nextPreset();
    ASSERT_TRUE (pumpUntil ([this] { return bar->presetBox.getSelectedId() == idOf ("Hard_Rock_Lead"); }));
}

//======================================================================================================================
TEST_F (PresetBar, SaveWritesOnlyPresetFilesOfThePresetsFolder)
{
    const auto stageModeText = readBytes (stageModeFile());
    const auto foreign = outside.getChildFile ("Foreign.xml");
    ASSERT_TRUE (foreign.replaceWithText ("keep"));
    for (const auto& path : { stageModeFile().getFullPathName(), foreign.getFullPathName(), juce::String() })
    {
        processor->activePresetPath = path; // as a stored state may name it
        // The overlay is hidden again in each round, otherwise the one opened by the previous path
        // would satisfy the check.
        bar->saveAsOverlay.setVisible (false);
        bar->saveButton.onClick();
        EXPECT_TRUE (bar->saveAsOverlay.isVisible()) << path; // saved under a new name instead
    }
    EXPECT_EQ (readBytes (stageModeFile()), stageModeText);
    EXPECT_EQ (foreign.loadFileAsString(), "keep");
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (PresetBar, FailedSaveIsTold)
{
    // A folder with a preset's name lies in the right place but cannot be written as a file, so
    // the save fails on disk and not on the path check.
    const auto blocked = userFolder.getChildFile ("Blocked.xml");
    ASSERT_TRUE (blocked.createDirectory());
    processor->activePresetPath = blocked.getFullPathName();
    bar->saveButton.onClick();
    EXPECT_EQ (problems.size(), 1);
    EXPECT_TRUE (blocked.isDirectory());
}

TEST_F (PresetBar, SaveAsWritesANewUserPresetAndMakesItActiveWithoutTouchingTheSlot)
{
    processor->currentSlot = 2;
    setValue (*processor, "gain_1", 0.7f);
    bar->saveAsButton.onClick();
    ASSERT_TRUE (bar->saveAsOverlay.isVisible());
    // The dot in the name must survive: treating ".Lead" as an extension would give "My.xml"
    // instead of "My.Lead.xml".
    bar->saveAsOverlay.nameEditor.setText ("My.Lead");
    bar->saveAsOverlay.saveButton.onClick();

    const auto file = userFolder.getChildFile ("My.Lead.xml");
    EXPECT_FLOAT_EQ (storedGain (file), 0.7f);
    EXPECT_EQ (processor->activePresetPath, file.getFullPathName());
    // A preset saved under a new name becomes active, but the slot number set above stays at 2.
    EXPECT_EQ (processor->currentSlot, 2);
    EXPECT_FALSE (bar->saveAsOverlay.isVisible());
    EXPECT_EQ (bar->presetBox.getSelectedId(), idOf ("My.Lead"));
}

TEST_F (PresetBar, SaveAsRefusesNamesThatLeaveTheUserFolder)
{
    const int before = filesUnderPresets();
    const auto jazz = readBytes (factoryFolder.getChildFile ("Jazz_Clean.xml"));
    // Covers climbing out of the folder, both kinds of separator, a leading dot, blanks alone and
    // a control character. Each must keep the overlay open with a message.
    for (const auto* name : { "../Factory/Jazz_Clean", "..", "a/b", "a\\b", ".hidden", "   ", "tab\there" })
    {
        bar->showSaveAs();
        bar->saveAsOverlay.nameEditor.setText (name);
        bar->saveAsOverlay.saveButton.onClick();
        EXPECT_TRUE (bar->saveAsOverlay.isVisible()) << name;
        EXPECT_FALSE (bar->saveAsOverlay.problem.isEmpty()) << name;
    }
    // The count shows that nothing was created in the presets folder, and the byte comparison that
    // the factory preset aimed at by the first name was not replaced.
    EXPECT_EQ (filesUnderPresets(), before);
    EXPECT_EQ (readBytes (factoryFolder.getChildFile ("Jazz_Clean.xml")), jazz);
}

TEST_F (PresetBar, SaveAsOverAnExistingNameAsksFirst)
{
    const auto file = userPreset ("Mine", 0.2f);
    setValue (*processor, "gain_1", 0.8f);
    const auto saveAs = [this] {
        bar->showSaveAs();
        bar->saveAsOverlay.nameEditor.setText ("Mine");
        bar->saveAsOverlay.saveButton.onClick();
    };

    saveAs();
    ASSERT_TRUE (bar->confirmOverlay.isVisible());
    // The message shows the name in capitals, though the file is "Mine.xml".
    EXPECT_EQ (bar->confirmOverlay.message, "REPLACE PRESET \"MINE\" ?");
    EXPECT_FLOAT_EQ (storedGain (file), 0.2f);
    bar->confirmOverlay.backButton.onClick();
    EXPECT_FLOAT_EQ (storedGain (file), 0.2f);

    saveAs();
    // The same overlay serves replacing and deleting, so its deleteButton is the one that confirms
    // here. Until it is pressed the file keeps 0.2.
    bar->confirmOverlay.deleteButton.onClick();
    EXPECT_FLOAT_EQ (storedGain (file), 0.8f);
    EXPECT_EQ (processor->activePresetPath, file.getFullPathName());
}

//======================================================================================================================
TEST_F (PresetBar, ImportOfOneFileCopiesAndLoadsIt)
{
    const auto source = outside.getChildFile ("Borrowed.xml");
    ASSERT_TRUE (factoryFolder.getChildFile ("Modern_Metal.xml").copyFileTo (source));
    // Takes the chosen files directly, so no file dialog is opened.
    bar->onPresetFileChosen ({ source });
    settle();

    const auto copy = userFolder.getChildFile ("Borrowed.xml");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (processor->activePresetPath, copy.getFullPathName());
    EXPECT_FLOAT_EQ (valueOf (*processor, "gain_1"), storedGain (source));
    EXPECT_EQ (bar->presetBox.getSelectedId(), idOf ("Borrowed"));
    // The folder of the imported file is kept as the start for the next search.
    EXPECT_EQ (bar->lastSearchFolder, outside);
}

TEST_F (PresetBar, ImportOfSeveralFilesNamesEachCopyOnceAndLoadsNone)
{
    userPreset ("A", 0.1f);
    const auto active = processor->activePresetPath;
    // "A" is taken, so the first copy becomes "A_1", which the second file already carries as its name.
    const auto first = outsidePreset ("A.xml", 0.2f), second = outsidePreset ("A_1.xml", 0.3f);
    bar->onPresetFileChosen ({ first, second });

    EXPECT_FLOAT_EQ (storedGain (userFolder.getChildFile ("A.xml")), 0.1f);
    EXPECT_FLOAT_EQ (storedGain (userFolder.getChildFile ("A_1.xml")), 0.2f);
    EXPECT_FLOAT_EQ (storedGain (userFolder.getChildFile ("A_1_1.xml")), 0.3f);
    EXPECT_EQ (processor->activePresetPath, active);
    EXPECT_EQ (bar->userPresetCount, 3);
}

TEST_F (PresetBar, ImportCopiesOnlyWhatLoadsAsAPresetAndTellsWhatItRefused)
{
    juce::MemoryBlock foreignRoot;
    stateformat::encode (juce::XmlElement ("OTHER_STATE"), foreignRoot);
    juce::MemoryBlock noise (4096);
    juce::Random random (7);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    const std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE VESKA_STATE [<!ENTITY a \"aaaaaaaaaa\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                             "<VESKA_STATE><PARAM id=\"gain_1\" value=\"0.9\" note=\"&c;\"/></VESKA_STATE>";
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "Noise.xml", noise },
        { "Foreign.xml", foreignRoot },
        { "Bomb.xml", statetest::container (bomb) },
        { "Bare.xml", juce::MemoryBlock ("<VESKA_STATE/>", 14) }, // the text without its container
        { "Empty.xml", {} },
    };
    const auto active = processor->activePresetPath;
    for (const auto& [name, bytes] : cases)
    {
        problems.clear();
        const auto file = outside.getChildFile (name);
        ASSERT_TRUE (file.create() && file.appendData (bytes.getData(), bytes.getSize()));
        bar->onPresetFileChosen ({ file });
        EXPECT_TRUE (userFileNames().isEmpty()) << name;
        EXPECT_EQ (processor->activePresetPath, active) << name;
        ASSERT_EQ (problems.size(), 1) << name;
        EXPECT_TRUE (problems[0].contains (name)) << problems[0];
    }

    // A broken file already in the user folder is not made active either.
    const auto broken = userFolder.getChildFile ("Broken.xml");
    ASSERT_TRUE (broken.replaceWithData (noise.getData(), noise.getSize()));
    problems.clear();
    bar->onPresetFileChosen ({ broken });
    EXPECT_EQ (processor->activePresetPath, active);
    EXPECT_EQ (problems.size(), 1);

    // In a choice of several, the presets are copied and the rest told in one message.
    problems.clear();
    bar->onPresetFileChosen ({ outside.getChildFile ("Noise.xml"), outsidePreset ("Good.xml", 0.4f),
                               outside.getChildFile ("Bomb.xml") });
    EXPECT_FLOAT_EQ (storedGain (userFolder.getChildFile ("Good.xml")), 0.4f);
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("Noise.xml") && problems[0].contains ("Bomb.xml")) << problems[0];
    EXPECT_FALSE (problems[0].contains ("Good.xml")) << problems[0];
}

TEST_F (PresetBar, ImportReadsAndCopiesNoMoreOfAHugeFileThanTheLoaderWould)
{
    // 64 MiB, sparse: a preset followed by a hole, and a hole alone.
    const juce::int64 huge = 64 << 20;
    const auto withPreset = outsidePreset ("Huge.xml", 0.35f);
    const auto presetSize = withPreset.getSize();
    const auto holeOnly = outside.getChildFile ("Hole.xml");
    ASSERT_TRUE (holeOnly.create());
    for (const auto& file : { withPreset, holeOnly })
        ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), huge), 0);

    bar->onPresetFileChosen ({ holeOnly });
    EXPECT_TRUE (userFileNames().isEmpty());
    EXPECT_EQ (problems.size(), 1);

    bar->onPresetFileChosen ({ withPreset });
    settle();
    const auto copy = userFolder.getChildFile ("Huge.xml");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.getSize(), presetSize); // the container alone, not the hole behind it
    EXPECT_EQ (processor->activePresetPath, copy.getFullPathName());
    EXPECT_FLOAT_EQ (valueOf (*processor, "gain_1"), 0.35f);
}

TEST_F (PresetBar, ImportGivesACopyOfAPathLikeNameAPlainName)
{
    struct Case
    {
        const char* chosen;
        const char* copy;
    };
    const Case cases[] = {
        { "..\\..\\Evil.xml", "Evil.xml" },   // a Windows path spelt into one name
        { "C:\\Presets\\Win.xml", "Win.xml" },
        { "~Tilde.xml", "Tilde.xml" },        // else taken for a home folder
        { ".Hidden.xml", "Hidden.xml" },
        { "Tab\tName.xml", "Tab_Name.xml" },
        { "..xml", "Imported.xml" },          // nothing of the name is left
    };
    for (const auto& c : cases)
    {
        userFolder.deleteRecursively();
        ASSERT_TRUE (userFolder.createDirectory());
        bar->onPresetFileChosen ({ outsidePreset (c.chosen, 0.6f) });
        settle();
        EXPECT_EQ (userFileNames().joinIntoString ("|"), juce::String (c.copy)) << c.chosen;
        EXPECT_EQ (processor->activePresetPath, userFolder.getChildFile (c.copy).getFullPathName()) << c.chosen;
        EXPECT_NE (idOf (juce::File::createFileWithoutCheckingPath (c.copy).getFileNameWithoutExtension()), 0)
            << c.chosen;
    }
}

TEST_F (PresetBar, ImportOfAListedPresetLoadsItInPlaceAndCancelForgetsTheFolder)
{
    bar->onPresetFileChosen ({ factoryFolder.getChildFile ("Jazz_Clean.xml") });
    settle();
    EXPECT_EQ (processor->activePresetPath, factoryFolder.getChildFile ("Jazz_Clean.xml").getFullPathName());
    // The file already lies in the presets folder, so it is loaded where it is and no user copy
    // appears.
    EXPECT_EQ (bar->userPresetCount, 0);
    // An empty choice is what a cancelled dialog gives.
    bar->onPresetFileChosen ({});
    EXPECT_EQ (bar->lastSearchFolder, juce::File());
}

TEST_F (PresetBar, FailedCopyIsTold)
{
    const auto unreadable = outside.getChildFile ("Folder.xml"); // exists, but no file to read
    ASSERT_TRUE (unreadable.createDirectory());
    bar->onPresetFileChosen ({ unreadable });
    EXPECT_EQ (problems.size(), 1);
    EXPECT_EQ (bar->userPresetCount, 0);
}

//======================================================================================================================
TEST_F (PresetBar, DeleteAsksAndDeletesTheSelectedPreset)
{
    const auto file = userPreset ("Mine");
    choose ("Mine");
    bar->deleteButton.onClick();
    ASSERT_TRUE (bar->confirmOverlay.isVisible());
    EXPECT_EQ (bar->confirmOverlay.message, "DELETE PRESET \"MINE\" ?");
    // Backing out must leave the file alone, so the question is opened a second time before the
    // delete is confirmed.
    bar->confirmOverlay.backButton.onClick();
    EXPECT_TRUE (file.existsAsFile());

    bar->deleteButton.onClick();
    bar->confirmOverlay.deleteButton.onClick();
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (idOf ("Mine"), 0);
    // Nothing is selected after the deletion, but the remembered id falls back to 1, "Default", so
    // that stepping still has a place to start from.
    EXPECT_EQ (bar->presetBox.getSelectedId(), 0);
    EXPECT_EQ (bar->rememberedPresetId, 1);
    EXPECT_TRUE (problems.isEmpty());

    choose ("Default");
    bar->deleteButton.onClick();
    EXPECT_FALSE (bar->confirmOverlay.isVisible()); // the default preset is never offered for deletion
}

TEST_F (PresetBar, DeleteOfAVanishedPresetDeletesNothingElse)
{
    const auto gone = userPreset ("Gone");
    choose ("Default");
    // Removed behind the bar's back: without a rescan the list still offers the entry.
    ASSERT_TRUE (gone.deleteFile());
    bar->presetBox.setSelectedId (idOf ("Gone"), juce::sendNotificationSync); // not loaded: the file is gone
    EXPECT_EQ (processor->activePresetPath, processor->getDefaultPresetFile().getFullPathName());

    const int before = filesUnderPresets();
    // The selected entry and the active preset now differ. The deletion must aim at the selected
    // one; going by the active path would remove the default preset.
    bar->deleteButton.onClick();
    ASSERT_TRUE (bar->confirmOverlay.isVisible());
    bar->confirmOverlay.deleteButton.onClick();
    EXPECT_TRUE (processor->getDefaultPresetFile().existsAsFile());
    EXPECT_EQ (filesUnderPresets(), before);
    // One message in total for the whole sequence, the failed load included.
    EXPECT_EQ (problems.size(), 1);
}

//======================================================================================================================
TEST_F (PresetBar, InputModeButtonCyclesTheThreeModes)
{
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    const juce::String glyphs[] = { IconGlyph::input_mono, IconGlyph::input_mix, IconGlyph::input_stereo };
    // The order after each click: from mode 0 to 1, then 2, then back to 0. The number also
    // indexes the glyphs.
    for (int i : { 1, 2, 0 })
    {
        bar->inputModeButton.onClick();
        EXPECT_EQ (processor->inputMode.load(), i);
        // Nothing repaints a bar that is not on screen, so it is painted by hand into a small
        // image before the glyph is read.
        bar->paint (g);
        EXPECT_EQ (bar->inputModeButton.getButtonText(), glyphs[i]);
    }
}

TEST_F (PresetBar, PlugInBarHasNoAudioSettingsButton)
{
    ASSERT_FALSE (processor->isRunningStandalone());
    EXPECT_EQ (bar->audioSettingsButton.getParentComponent(), nullptr);
    // With a height of 85, e is 26 (26.02 truncated) and l is (85 - 52) / 3 = 11. Each button
    // therefore sits 37 further left: at 873, 836 and 799. The manual button takes the rightmost
    // place, with no gap left for audio settings.
    const int e = (int) (85 * 0.3061f), l = (85 - 2 * e) / 3;
    EXPECT_EQ (bar->userManualButton.getX(), 910 - (e + l));
    EXPECT_EQ (bar->inputModeButton.getX(), 910 - 2 * (e + l));
    EXPECT_EQ (bar->dynamicControlButton.getX(), 910 - 3 * (e + l));
}

// Children of this process: how many still run, and how many have ended without being waited for.
std::pair<int, int> childProcesses()
{
    int running = 0, zombies = 0;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // "pid (name) state ppid ...": the name may hold blanks and brackets, so read after the last ')'.
        juce::StringArray fields;
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        fields.removeEmptyStrings();
        if (fields.size() < 2 || fields[1].getIntValue() != (int) getpid())
            continue;
        ++(fields[0] == "Z" ? zombies : running);
    }
    return { running, zombies };
}

TEST_F (PresetBar, UserManualButtonOpensTheLink)
{
    juce::StringArray opened;
    bar->openAddress = [&] (const juce::String& address) { opened.add (address); };
    bar->userManualButton.onClick();
    EXPECT_EQ (opened, juce::StringArray (manualAddress()));
}

TEST_F (PresetBar, UserManualButtonStartsTheOpenerAndLeavesNoChildProcessBehind)
{
    // The only program on this PATH is a stand-in for the desktop's opener that notes the address it was given.
    const auto programs = outside.getChildFile ("programs");
    const auto noted = outside.getChildFile ("opened.txt");
    const auto opener = programs.getChildFile ("xdg-open");
    ASSERT_TRUE (programs.createDirectory());
    const auto script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + noted.getFullPathName() + "'\n";
    ASSERT_TRUE (opener.replaceWithText (script, false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const juce::String oldPath (std::getenv ("PATH"));
    setenv ("PATH", programs.getFullPathName().toRawUTF8(), 1);
    for (int press = 0; press < 3; ++press)
        bar->userManualButton.onClick();
    const auto lines = [&] { return juce::StringArray::fromLines (noted.loadFileAsString().trimEnd()); };
    const bool settled = pumpUntil ([&] { return childProcesses().first == 0 && lines().size() == 3; }, 5000);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (settled) << noted.loadFileAsString();
    EXPECT_EQ (childProcesses().second, 0);
    for (const auto& line : lines())
        EXPECT_EQ (line, manualAddress());
}

TEST_F (PresetBar, ButtonsRunTheEditorsCallbacks)
{
    int dyn = 0, stage = 0;
    bar->onDynamicControlClicked = [&] { ++dyn; };
    bar->onStageModeClicked = [&] { ++stage; };
    bar->dynamicControlButton.onClick();
    bar->stageModeButton.onClick();
    EXPECT_EQ (dyn, 1);
    EXPECT_EQ (stage, 1);
}

// Changes made elsewhere (the dynamic-control overlay, a restored state) show by the next tick.
TEST_F (PresetBar, DynamicControlButtonAndInputModeFollowTheProcessor)
{
    const auto colour = [this] { return bar->dynamicControlButton.findColour (juce::TextButton::textColourOffId); };
    for (int row = 0; row < dynamicControlRowCount; ++row)
        setValue (*processor, "isDynOn_" + juce::String (row), 0.0f);
    bar->timerCallback();
    EXPECT_EQ (colour(), UiPalette::light);

    setValue (*processor, "isDynOn_3", 1.0f);
    setValue (*processor, "isDynControlOn", 0.0f);
    bar->timerCallback();
    EXPECT_EQ (colour(), UiPalette::orange);
    setValue (*processor, "isDynControlOn", 1.0f);
    bar->timerCallback();
    EXPECT_EQ (colour(), UiPalette::green);

    processor->inputMode = 2;
    bar->timerCallback();
    EXPECT_EQ (bar->inputModeButton.getButtonText(), IconGlyph::input_stereo);
    EXPECT_EQ (bar->inputModeButton.getTooltip(), "Input Stereo");
}

} // namespace
