/*
 * Drives the settings panel through its own controls and checks the effect on the device, the
 * saved setup and the engine. Panel opens a described device and builds a selector around it;
 * PlayedProcessor adds the engine as an audio callback and is declared after the Panel, because
 * its destructor still uses that manager. Combo choices are sent synchronously, so the device can
 * be checked at once, while the combos themselves are refreshed by the manager's change message
 * and need settle first.
 */
#include "engine/KwPluginAudioProcessor.h"
#include <juce_audio_utils/juce_audio_utils.h>

#include "host/KwAudioDeviceSelectorComponent.h"
#include "host/KwAudioDeviceSettingsPanel.h"
#include "host/DescribedAudioDevice.h"
#include "host/DevicePanelTestUtils.h"
#include "support/MessageLoop.h"
// Last: it brings in Xlib, whose macros clash with the framework's headers.
#include "host/DisplayTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using testutil::DescribedDeviceManager;
using testutil::DeviceDescription;
using ChannelList = KwAudioDeviceSettingsPanel::ChannelSelectorListBox;
using testutil::clickAt;
using testutil::itemIds;

// A click on the row's tick box (left of the tick's right edge, which lies at the row height).
void clickTick (ChannelList& list, int row)
{
    // Calls the list's handler directly, without a real mouse event passing through the window
    // system, so most of these tests run without a display.
    list.listBoxItemClicked (row, clickAt (list, 2.0f));
}

int countOn (const juce::BigInteger& bits)
{
    return bits.countNumberOfSetBits();
}

// A selector over the fake devices; the panel under test is the one it builds for the current type.
struct Panel
{
    // The device is opened before the selector is built, so the first panel already has rates,
    // sizes and channels to show. An empty string from openDefault means success.
    explicit Panel (const DeviceDescription& spec = {}, KwHeadphoneCorrection* correction = nullptr) : manager (spec)
    {
        EXPECT_EQ (manager.openDefault(), juce::String());
        selector = std::make_unique<KwAudioDeviceSelectorComponent> (manager, correction,
                                                                      std::make_unique<juce::LookAndFeel_V4>());
        selector->setSize (1000, 600);
    }

    // Looks the panel up on each call, so that after a rebuild a test reaches the current one. A
    // reference kept across a rebuild could point at a deleted panel.
    KwAudioDeviceSettingsPanel& panel() { return *selector->settingsPanel; }
    // Needs an open device: tests that may have none compare the manager's pointer with null
    // first.
    juce::AudioIODevice& device() { return *manager.getCurrentAudioDevice(); }
    void settle() { testutil::pumpMessages (30); }

    // Declared before the selector, so it is destroyed after it.
    DescribedDeviceManager manager;
    std::unique_ptr<KwAudioDeviceSelectorComponent> selector;
};

// The engine behind the device, prepared by the player as the holder's is.
struct PlayedProcessor
{
    explicit PlayedProcessor (juce::AudioDeviceManager& m) : manager (m)
    {
        // The processor is set before the player joins the manager. Adding a callback while a
        // device is open prepares it at once, so the engine has its rate and block size when the
        // constructor returns.
        player.setProcessor (&processor);
        manager.addAudioCallback (&player);
    }
    ~PlayedProcessor()
    {
        // Leaving the manager first ensures that no device callback reaches the player while its
        // processor is being taken away.
        manager.removeAudioCallback (&player);
        player.setProcessor (nullptr);
    }

    juce::AudioDeviceManager& manager;
    KwPluginAudioProcessor processor;
    juce::AudioProcessorPlayer player;
};

