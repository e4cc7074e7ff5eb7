#include "CardTestSupport.h"
#include "state/StateFormat.h"
#include "ui/CabComponent.h"

#include <filesystem>
#include <vector>

namespace
{
using testutil::pumpUntil;

void writeWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // An output stream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. Its destructor at the end of this function
    // completes the WAV header and closes the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    juce::AudioBuffer<float> b (1, 64);
    // A short decaying impulse: 0.5, 0.4, 0.32 and so on.
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, 0.5f * std::pow (0.8f, (float) i));
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, 64));
}

void makeLink (const juce::File& link, const juce::File& target)
{
    // The target comes first and the link second. This overload throws when the link cannot be
    // made, which fails the test.
    std::filesystem::create_symlink (target.getFullPathName().toStdString(), link.getFullPathName().toStdString());
}

// The processor's IR folder holds the default IR, A.wav and b.wav, and the folders Zed (z.wav), Vintage (x.wav),
// Empty (no WAV file) and Deep (a WAV file only one level further down). Outside it lies a folder of other files.
struct Cabinet : public cardtest::ProcessorFixture
{
    juce::File irs = processor.irFolder;
    juce::File outside = processor.dataFolder.getParentDirectory().getChildFile ("elsewhere");
    std::unique_ptr<CabComponent> card;
    std::vector<juce::String> told;
    std::vector<std::pair<juce::String, CabComponent::Answer>> asked;
    // The two functions are static and shared by the whole process. Member initialisers run before
    // the constructor body, so these copies hold the originals.
    decltype (CabComponent::askUser) previousAsk = CabComponent::askUser;
    decltype (CabComponent::tellUser) previousTell = CabComponent::tellUser;

    Cabinet()
    {
        // Leaves just the default IR, which the processor falls back to when the IR in use is
        // deleted.
        for (const auto& f : irs.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.getFullPathName() != processor.cabIR.defaultIRPath)
                f.deleteRecursively();
        // Clears what an interrupted run may have left; files there would be imported along with
        // the expected ones.
        outside.deleteRecursively();
        writeWav (irs.getChildFile ("b.wav"));
        writeWav (irs.getChildFile ("A.wav"));
        writeWav (irs.getChildFile ("Zed/z.wav"));
        writeWav (irs.getChildFile ("Vintage/x.wav"));
        irs.getChildFile ("Empty/readme.txt").replaceWithText ("no impulse here");
        writeWav (irs.getChildFile ("Deep/Inner/d.wav"));
        writeWav (outside.getChildFile ("o.wav"));
        // Has the same name as a file in the IR folder, for the name clashes on import. The next
        // one has a dot inside its name, which must not be taken for the start of the extension.
        writeWav (outside.getChildFile ("A.wav"));
        writeWav (outside.getChildFile ("Brit.4x12.wav"));
        writeWav (outside.getChildFile ("Cabs/c1.wav"));
        writeWav (outside.getChildFile ("Cabs/c2.wav"));

        // Keeps the callback instead of calling it, so a test can act while the question is still
        // open.
        CabComponent::askUser = [this] (const juce::String&, const juce::String& question, CabComponent::Answer a) {
            asked.emplace_back (question, std::move (a));
        };
        CabComponent::tellUser = [this] (const juce::String& message) { told.push_back (message); };
    }

    ~Cabinet() override
    {
        // The card goes first, while the replaced functions are still in place. These capture this
        // fixture, so leaving them installed would let a later test call into a destroyed object.
        card.reset();
        CabComponent::askUser = previousAsk;
        CabComponent::tellUser = previousTell;
        // Symbolic links are not followed by default, so links in this folder that lead to the IR
        // folder do not take its contents along.
        outside.deleteRecursively();
    }

    void openCard()
    {
        // The card reads the folder when it is built, so a test that prepares more files does so
        // before this call.
        card = std::make_unique<CabComponent> (processor);
        card->setSize (210, 150);
    }

    juce::String current() const { return processor.cabIR.currentIRPath; }
    juce::String path (const char* relative) const { return irs.getChildFile (relative).getFullPathName(); }
    // Ids start at 1 and match position id - 1 in irPaths; 0 means that nothing is selected.
    int selected() const { return card->irList.getSelectedId(); }

    void choose (int id)
    {
        // The synchronous notification loads the IR before the call returns, so the check below
        // needs no message loop. A failed ASSERT leaves this helper, not the test that called it.
        card->irList.setSelectedId (id, juce::sendNotificationSync);
        ASSERT_EQ (current(), card->irPaths[id - 1].getFullPathName());
    }

