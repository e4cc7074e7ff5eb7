#include "PanelTestSupport.h"
#include "state/StageMode.h"
#include "ui/StageModeComponent.h"
#include "ui/UiConstants.h"

#include <gtest/gtest.h>

namespace
{
using namespace paneltest;

// Reads the file anew on each call, so it shows what has really been stored, not what the page
// holds in memory. The scene index counts from zero.
juce::String fileScene (int scene, const char* member)
{
    juce::MemoryBlock bytes;
    stageModeFile().loadFileAsData (bytes);
    const auto document = stagemode::parseDocument (bytes.getData(), bytes.getSize()).document;
    return stagemode::sceneObject (document, scene)[member].toString();
}

struct StagePage : ::testing::Test
{
    // The declaration order matters: the page refers to the processor and the parent in shown
    // refers to the page. Destruction runs in reverse, so the parent lets go of the page while it
    // still exists.
    std::unique_ptr<KwPluginAudioProcessor> processor = makeProcessor();
    StageModeComponent page { *processor };
    Shown shown { page };

    void SetUp() override { page.refreshAndShow(); }

    // Looks the id up by text so that tests don't depend on the order of the list. Zero is JUCE's
    // id for no selection, so a missing name can't select a wrong preset.
    int idOf (juce::ComboBox& box, const juce::String& name)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                return box.getItemId (i);
        return 0;
    }
};

TEST_F (StagePage, ShowsTheCurrentSceneWithItsPresets)
{
    EXPECT_EQ (page.sceneNameLabel.getText(), "SCENE 1");
    EXPECT_EQ (page.slotNameLabels[3].getText(), "SLOT 4");
    EXPECT_EQ (page.slotPresetBoxes[0].getText(), "Funky_Clean");
    EXPECT_EQ (page.slotPresetBoxes[5].getText(), "Modern_Metal");
    EXPECT_EQ (page.slotPresetBoxes[0].getNumItems(), 12);
    for (auto& button : page.slotButtons)
        EXPECT_FALSE (button.getToggleState());
}

TEST_F (StagePage, SceneButtonsWrapAtSixtyFour)
{
    // The first scene has index 0, so stepping back wraps to 63, shown as 64. That scene has no
    // preset in its first slot, so the list must show no selection instead of keeping the previous
    // scene's.
    page.previousButton.onClick();
    EXPECT_EQ (processor->currentScene, 63);
    EXPECT_EQ (page.sceneNameLabel.getText(), "SCENE 64");
    EXPECT_EQ (page.slotPresetBoxes[0].getSelectedId(), 0);
    page.nextButton.onClick();
    EXPECT_EQ (page.sceneNameLabel.getText(), "SCENE 1");
    EXPECT_EQ (page.slotPresetBoxes[0].getText(), "Funky_Clean");
}

TEST_F (StagePage, NamesEditedInPlaceAreStoredInUpperCase)
{
    page.nextButton.onClick(); // scene index 1
    // Synchronous notification runs the label's callbacks inside the call, so the file can be read
    // right afterwards without pumping messages.
    page.sceneNameLabel.setText ("verse", juce::sendNotificationSync);
    page.slotNameLabels[2].setText ("intro riff", juce::sendNotificationSync);
    EXPECT_EQ (page.slotNameLabels[2].getText(), "INTRO RIFF");
    EXPECT_EQ (fileScene (1, "name"), "VERSE");
    EXPECT_EQ (fileScene (1, "slot_3_name"), "INTRO RIFF");
    // The same slot in scene 0 keeps its default name, so the edit went to the current scene only.
    EXPECT_EQ (fileScene (0, "slot_3_name"), "SLOT 3");
}

TEST_F (StagePage, SlotListStoresThePresetWithoutLoadingIt)
{
    // Remembered because assigning a preset to a slot must leave the sounding one alone; only the
    // slot switch loads it.
    const auto active = processor->activePresetPath;
    auto& box = page.slotPresetBoxes[2];
    box.setSelectedId (idOf (box, "Very_Clean"), juce::sendNotificationSync);
    EXPECT_EQ (fileScene (0, "slot_3_preset"), "Very_Clean");
    EXPECT_EQ (processor->activePresetPath, active);

    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (fileScene (0, "slot_3_preset"), "Default");
}

TEST_F (StagePage, RefillingTheListsWritesNothing)
{
    // With the file gone, a single write caused by filling the lists would bring it back. The pump
    // gives change notices that ComboBox posts asynchronously time to arrive.
    ASSERT_TRUE (stageModeFile().deleteFile());
    page.refreshAndShow();
    pump (100);
    EXPECT_FALSE (stageModeFile().exists());
}