TEST (DeviceSettingsPanel, OffersOnlyTheFixedRatesAndSizesTheDeviceSupports)
{
    struct Case
    {
        juce::Array<double> rates;
        juce::Array<int> sizes;
        std::vector<int> offeredRates, offeredSizes;
    };
    // The first case offers more than the panel does: 88200, 176400 and 192000 Hz are left out, as
    // are the sizes 16, 48, 500 and 2048. The last case shows the opposite end, where a single
    // rate and a single size remain from each list.
    const Case cases[] = {
        { { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 },
          { 16, 32, 48, 64, 128, 256, 500, 512, 1024, 2048 },
          { 44100, 48000, 96000 },
          { 32, 64, 128, 256, 512, 1024 } },
        { { 48000.0 }, { 256 }, { 48000 }, { 256 } },
        { { 22050.0, 32000.0, 48000.0 }, { 17, 24, 1000, 1024 }, { 48000 }, { 1024 } },
    };
    for (const auto& c : cases)
    {
        DeviceDescription spec;
        spec.sampleRates = c.rates;
        spec.bufferSizes = c.sizes;
        // Opens the device at a size from its own list; in each case that is the largest one.
        spec.defaultBufferSize = c.sizes.getLast();
        Panel p (spec);
        ASSERT_NE (p.panel().sampleRateComboBox, nullptr);
        // The item IDs are the values themselves, 48000 for 48000 Hz, so a selected ID can be
        // compared directly with the device's setting.
        EXPECT_EQ (itemIds (*p.panel().sampleRateComboBox), c.offeredRates);
        EXPECT_EQ (itemIds (*p.panel().bufferSizeComboBox), c.offeredSizes);
        EXPECT_EQ (p.panel().sampleRateComboBox->getItemText (0), juce::String (c.offeredRates[0]) + " Hz");
        EXPECT_EQ (p.panel().bufferSizeComboBox->getItemText (0), juce::String (c.offeredSizes[0]) + " samples");
    }
}

TEST (DeviceSettingsPanel, CurrentValuesOutsideTheOfferShowTextWithoutSelection)
{
    DeviceDescription spec;
    // The device runs at 88200 Hz and 500 samples, neither of which the combos offer. The rate
    // must still be readable as text, while a selected ID of 0 is how a ComboBox reports that no
    // item is chosen.
    spec.defaultSampleRate = 88200.0;
    spec.sampleRates = { 88200.0, 96000.0 };
    spec.defaultBufferSize = 500;
    Panel p (spec);
    ASSERT_NE (p.panel().sampleRateComboBox, nullptr);
    EXPECT_EQ (p.panel().sampleRateComboBox->getText(), "88200 Hz");
    EXPECT_EQ (p.panel().sampleRateComboBox->getSelectedId(), 0);
    EXPECT_EQ (p.panel().bufferSizeComboBox->getSelectedId(), 0);
}