    std::vector<juce::String> listedPaths() const
    {
        std::vector<juce::String> paths;
        for (const auto& f : card->irPaths)
            paths.push_back (f.getRelativePathFrom (irs));
        return paths;
    }

    std::vector<juce::String> subMenus() const
    {
        std::vector<juce::String> names;
        // The iterator stays on the top level by default, so the entries inside a folder's menu
        // are not visited.
        for (juce::PopupMenu::MenuItemIterator it (*card->irList.getRootMenu()); it.next();)
            if (it.getItem().subMenu != nullptr)
                names.push_back (it.getItem().text);
        return names;
    }

    // Answers the one open question.
    void answer (bool yes)
    {
        ASSERT_EQ (asked.size(), 1u);
        // The callback is moved out and the list cleared before the call, so a question asked from
        // within it would be kept.
        auto a = std::move (asked.back().second);
        asked.clear();
        a (yes);
    }
};

const juce::String defaultName = "ZVR_AmericanClassic.wav";

TEST_F (Cabinet, ListsTheRootFilesThenOneSortedSubMenuPerFolder)
{
    openCard();
    // Sorted without regard to case: by character codes, ZVR would come before b. Deep is missing
    // because its WAV file lies one level too far down, and Empty because it has none.
    EXPECT_EQ (listedPaths(),
               (std::vector<juce::String> { "A.wav", "b.wav", defaultName, "Vintage/x.wav", "Zed/z.wav" }));
    EXPECT_EQ (subMenus(), (std::vector<juce::String> { "Vintage", "Zed" }));
    ASSERT_EQ (card->irList.getNumItems(), 5);
    const char* texts[] { "A", "b", "ZVR_AmericanClassic", "x", "z" };
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ (card->irList.getItemText (id - 1), texts[id - 1]);
    EXPECT_EQ (selected(), 3); // the IR in use
}

TEST_F (Cabinet, StepsWrapBothWaysAndLoadTheFile)
{
    openCard();
    struct Step
    {
        int from; // 0: nothing selected
        bool next;
        int to;
    };
    // With five entries, next from 5 gives 1 and previous from 1 gives 5. With nothing selected,
    // next starts at the first entry and previous at the last.
    for (const auto& s : { Step { 5, true, 1 }, Step { 1, false, 5 }, Step { 2, true, 3 }, Step { 3, false, 2 },
                           Step { 0, false, 5 }, Step { 0, true, 1 } })
    {
        SCOPED_TRACE (juce::String (s.from) + (s.next ? " next" : " previous"));
        if (s.from > 0)
            choose (s.from);
        else
        {
            // If the expected IR were already loaded, the wait below would succeed without the
            // button doing anything.
            choose (s.to == 1 ? 2 : 1); // an IR other than the one expected, then no selection
            // Clears the selection without a notification, so the IR in use stays as it is.
            card->irList.setSelectedId (0, juce::dontSendNotification);
        }
        (s.next ? card->nextButton : card->previousButton).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return current() == card->irPaths[s.to - 1].getFullPathName(); }))
            << current();
        EXPECT_EQ (selected(), s.to);
    }
}

TEST_F (Cabinet, AStateOrPresetLoadMovesTheSelection)
{
    openCard();
    // Entry 4 is Vintage/x.wav. It is saved in the state, entry 1 is chosen over it, and restoring
    // must bring back both the IR and its selection.
    choose (4);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    choose (1);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Waits for both together, since the selection may follow the processor's change later,
    // through the message loop.
    EXPECT_TRUE (pumpUntil ([&] { return current() == path ("Vintage/x.wav") && selected() == 4; }))
        << current() << " " << selected();

    choose (5);
    const auto preset = processor.presetsFolder.getChildFile ("User").getChildFile ("Zed cab.xml");
    ASSERT_TRUE (processor.savePresetToFile (preset));
    choose (2);
    processor.setActivePresetFile (preset, true, true);
    EXPECT_TRUE (pumpUntil ([&] { return current() == path ("Zed/z.wav") && selected() == 5; }))
        << current() << " " << selected();
}

