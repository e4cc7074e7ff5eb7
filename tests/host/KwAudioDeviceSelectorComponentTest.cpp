/*
 * Checks that the selector's driver name or choice, its settings panel and its MIDI list stay in
 * step with the AudioDeviceManager. Each test opens a DescribedDeviceManager, builds a selector on
 * it with makeSelector, then acts on the selector's controls or on the manager itself. The
 * manager's change messages arrive asynchronously, so tests pump the message loop before they look
 * at what those messages update. The manager is declared before the selector, so the selector that
 * refers to it is destroyed first.
 */
#include "engine/dsp/KwHeadphoneCorrection.h"
#include "host/KwAudioDeviceSelectorComponent.h"
#include "host/DescribedAudioDevice.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using testutil::DescribedDeviceManager;
using testutil::DeviceDescription;

// The device name derives from the driver name, so "LATE" yields "LATE Interface" and a combo's
// text shows which driver filled it.
DeviceDescription typeNamed (const juce::String& name, bool separate = true)
{
    DeviceDescription spec;
    spec.typeName = name;
    spec.separateInputsAndOutputs = separate;
    spec.deviceNames = { name + " Interface" };
    return spec;
}

std::unique_ptr<KwAudioDeviceSelectorComponent> makeSelector (juce::AudioDeviceManager& manager,
                                                              KwHeadphoneCorrection* correction = nullptr)
{
    auto selector = std::make_unique<KwAudioDeviceSelectorComponent> (manager, correction,
                                                                       std::make_unique<juce::LookAndFeel_V4>());
    // Setting a size triggers the layout, without which the bounds checked by the tests would be
    // empty.
    selector->setSize (1000, 600);
    return selector;
}

TEST (DeviceSelector, OneDriverShowsItsOwnNameInPlaceOfTheChoice)
{
    DescribedDeviceManager manager (typeNamed ("PIPEWIRE"));
    manager.openDefault();
    auto selector = makeSelector (manager);
    EXPECT_EQ (selector->deviceTypeComboBox, nullptr);
    EXPECT_TRUE (selector->coreAudioLabel.isVisible());
    EXPECT_EQ (selector->coreAudioLabel.getText(), "PIPEWIRE");
    ASSERT_NE (selector->settingsPanel, nullptr);
    EXPECT_EQ (selector->settingsPanel->type.getTypeName(), "PIPEWIRE");
    EXPECT_EQ (selector->settingsPanelType, "PIPEWIRE");
}

TEST (DeviceSelector, ChoosingADriverRebuildsThePanelForIt)
{
    KwHeadphoneCorrection correction;
    DescribedDeviceManager manager ({ typeNamed ("FIRST"), typeNamed ("DUPLEX", false) });
    manager.openDefault();
    auto selector = makeSelector (manager, &correction);
    ASSERT_NE (selector->deviceTypeComboBox, nullptr);
    auto& types = *selector->deviceTypeComboBox;
    EXPECT_EQ (types.getNumItems(), 2);
    EXPECT_EQ (types.getItemText (1), "DUPLEX");
    EXPECT_EQ (types.getText(), "FIRST");
    EXPECT_FALSE (selector->coreAudioLabel.isVisible());
    // The choice and the plain label share one place in the layout, which is why exactly one of
    // them may be visible.
    EXPECT_EQ (types.getBounds(), selector->coreAudioLabel.getBounds());

    // Chosen before the driver changes, so the new panel can show HD650 only by reading it from
    // the correction object.
    correction.selectModelByName ("HD650");
    // A SafePointer turns null when its component is deleted, so the check below proves that the
    // old panel was destroyed and not reused.
    juce::Component::SafePointer<KwAudioDeviceSettingsPanel> first (selector->settingsPanel.get());
    types.setSelectedId (2, juce::sendNotificationSync);
    testutil::pumpMessages (30);

    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "DUPLEX");
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (selector->settingsPanel, nullptr);
    auto& panel = *selector->settingsPanel;
    EXPECT_EQ (panel.type.getTypeName(), "DUPLEX");
    EXPECT_EQ (panel.headphoneComboBox->getText(), "HD650");
    EXPECT_EQ (panel.inputDeviceComboBox, nullptr);
    // Child index 0 is the back of the drawing order: a rebuilt panel that fills the whole
    // selector must not cover the driver choice.
    EXPECT_EQ (selector->getIndexOfChildComponent (&panel), 0);
    EXPECT_EQ (panel.getBounds(), selector->getLocalBounds());

    // Choosing the driver that is already current keeps a panel for it.
    types.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_NE (selector->settingsPanel, nullptr);
    EXPECT_EQ (selector->settingsPanel->type.getTypeName(), "DUPLEX");
}

TEST (DeviceSelector, PanelFollowsTheDriverByNameWhenTheListGrows)
{
    DescribedDeviceManager manager ({ typeNamed ("FIRST"), typeNamed ("SECOND") });
    manager.openDefault();
    auto selector = makeSelector (manager);

    // A driver that joins after the selector was built is not in its choice, yet its panel is the one shown.
    manager.addAudioDeviceType (std::make_unique<testutil::DescribedDeviceType> (typeNamed ("LATE")));
    manager.setCurrentAudioDeviceType ("LATE", true);
    testutil::pumpMessages (30);

    ASSERT_NE (selector->settingsPanel, nullptr);
    EXPECT_EQ (selector->settingsPanel->type.getTypeName(), "LATE");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (selector->settingsPanel->outputDeviceComboBox->getText(), "LATE Interface");
}

TEST (DeviceSelector, MidiListSaysWhenEmptyAndRefreshesOnChangeMessages)
{
    DescribedDeviceManager manager;
    manager.openDefault();
    auto selector = makeSelector (manager);
    auto& midi = *selector->midiInputList;
    EXPECT_EQ (midi.getNumRows(), juce::MidiInput::getAvailableDevices().size());
    EXPECT_EQ (midi.noItemsMessage, "(No MIDI inputs available)");

    juce::Array<juce::MidiDeviceInfo> inputs;
    inputs.add ({ "Pedalboard", "seq-20-0" });
    inputs.add ({ "Keys", "seq-24-0" });
    // The lambda captures the array by reference, so removing an entry later changes what the list
    // reads at its next refresh.
    midi.availableInputs = [&] { return inputs; };
    manager.sendChangeMessage();
    testutil::pumpMessages (30);
    EXPECT_EQ (midi.getNumRows(), 2);

    inputs.remove (0);
    manager.sendChangeMessage();
    testutil::pumpMessages (30);
    EXPECT_EQ (midi.getNumRows(), 1);
    EXPECT_EQ (midi.items[0].name, "Keys");
}

TEST (DeviceSelector, ShortSelectorsKeepListRowsAtLeast24High)
{
    DescribedDeviceManager manager;
    manager.openDefault();
    auto selector = makeSelector (manager);
    // The heights shrink until the list has hardly any room; the row height must then stop at 24,
    // and the list's own height must not turn negative.
    for (int height : { 600, 200, 60 })
    {
        selector->setSize (800, height);
        EXPECT_GE (selector->midiInputList->getRowHeight(), 24) << height;
        EXPECT_GE (selector->midiInputList->getHeight(), 0);
    }
    selector->setSize (1000, 600);
    // At a height of 600 the MIDI part starts halfway down, at y = 300, and the list keeps a
    // margin of 5 inside its area.
    EXPECT_EQ (selector->midiInputLabel.getY(), 300);
    EXPECT_EQ (selector->midiInputList->getBounds(),
               selector->midiArea.toNearestInt().reduced (5));
}
} // namespace