TEST (DeviceSettingsPanel, ChosenRateAndSizeReachTheDeviceAndPrepareTheEngineAgain)
{
    Panel p;
    PlayedProcessor engine (p.manager);
    // The starting size must differ from the 128 chosen next, or the test could not see a change.
    ASSERT_EQ (engine.processor.getBlockSize(), 256);

    p.panel().bufferSizeComboBox->setSelectedId (128, juce::sendNotificationSync);
    // Read without pumping messages: the choice has reopened the device and prepared the engine by
    // the time setSelectedId returns.
    EXPECT_EQ (p.device().getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (engine.processor.getBlockSize(), 128);

    p.settle(); // the combos are rebuilt from the change message
    p.panel().sampleRateComboBox->setSelectedId (96000, juce::sendNotificationSync);
    EXPECT_EQ (p.device().getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (engine.processor.getSampleRate(), 96000.0);
    // Changing the rate must carry the earlier size along, not fall back to the device's default
    // of 256.
    EXPECT_EQ (engine.processor.getBlockSize(), 128);

    p.settle();
    EXPECT_EQ (p.panel().bufferSizeComboBox->getSelectedId(), 128);
    EXPECT_EQ (p.panel().sampleRateComboBox->getSelectedId(), 96000);
}

TEST (DeviceSettingsPanel, ASetupThatDoesNotOpenShowsTheErrorAndKeepsTheWorkingOne)
{
    if (juce::Desktop::getInstance().isHeadless())
        GTEST_SKIP() << "the error box needs a display (run under xvfb-run)";
    // A plain TEST has no DisplayTest::SetUp, so it installs the handler itself before a window
    // opens.
    testutil::ignoreXErrors();
    DeviceDescription spec;
    spec.refusedSampleRate = 96000.0;
    Panel p (spec);
    PlayedProcessor engine (p.manager);
    // Moves away from the default size first. Finding 512 after the refusal then proves that the
    // working setup came back, and not merely the default one.
    p.panel().bufferSizeComboBox->setSelectedId (512, juce::sendNotificationSync);
    p.settle();
    const auto workingRate = p.device().getCurrentSampleRate();
    ASSERT_NE (workingRate, 96000.0);
    // The manager can return null here while nothing but default settings have been used; the
    // choice of 512 above gives it something to save.
    const auto savedBefore = p.manager.createStateXml();
    ASSERT_NE (savedBefore, nullptr);

    p.panel().sampleRateComboBox->setSelectedId (96000, juce::sendNotificationSync);

    // Error text, box and restored device are all checked before any message is pumped, so the
    // recovery must be finished within the choice itself.
    EXPECT_EQ (p.panel().lastErrorText, testutil::refusalText (96000.0));
    EXPECT_NE (p.panel().messageBox, nullptr);
    ASSERT_NE (p.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (p.device().getCurrentSampleRate(), workingRate);
    EXPECT_EQ (p.device().getCurrentBufferSizeSamples(), 512);
    EXPECT_TRUE (p.device().isPlaying());
    const auto savedAfter = p.manager.createStateXml();
    ASSERT_NE (savedAfter, nullptr);
    // The refused rate must not enter the saved state, from which a later start would try it
    // again. With false, the order of the attributes counts as well.
    EXPECT_TRUE (savedAfter->isEquivalentTo (savedBefore.get(), false)) << savedAfter->toString();
    EXPECT_EQ (engine.processor.getSampleRate(), workingRate);
    EXPECT_EQ (engine.processor.getBlockSize(), 512);

    p.settle();
    // After the change message the combo shows the rate in use again, not the refused 96000 the
    // user picked.
    EXPECT_EQ (p.panel().sampleRateComboBox->getSelectedId(), juce::roundToInt (workingRate));

    // The box goes with the panel that opened it.
    juce::Component::SafePointer<juce::AlertWindow> box (p.panel().messageBox);
    // Destroys the selector together with its panel; the SafePointer then tells whether the box
    // was deleted too.
    p.selector.reset();
    EXPECT_EQ (box, nullptr);
}

TEST (DeviceSettingsPanel, AChannelThatDoesNotOpenShowsTheErrorAndKeepsTheChannelsThatWork)
{
    if (juce::Desktop::getInstance().isHeadless())
        GTEST_SKIP() << "the error box needs a display (run under xvfb-run)";
    testutil::ignoreXErrors();
    DeviceDescription spec;
    spec.numOutputs = 4;
    // Channel indices count from 0 while the message counts from 1, so refusing index 2 reads
    // "Output 3".
    spec.refusedOutputChannel = 2;
    Panel p (spec);
    auto& outputs = *p.panel().outputChannelList;

    clickTick (outputs, 2);
    EXPECT_EQ (p.panel().lastErrorText, "Output 3 is in use");
    EXPECT_NE (p.panel().messageBox, nullptr);
    ASSERT_NE (p.manager.getCurrentAudioDevice(), nullptr);
    // The refused click would have led to channels 1 and 2; instead the pair 0 and 1 is open
    // again.
    EXPECT_EQ (p.device().getActiveOutputChannels(), juce::BigInteger (0b0011));
    EXPECT_TRUE (p.device().isPlaying());

    clickTick (outputs, 3);
    // The next click starts from the restored pair: 3 joins 0 and 1, then 0 is given up, leaving 1
    // and 3.
    EXPECT_EQ (p.device().getActiveOutputChannels(), juce::BigInteger (0b1010));
}

TEST (DeviceSettingsPanel, OutputChannelsThatAreOnStayOnWhenClicked)
{
    DeviceDescription spec;
    spec.numOutputs = 4;
    Panel p (spec);
    ASSERT_NE (p.panel().outputChannelList, nullptr);
    auto& outputs = *p.panel().outputChannelList;
    EXPECT_EQ (outputs.getNumRows(), 4);
    ASSERT_EQ (p.device().getActiveOutputChannels(), juce::BigInteger (0b0011));

    // Two is both the minimum and the maximum for outputs, so switching one off would leave too
    // few and the click is dropped, for single and double clicks alike.
    for (int row : { 0, 1 })
    {
        clickTick (outputs, row);
        outputs.listBoxItemDoubleClicked (row, clickAt (outputs, 50.0f));
        EXPECT_EQ (p.device().getActiveOutputChannels(), juce::BigInteger (0b0011)) << row;
    }

    // Switching a third one on gives up the lowest one below it: two stay on.
    clickTick (outputs, 3);
    // 0b0011 with bit 3 added is 0b1011, one too many; dropping bit 0 leaves 0b1010.
    EXPECT_EQ (p.device().getActiveOutputChannels(), juce::BigInteger (0b1010));
    // Below every channel that is on, it gives up the highest one.
    outputs.listBoxItemDoubleClicked (0, clickAt (outputs, 50.0f));
    // 0b1010 with bit 0 added is 0b1011 again, but now bit 3 goes and 0b0011 remains.
    EXPECT_EQ (p.device().getActiveOutputChannels(), juce::BigInteger (0b0011));

    // A click on the name, not the tick, changes nothing.
    outputs.listBoxItemClicked (2, clickAt (outputs, 200.0f));
    EXPECT_EQ (p.device().getActiveOutputChannels(), juce::BigInteger (0b0011));
}

TEST (DeviceSettingsPanel, InputsStayWithinWhatTheEngineAccepts)
{
    DeviceDescription spec;
    spec.numInputs = 4;
    Panel p (spec);
    PlayedProcessor engine (p.manager);
    ASSERT_NE (p.panel().inputChannelList, nullptr);
    auto& inputs = *p.panel().inputChannelList;

    // The order mixes new channels with repeats such as 0, 0 and 3, 3, which ask for a channel and
    // then at once for its opposite. The limits are checked after every click, since a brief
    // excess would already reach the engine.
    const int clicks[] = { 2, 3, 0, 0, 1, 3, 3, 2, 1, 0, 2, 3 };
    for (int row : clicks)
    {
        clickTick (inputs, row);
        const auto on = countOn (p.device().getActiveInputChannels());
        EXPECT_GE (on, 1) << row;
        EXPECT_LE (on, 2) << row;
        EXPECT_LE (engine.processor.getMainBusNumInputChannels(), 2) << row;
    }

    // The last input cannot be switched off.
    while (countOn (p.device().getActiveInputChannels()) > 1)
        clickTick (inputs, p.device().getActiveInputChannels().getHighestBit());
    // One channel is left at this point, so clicking it must leave the mask exactly as it was.
    const auto last = p.device().getActiveInputChannels();
    clickTick (inputs, last.getHighestBit());
    EXPECT_EQ (p.device().getActiveInputChannels(), last);
}

TEST (DeviceSettingsPanel, FlippingKeepsTheCountWithinItsLimits)
{
    struct Case
    {
        // start and expected are bit masks with bit 0 for the first channel; row is the bit that
        // is clicked.
        int start, row, min, max, expected;
    };
    // A set bit is cleared only while more than min are on: 0b0011 with row 1 becomes 0b0001 for
    // limits 1 and 2, but row 0 stays on for limits 2 and 2. A new bit that exceeds max pushes
    // others out. In the last case, bit 5 joins four set bits, and 0, 1 and 2 go one after another
    // until 3 and 5 remain.
    for (const auto& c : { Case { 0b0011, 0, 2, 2, 0b0011 }, Case { 0b0011, 3, 2, 2, 0b1010 },
                           Case { 0b1100, 0, 2, 2, 0b0101 }, Case { 0b0001, 0, 1, 2, 0b0001 },
                           Case { 0b0001, 2, 1, 2, 0b0101 }, Case { 0b0011, 1, 1, 2, 0b0001 },
                           Case { 0b1111, 5, 1, 2, 0b101000 } })
    {
        juce::BigInteger bits (c.start);
        // flipBit works on the mask alone, so the rule can be tested without a panel or a device.
        ChannelList::flipBit (bits, c.row, c.min, c.max);
        EXPECT_EQ (bits, juce::BigInteger (c.expected)) << c.start << " row " << c.row;
    }
}

TEST (DeviceSettingsPanel, ChannelListsExistOnlyForMoreChannelsThanTheMinimum)
{
    struct Case
    {
        int ins, outs;
        bool inputList, outputList;
    };
    // The minimum is one input and two outputs. Two inputs therefore leave a choice and get a
    // list, while two outputs leave none; four outputs do.
    for (const auto& c : { Case { 2, 2, true, false }, Case { 1, 4, false, true }, Case { 0, 2, false, false } })
    {
        DeviceDescription spec;
        spec.numInputs = c.ins;
        spec.numOutputs = c.outs;
        Panel p (spec);
        EXPECT_EQ (p.panel().inputChannelList != nullptr, c.inputList) << c.ins;
        EXPECT_EQ (p.panel().outputChannelList != nullptr, c.outputList) << c.outs;
    }
}

TEST (DeviceSettingsPanel, OneDeviceForBothDirectionsSitsInTheDeviceRow)
{
    DeviceDescription spec;
    spec.separateInputsAndOutputs = false;
    spec.deviceNames = { "Duplex A", "Duplex B" };
    Panel p (spec);
    auto& panel = p.panel();
    EXPECT_EQ (panel.inputDeviceComboBox, nullptr);
    ASSERT_NE (panel.outputDeviceComboBox, nullptr);
    EXPECT_TRUE (panel.audioDeviceLabel.isVisible());
    // With one device for both directions the combo moves up to the first row, beside the device
    // label, instead of the output row.
    EXPECT_EQ (panel.outputDeviceComboBox->getY(), 0);
    EXPECT_EQ (panel.outputDeviceComboBox->getText(), "Duplex A");

    // Device items are numbered from 1, so ID 2 is the second name. One choice has to set both
    // names in the setup, as there is no input combo to set the other.
    panel.outputDeviceComboBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (p.device().getName(), "Duplex B");
    const auto setup = p.manager.getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Duplex B");
    EXPECT_EQ (setup.outputDeviceName, "Duplex B");
}

TEST (DeviceSettingsPanel, SeparateDevicesHaveTheirOwnCombosAndNoDeviceLabel)
{
    DeviceDescription spec;
    spec.deviceNames = { "Left", "Right" };
    Panel p (spec);
    auto& panel = p.panel();
    ASSERT_NE (panel.inputDeviceComboBox, nullptr);
    ASSERT_NE (panel.outputDeviceComboBox, nullptr);
    EXPECT_FALSE (panel.audioDeviceLabel.isVisible());
    EXPECT_EQ (panel.outputDeviceComboBox->getY(), panel.audioOutputLabel.getY());
    // The extra item for no device has ID -1, because a ComboBox reserves 0 for "nothing
    // selected".
    EXPECT_EQ (itemIds (*panel.outputDeviceComboBox), (std::vector<int> { 1, 2, -1 }));
    EXPECT_EQ (panel.outputDeviceComboBox->getItemText (2), "<< NONE >>");
}

TEST (DeviceSettingsPanel, WithoutADeviceOnlyTheDeviceCombosRemain)
{
    Panel p;
    // Both directions must be set to none: with separate devices, either one could keep a device
    // open.
    p.panel().outputDeviceComboBox->setSelectedId (-1, juce::sendNotificationSync);
    p.panel().inputDeviceComboBox->setSelectedId (-1, juce::sendNotificationSync);
    p.settle();
    auto& panel = p.panel();
    EXPECT_EQ (p.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel.sampleRateComboBox, nullptr);
    EXPECT_EQ (panel.bufferSizeComboBox, nullptr);
    EXPECT_EQ (panel.inputChannelList, nullptr);
    EXPECT_EQ (panel.outputChannelList, nullptr);
    EXPECT_EQ (panel.controlPanelButton, nullptr);
    EXPECT_EQ (panel.outputDeviceComboBox->getText(), "<< NONE >>");
    EXPECT_EQ (panel.inputDeviceComboBox->getText(), "<< NONE >>");

    // The device combos must keep working without a device, as they are the way back to one; the
    // rate combo returns once the device is open.
    panel.outputDeviceComboBox->setSelectedId (1, juce::sendNotificationSync);
    p.settle();
    EXPECT_NE (p.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_NE (p.panel().sampleRateComboBox, nullptr);
}

TEST (DeviceSettingsPanel, DeviceButtonsOnlyForDevicesWithAControlPanel)
{
    {
        // The inner scope destroys this panel and its manager before the second device is set up.
        Panel p;
        EXPECT_EQ (p.panel().controlPanelButton, nullptr);
        EXPECT_EQ (p.panel().resetDeviceButton, nullptr);
    }
    DeviceDescription spec;
    spec.controlPanel = true;
    Panel p (spec);
    auto& panel = p.panel();
    ASSERT_NE (panel.controlPanelButton, nullptr);
    ASSERT_NE (panel.resetDeviceButton, nullptr);
    EXPECT_EQ (panel.controlPanelButton->getButtonText(), "CONTROL PANEL");
    EXPECT_EQ (panel.resetDeviceButton->getButtonText(), "RESET DEVICE");
    EXPECT_EQ (panel.resetDeviceButton->getComponentID(), "stxt");
    EXPECT_EQ (panel.resetDeviceButton->findColour (juce::TextButton::textColourOnId), juce::Colour (0xffdfdfdf));

    // openCount is shared by all described devices, earlier tests included, so only its growth
    // since this point says anything.
    const auto opened = testutil::DescribedDevice::openCount;
    panel.resetDeviceButton->triggerClick();
    // triggerClick posts the click as a message, so the reset runs only once the message loop
    // turns.
    testutil::pumpUntil ([&] { return testutil::DescribedDevice::openCount > opened; });
    EXPECT_GT (testutil::DescribedDevice::openCount, opened);
    ASSERT_NE (p.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (p.device().isPlaying());
}

TEST (DeviceSettingsPanel, HeadphoneComboSelectsTheModelInTheEngine)
{
    KwHeadphoneCorrection correction;
    // Selected before the panel exists, so the combo has to take its first text from the engine.
    correction.selectModelByName ("DT990 PRO");
    Panel p ({}, &correction);
    auto& combo = *p.panel().headphoneComboBox;

    // Counts the models inside the sub-menus too, whereas the root menu below has just the flat
    // item and nine brands.
    EXPECT_EQ (combo.getNumItems(), (int) correction.profiles.size());
    EXPECT_EQ (combo.getItemText (0), "FLAT");
    EXPECT_EQ (combo.getText(), "DT990 PRO");
    // Brands are sub-menus of the root menu, in table order, after the flat item.
    EXPECT_EQ (combo.getRootMenu()->getNumItems(), 1 + 9);

    // These indices are spread over the table, so that models from different places are reached.
    // The item ID is the index plus one, since ID 0 cannot belong to an item.
    for (int index : { 1, 4, 17, 32 })
    {
        const auto& model = correction.profiles[(size_t) index].model;
        combo.setSelectedId (index + 1, juce::sendNotificationSync);
        EXPECT_EQ (combo.getText(), model);
        EXPECT_EQ (correction.getSelectedIndex(), index) << model;
        EXPECT_EQ (correction.getCurrentModelName(), model);
        EXPECT_TRUE (correction.isEnabled());
    }

    // ID 1 is index 0, the flat entry: choosing it also switches the correction off, while each
    // model above switched it on.
    combo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (correction.getSelectedIndex(), 0);
    EXPECT_FALSE (correction.isEnabled());
    EXPECT_EQ (correction.getCurrentModelName(), "FLAT");
}

TEST (DeviceSettingsPanel, ListsFitTheirAreasWithRowsOfAtLeast24)
{
    DeviceDescription spec;
    // Four channels each way exceed both minimums, so both lists exist.
    spec.numInputs = 4;
    spec.numOutputs = 4;
    // The second size is too low for comfortable rows; the lists must then stay inside their areas
    // while the rows keep their height of 24.
    for (const auto& size : { juce::Point<int> (1000, 600), juce::Point<int> (500, 180) })
    {
        Panel p (spec);
        p.selector->setSize (size.x, size.y);
        auto& panel = p.panel();
        for (auto* list : { panel.inputChannelList.get(), panel.outputChannelList.get() })
        {
            ASSERT_NE (list, nullptr);
            EXPECT_GE (list->getRowHeight(), 24);
            // The areas are stored as floating-point rectangles and rounded here, as component
            // bounds are whole pixels.
            const auto area = list == panel.inputChannelList.get() ? panel.inputArea : panel.outputArea;
            EXPECT_TRUE (area.toNearestInt().contains (list->getBounds())) << size.toString();
        }
        EXPECT_EQ (panel.getBounds(), p.selector->getLocalBounds());
    }
}
} // namespace