TEST_F (Cabinet, ImportsFilesAndFoldersUnderNamesThatClashWithNothing)
{
    irs.getChildFile ("Cabs.txt").replaceWithText ("a file, which does not clash with a folder");
    openCard();
    choose (2);
    // A is taken, so the copy becomes A_1. The second import finds A and A_1 taken and extends the
    // last name tried, giving A_1_2.
    card->importIR (outside.getChildFile ("A.wav"));
    card->importIR (outside.getChildFile ("A.wav"));
    card->importIR (outside.getChildFile ("Brit.4x12.wav"));
    // Importing a file remembers the folder it lies in; importing a folder remembers that folder
    // itself.
    EXPECT_EQ (card->lastImportFolder, outside);
    card->importIR (outside.getChildFile ("Cabs"));
    EXPECT_EQ (card->lastImportFolder, outside.getChildFile ("Cabs"));
    EXPECT_EQ (listedPaths(), (std::vector<juce::String> { "A.wav", "A_1.wav", "A_1_2.wav", "b.wav", "Brit.4x12.wav",
                                                          defaultName, "Cabs/c1.wav", "Cabs/c2.wav", "Vintage/x.wav",
                                                          "Zed/z.wav" }));
    EXPECT_EQ (subMenus(), (std::vector<juce::String> { "Cabs", "Vintage", "Zed" }));
    EXPECT_EQ (current(), path ("b.wav")); // the IR in use stays, and stays selected
    // b.wav was entry 2. A_1 and A_1_2 now sort before it, so the id has to move to 4 for the same
    // file to stay selected.
    EXPECT_EQ (selected(), 4);
    EXPECT_TRUE (told.empty());

    card->importIR (outside.getChildFile ("Cabs"));
    EXPECT_TRUE (irs.getChildFile ("Cabs_1/c2.wav").existsAsFile());
}

TEST_F (Cabinet, ImportRefusesTheFolderItselfItsContentsAndAFolderHoldingIt)
{
    makeLink (outside.getChildFile ("Cabs/back"), irs); // a link back to the IR folder is not followed
    makeLink (outside.getChildFile ("data"), irs.getParentDirectory());
    makeLink (outside.getChildFile ("vintage"), irs.getChildFile ("Vintage"));
    openCard();
    const auto before = listedPaths();
    // The IR folder, its contents, a link to them, a missing file and an empty path are passed
    // over silently. Just the folder holding the IR folder, given directly and through a link,
    // brings a message, hence two.
    for (const auto& chosen : { irs, irs.getChildFile ("Vintage"), irs.getChildFile ("A.wav"),
                                outside.getChildFile ("vintage"), irs.getParentDirectory(), outside.getChildFile ("data"),
                                irs.getChildFile ("missing.wav"), juce::File() })
        card->importIR (chosen);
    EXPECT_EQ (listedPaths(), before);
    EXPECT_EQ (told.size(), 2u); // the two ways to the folder holding the IR folder

    // The folder itself is still accepted with the link inside it; the WAV files are copied and
    // the link is left out.
    card->importIR (outside.getChildFile ("Cabs"));
    EXPECT_TRUE (irs.getChildFile ("Cabs/c1.wav").existsAsFile());
    EXPECT_FALSE (irs.getChildFile ("Cabs/back").exists());
}

TEST_F (Cabinet, AFailedCopyIsToldAndTheListShowsTheDisk)
{
    // A folder takes the place of the file. Files and folders do not clash by name, so the import
    // keeps the name A.wav and the copy itself fails.
    irs.getChildFile ("A.wav").deleteFile();
    irs.getChildFile ("A.wav").createDirectory();
    irs.getChildFile ("A.wav/in-the-way.txt").replaceWithText ("a folder named like the file"); // not emptiable
    openCard();
    card->importIR (outside.getChildFile ("A.wav"));
    ASSERT_EQ (told.size(), 1u);
    EXPECT_TRUE (told[0].contains ("A.wav"));
    // The folder named A.wav holds no WAV file and so gets no entry.
    EXPECT_EQ (listedPaths(), (std::vector<juce::String> { "b.wav", defaultName, "Vintage/x.wav", "Zed/z.wav" }));
}

TEST_F (Cabinet, DeletesTheIRInUseOrItsFolderOnlyAfterConfirmation)
{
    openCard();
    choose (2);
    card->deleteIR (false);
    // Declining must leave both the file and the IR in use as they were.
    answer (false);
    EXPECT_TRUE (irs.getChildFile ("b.wav").existsAsFile());
    EXPECT_EQ (current(), path ("b.wav"));

    card->deleteIR (false);
    answer (true);
    EXPECT_FALSE (irs.getChildFile ("b.wav").exists());
    EXPECT_EQ (current(), processor.cabIR.defaultIRPath);
    EXPECT_EQ (listedPaths(), (std::vector<juce::String> { "A.wav", defaultName, "Vintage/x.wav", "Zed/z.wav" }));
    // With b.wav gone the default moves from 3 to 2, and the selection follows the fallback.
    EXPECT_EQ (selected(), 2);

    // Entry 3 is now Vintage/x.wav, so true deletes the whole Vintage folder.
    choose (3);
    card->deleteIR (true);
    answer (true);
    EXPECT_FALSE (irs.getChildFile ("Vintage").exists());
    EXPECT_EQ (subMenus(), (std::vector<juce::String> { "Zed" }));
    EXPECT_EQ (current(), processor.cabIR.defaultIRPath);
    EXPECT_TRUE (told.empty());
}