TEST_F (StagePage, SlotSwitchLoadsItsPresetAndOnlyThatSwitchStaysOn)
{
    page.slotButtons[1].setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor->currentSlot, 1);
    EXPECT_EQ (processor->activePresetPath,
               presetsFolder().getChildFile ("Factory/Dynamic_Overdrive.xml").getFullPathName());

    page.slotButtons[4].setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor->currentSlot, 4);
    EXPECT_FALSE (page.slotButtons[1].getToggleState());

    // Switching the active slot off leaves none selected, which the processor represents as -1.
    page.slotButtons[4].setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor->currentSlot, -1);
}

TEST_F (StagePage, FollowsSceneChangesFromMidiAndOsc)
{
    sendMidi (*processor, { juce::MidiMessage::programChange (1, 1) }); // "PC 1": next scene
    EXPECT_EQ (page.sceneNameLabel.getText(), "SCENE 2");
    // Receiving only queues the command; runQueuedCommands carries it out, here called directly so
    // that the result can be checked at once.
    processor->oscReceiver.messageArrived ("/VESKA/prev_scene");
    processor->oscReceiver.runQueuedCommands();
    EXPECT_EQ (page.sceneNameLabel.getText(), "SCENE 1");
    processor->oscReceiver.messageArrived ("/VESKA/slot_3");
    processor->oscReceiver.runQueuedCommands();
    EXPECT_TRUE (page.slotButtons[2].getToggleState());
}

TEST_F (StagePage, EscapeWithoutModifiersClosesAndSettingsOpenTheTable)
{
    // Escape with a modifier is reported as not handled, so the page stays open and the key
    // remains available to others.
    EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (page.isVisible());
    page.settingsButton.onClick();
    EXPECT_TRUE (page.settingsOverlay.isVisible());
    EXPECT_TRUE (page.settingsOverlay.addressLabel.getText().startsWith ("OSC Address: "));
    // Only the two ends of the text are checked, because the address between them depends on the
    // machine's network.
    EXPECT_TRUE (page.settingsOverlay.addressLabel.getText().endsWith ("::9093"));
    // The key goes to the page while its settings are showing, and the whole page closes.
    EXPECT_TRUE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (page.isVisible());
}

TEST (OscAddressLabel, FirstPrivateIpv4AddressIsShown)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::IPAddress> addresses;
        const char* expected;
    };
    const auto ip = [] (const char* text) { return juce::IPAddress (text); };
    for (const auto& c : { Case { "10/8 holding 192", { ip ("127.0.0.1"), ip ("10.0.192.4") }, "10.0.192.4" },
                           Case { "first private wins", { ip ("8.8.8.8"), ip ("192.168.1.20"), ip ("10.0.0.7") },
                                  "192.168.1.20" },
                           Case { "172.16/12 low end", { ip ("172.16.0.9") }, "172.16.0.9" },
                           Case { "172.16/12 high end", { ip ("172.31.255.1") }, "172.31.255.1" },
                           Case { "just outside 172.16/12", { ip ("172.15.0.1"), ip ("172.32.0.1") }, "" },
                           Case { "public holding 192", { ip ("192.169.0.1"), ip ("81.192.0.1") }, "" },
                           Case { "loopback only", { ip ("127.0.0.1") }, "" }, Case { "none", {}, "" } })
        EXPECT_EQ (privateOscAddress (c.addresses), juce::String (c.expected)) << c.what;
}

// A slot's name and list are lit while its switch is on, dimmed otherwise, as the switch or the processor moves.
TEST_F (StagePage, SlotTextLightsWithItsSwitch)
{
    const auto dim = UiPalette::light.withAlpha ((juce::uint8) 0xa6);
    const auto expectLit = [&] (int litSlot) {
        for (int k = 0; k < StageModeComponent::slotCount; ++k)
        {
            const auto expected = k == litSlot ? UiPalette::light : dim;
            EXPECT_EQ (page.slotNameLabels[(size_t) k].findColour (juce::Label::textColourId), expected) << k;
            EXPECT_EQ (page.slotPresetBoxes[(size_t) k].findColour (juce::ComboBox::textColourId), expected) << k;
        }
    };
    expectLit (-1);
    page.slotButtons[1].triggerClick();
    testutil::pumpMessages (10);
    ASSERT_EQ (processor->currentSlot, 1);
    expectLit (1);
    processor->loadSceneSlot (4);
    testutil::pumpMessages (10);
    expectLit (4);
    page.slotButtons[4].triggerClick();
    testutil::pumpMessages (10);
    ASSERT_EQ (processor->currentSlot, -1);
    expectLit (-1);
}

} // namespace