TEST_F (Cabinet, TheDefaultIRAndTheIRFolderItselfAreNeverDeleted)
{
    openCard();
    card->deleteIR (false); // the default is in use
    choose (1);
    card->deleteIR (true); // A.wav lies in the IR folder itself
    // Both requests are turned down before a question is asked, so there is nothing to confirm.
    EXPECT_TRUE (asked.empty());
    EXPECT_TRUE (irs.getChildFile (defaultName).existsAsFile());
    EXPECT_TRUE (irs.getChildFile ("A.wav").existsAsFile());
}

TEST_F (Cabinet, DeletionNeverReachesOutsideTheIRFolder)
{
    makeLink (irs.getChildFile ("link.wav"), outside.getChildFile ("o.wav"));
    makeLink (irs.getChildFile ("Linked"), outside.getChildFile ("Cabs"));
    openCard();

    // Takes a valid state, replaces the IR entry in its XML and encodes it again, which lets a
    // state name a path that the card itself would not offer.
    const auto stateWithIR = [&] (const juce::String& cabIRid) {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto xml = stateformat::decode (state.getData(), state.getSize());
        xml->setAttribute ("cab_IRid", cabIRid);
        stateformat::encode (*xml, state);
        return state;
    };
    const auto chooseByState = [&] (const juce::String& cabIRid) {
        const auto state = stateWithIR (cabIRid);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    };
    // Ways in which the IR in use can name something outside: a state's full path (the state falls back inside),
    // a link out of the folder, a file in a linked folder, a path handed to the unit directly.
    const std::vector<std::function<void()>> ways {
        [&] { chooseByState (outside.getChildFile ("o.wav").getFullPathName()); },
        [&] { chooseByState ("link.wav"); },
        [&] { chooseByState ("Linked/c1.wav"); },
        [&] { processor.cabIR.setIRFile (outside.getChildFile ("Cabs/c2.wav").getFullPathName()); },
        [&] { processor.cabIR.setIRFile (irs.getFullPathName() + "/Vintage/../../../elsewhere/o.wav"); },
    };
    // Ways 1 and 2 go through the links made above. Way 4 begins with the IR folder's own path,
    // then climbs from Vintage to the IR folder, its parent and the parent of that, so comparing
    // the start of the text would accept it.
    for (size_t i = 0; i < ways.size(); ++i)
        for (bool wholeFolder : { false, true })
        {
            SCOPED_TRACE (juce::String ((int) i) + (wholeFolder ? " folder" : " file"));
            // Starts from the default again, so that one way cannot profit from the IR left by the
            // one before.
            processor.cabIR.setIRFile (processor.cabIR.defaultIRPath);
            ways[i]();
            card->deleteIR (wholeFolder);
            // Whatever is asked gets a yes, so the files outside must survive even full
            // confirmation. Some ways may ask nothing, which is why answer(), with its demand for
            // exactly one question, does not fit here.
            for (auto& a : asked)
                a.second (true);
            asked.clear();
            for (const char* f : { "o.wav", "A.wav", "Cabs/c1.wav", "Cabs/c2.wav" })
                EXPECT_TRUE (outside.getChildFile (f).existsAsFile()) << f;
        }
    EXPECT_TRUE (irs.getChildFile (defaultName).existsAsFile());
    EXPECT_FALSE (told.empty());
}

TEST_F (Cabinet, ACardDeletedWhileAMenuOrQuestionIsOpenIsNeverTouched)
{
    openCard();
    choose (2);
    card->deleteIR (false);
    // The framework places a menu on a display: without one (no X server) only the question is left open.
    const bool hasDisplay = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    if (hasDisplay)
        card->showManageIRsMenu();
    // The question, and with a display the menu, still hold callbacks made by this card.
    card.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissed menu deliver its result, which arrives through the message loop after the
    // card is gone.
    testutil::pumpMessages (50);
    // A late yes must do nothing: b.wav stays, because the card that would delete it no longer
    // exists.
    answer (true);
    EXPECT_TRUE (irs.getChildFile ("b.wav").existsAsFile());
    processor.cabIR.setIRFile (path ("A.wav")); // the unit's change callback no longer reaches the card
    EXPECT_EQ (current(), path ("A.wav"));
}

// What does not read as a usable response is not copied, and the user is told why; the rest of a folder is.
TEST_F (Cabinet, ImportCopiesOnlyUsableResponsesAndTellsWhatItRefused)
{
    outside.getChildFile ("photo.wav").replaceWithText ("a holiday picture");
    outside.getChildFile ("Cabs/notes.wav").replaceWithText ("not audio either");
    outside.getChildFile ("Cabs/readme.txt").replaceWithText ("any other file is copied as before");
    openCard();
    const auto before = listedPaths();
    card->importIR (outside.getChildFile ("photo.wav"));
    EXPECT_FALSE (irs.getChildFile ("photo.wav").exists());
    EXPECT_EQ (listedPaths(), before);
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0], "Not imported: photo.wav is not a readable WAV file.");

    card->importIR (outside.getChildFile ("Cabs"));
    EXPECT_TRUE (irs.getChildFile ("Cabs/c1.wav").existsAsFile());
    EXPECT_TRUE (irs.getChildFile ("Cabs/readme.txt").existsAsFile());
    EXPECT_FALSE (irs.getChildFile ("Cabs/notes.wav").exists());
    ASSERT_EQ (told.size(), 2u);
    EXPECT_EQ (told[1], "Not imported from Cabs:\nnotes.wav is not a readable WAV file.");
}

// A response too long to be a cabinet's, chosen in the list or restored with a state before the card opened.
TEST_F (Cabinet, ARefusedResponseIsToldAndTheDefaultPlays)
{
    const auto writeLong = [] (const juce::File& file) {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 8000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> b (1, 8000 * 4);
        b.clear();
        b.setSample (0, 0, 0.5f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    };
    writeLong (irs.getChildFile ("Hall.wav"));
    const auto refusal = "Hall.wav is 4.00 s long; a cabinet response may be at most 3 s. The default IR is used "
                         "instead.";

    openCard();
    choose (1);
    const int hall = 3;
    ASSERT_EQ (card->irPaths[hall - 1], irs.getChildFile ("Hall.wav"));
    card->irList.setSelectedId (hall, juce::sendNotificationSync);
    EXPECT_EQ (current(), processor.cabIR.defaultIRPath);
    EXPECT_EQ (selected(), 4);
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0], refusal);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    card.reset();
    auto xml = stateformat::decode (state.getData(), state.getSize());
    xml->setAttribute ("cab_IRid", "Hall.wav");
    stateformat::encode (*xml, state);
    processor.cabIR.setIRFile (path ("A.wav"));
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (current(), processor.cabIR.defaultIRPath);
    openCard();
    ASSERT_EQ (told.size(), 2u);
    EXPECT_EQ (told[1], refusal);
    openCard(); // told once, not again by every card that opens
    EXPECT_EQ (told.size(), 2u);
}

TEST_F (Cabinet, MenuItems)
{
    openCard();
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (card->manageMenu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().text);
    EXPECT_EQ (items, (std::vector<std::pair<int, juce::String>> {
                          { 1, "Import IRs" }, { 4, "Import IR Folder" }, { 2, "Delete IR" }, { 3, "Delete Folder" } }));
}

// The list, its menu and the icon buttons change colour as the switch moves, without waiting for a repaint.
TEST_F (Cabinet, PowerSwitchGreysTheListAndTheButtons)
{
    openCard();
    for (bool on : { false, true })
    {
        SCOPED_TRACE (on);
        if (card->powerToggle.getToggleState() != on)
            card->powerToggle.triggerClick();
        testutil::pumpMessages (10);
        ASSERT_EQ (processor.apvts.getRawParameterValue ("isCabOn")->load(), on ? 1.0f : 0.0f);
        EXPECT_EQ (card->irList.findColour (juce::ComboBox::textColourId), on ? UiPalette::light : UiPalette::grey);
        EXPECT_EQ (card->cardLookAndFeel.findColour (juce::PopupMenu::textColourId),
                   on ? UiPalette::light : UiPalette::grey);
        for (auto* button : card->iconButtons)
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), on ? UiPalette::light : UiPalette::dark);
        EXPECT_EQ (card->titleLabel.findColour (juce::Label::textColourId), on ? UiPalette::light : UiPalette::grey);
    }
}

} // namespace
