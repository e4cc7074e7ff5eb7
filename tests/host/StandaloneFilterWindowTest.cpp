#include "host/StandaloneFilterWindow.h"

#include "engine/KwPluginAudioProcessor.h"
#include "host/DisplayTest.h"
#include "host/FakeAudioDevice.h"
#include "host/StandaloneSettingsFile.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using juce::StandaloneFilterWindow;
using juce::StandalonePluginHolder;
using Keys = juce::StandaloneSettingsFile;
using Bar = StandaloneFilterWindow::MainContentComponent::NotificationArea;

class WindowTest : public testutil::DisplayTest
{
protected:
    std::unique_ptr<StandaloneFilterWindow> makeWindow()
    {
        // The false leaves ownership of the settings with the fixture; the holder itself moves
        // into the window and can then be reached through pluginHolder.
        auto window = std::make_unique<StandaloneFilterWindow> (
            "VESKA", juce::Colours::darkgrey, std::make_unique<StandalonePluginHolder> (&settings, false));
        window->setVisible (true);
        return window;
    }

    // A playing device, so that only the input mute decides about the bar.
    static void givePlayingDevice (StandaloneFilterWindow& window)
    {
        ASSERT_NE (testutil::openFakeDevice (window.pluginHolder->deviceManager, 256), nullptr);
        ASSERT_TRUE (testutil::pumpUntil (
            [&] { return window.pluginHolder->getAudioDeviceStatusText().toString().isEmpty(); }));
    }

    static juce::AudioProcessorEditor& editorOf (StandaloneFilterWindow& window)
    {
        return *window.getMainContent()->getEditor();
    }

    static juce::Rectangle<int> primaryArea()
    {
        // userArea leaves out space taken by panels or task bars, so the expected positions are
        // relative to what a window can really use.
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    juce::PropertySet settings;
};

TEST_F (WindowTest, FirstStartShowsTheBarUntilTheInputIsUnmuted)
{
    auto window = makeWindow();
    ASSERT_NO_FATAL_FAILURE (givePlayingDevice (*window));
    auto& content = *window->getMainContent();
    auto& bar = content.getNotificationArea();
    const int editorHeight = editorOf (*window).getHeight();

    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, content.getWidth(), Bar::height));
    EXPECT_EQ (content.getHeight(), editorHeight + Bar::height);
    EXPECT_EQ (editorOf (*window).getY(), Bar::height);

    // Resizing the editor keeps room for the bar above it (the editor may bring the size to its own aspect).
    editorOf (*window).setSize (editorOf (*window).getWidth() + 52, editorHeight + 40);
    const int resizedHeight = editorOf (*window).getHeight();
    EXPECT_NE (resizedHeight, editorHeight);
    EXPECT_EQ (content.getHeight(), resizedHeight + Bar::height);

    bar.unmuteButton.triggerClick();
    ASSERT_TRUE (testutil::pumpUntil ([&] { return ! window->pluginHolder->muteInput.load(); }));
    EXPECT_FALSE (bar.isVisible());
    EXPECT_EQ (content.getHeight(), resizedHeight);
    EXPECT_EQ (editorOf (*window).getY(), 0);

    window = nullptr;
    EXPECT_FALSE (settings.getBoolValue (Keys::shouldMuteInput, true)) << "the next start stays unmuted";
}

TEST_F (WindowTest, DeviceTroubleIsToldInTheBarBesideTheUnmuteButton)
{
    settings.setValue (Keys::shouldMuteInput, false);
    auto window = makeWindow();
    ASSERT_NO_FATAL_FAILURE (givePlayingDevice (*window));
    auto& content = *window->getMainContent();
    auto& bar = content.getNotificationArea();
    const int editorHeight = editorOf (*window).getHeight();
    ASSERT_FALSE (bar.isVisible());

    // The device stops by itself.
    window->pluginHolder->deviceManager.getCurrentAudioDevice()->close();
    ASSERT_TRUE (testutil::pumpUntil ([&] { return bar.isVisible(); }));
    EXPECT_EQ (bar.notification.getText(), juce::AudioDeviceWatch::lostText);
    EXPECT_FALSE (bar.unmuteButton.isVisible()) << "the input is live";
    EXPECT_EQ (content.getHeight(), editorHeight + Bar::height);
    EXPECT_EQ (editorOf (*window).getY(), Bar::height);

    // Muted as well: the device text stays, the button comes.
    window->pluginHolder->getMuteInputValue() = true;
    ASSERT_TRUE (testutil::pumpUntil ([&] { return bar.unmuteButton.isVisible(); }));
    EXPECT_EQ (bar.notification.getText(), juce::AudioDeviceWatch::lostText);

    // The device is back: the bar tells the mute again, and goes with it.
    auto& manager = window->pluginHolder->deviceManager;
    const auto setup = manager.getAudioDeviceSetup();
    manager.closeAudioDevice();
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (testutil::pumpUntil ([&] { return bar.notification.getText() == Bar::mutedText; }));
    EXPECT_TRUE (bar.isVisible());
    bar.unmuteButton.triggerClick();
    ASSERT_TRUE (testutil::pumpUntil ([&] { return ! bar.isVisible(); }));
    EXPECT_EQ (content.getHeight(), editorHeight);
}

TEST (NotificationArea, LayoutAndColours)
{
    // A null argument is enough, since the bar is only laid out, painted and read here and its
    // button is never clicked.
    Bar bar (nullptr);
    for (const int width : { 910, 100 })
    {
        bar.setSize (width, Bar::height);
        // The button is 120 wide unless the bar is too narrow, with a margin of 3 on each side. At
        // width 910 it starts at 3 + 910 - 6 - 120 = 787; at width 100 it shrinks to 94 and starts
        // at 3.
        const int buttonWidth = juce::jmin (120, width - 6);
        EXPECT_EQ (bar.unmuteButton.getBounds(), juce::Rectangle<int> (3 + width - 6 - buttonWidth, 3, buttonWidth, 26));
        EXPECT_EQ (bar.notification.getBounds(), bar.getLocalBounds());
    }
    EXPECT_FLOAT_EQ (bar.notification.getFont().getHeight(), 25.6f);
    EXPECT_EQ (bar.notification.getText(), "AUDIO INPUT IS MUTED TO AVOID FEEDBACK LOOP !!");
    EXPECT_EQ (bar.unmuteButton.getButtonText(), "UNMUTE INPUT");
    EXPECT_EQ (bar.unmuteButton.getComponentID(), "stxt");
    EXPECT_EQ (bar.unmuteButton.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffdfdfdfu);
    EXPECT_EQ (bar.unmuteButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffebebebu);
    EXPECT_FALSE (bar.unmuteButton.getWantsKeyboardFocus());

    bar.setSize (400, Bar::height);
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xffac5d49u) << "the bar's fill, where no text is";
}

TEST_F (WindowTest, SavedPositionIsClampedOrCentred)
{
    const auto area = primaryArea();
    struct Case
    {
        int x, y;
        bool centred;
    };
    // One negative coordinate is enough to centre the window on both axes, even when the other is
    // usable. Coordinates that are too large are pulled back to the display's edge instead.
    for (const auto& c : { Case { -100, 50, true }, Case { 60, -100, true }, Case { area.getX() + 20, area.getY() + 30, false },
                           Case { 100000, 100000, false } })
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        settings.setValue (Keys::windowX, c.x);
        settings.setValue (Keys::windowY, c.y);
        auto window = makeWindow();
        const auto bounds = window->getBounds();
        if (c.centred)
        {
            // Each width is halved on its own to round as the window does: an area of 1280 and a
            // window of 801 give 640 - 400 = 240, where halving the difference would give 239.
            EXPECT_EQ (bounds.getX(), area.getX() + area.getWidth() / 2 - bounds.getWidth() / 2);
            EXPECT_EQ (bounds.getY(), area.getY() + area.getHeight() / 2 - bounds.getHeight() / 2);
        }
        else
        {
            const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds)->userArea;
            // With a display from 0 to 1280 and a window 910 wide, 100000 becomes 370. The jmax
            // keeps the upper limit from falling below the lower one when the window is wider than
            // the display, which then starts at the left edge.
            EXPECT_EQ (bounds.getX(), juce::jlimit (display.getX(), juce::jmax (display.getX(), display.getRight() - bounds.getWidth()), c.x));
            EXPECT_EQ (bounds.getY(), juce::jlimit (display.getY(), juce::jmax (display.getY(), display.getBottom() - bounds.getHeight()), c.y));
        }
        // Taken before the window is destroyed. For the far-off case this is the clamped position,
        // so that is what must be saved and not the 100000 set above.
        const auto position = window->getPosition();
        window = nullptr;
        EXPECT_EQ (settings.getIntValue (Keys::windowX), position.x) << "written back at close";
        EXPECT_EQ (settings.getIntValue (Keys::windowY), position.y);
    }
}

TEST_F (WindowTest, OptionsButtonSitsInTheTitleBar)
{
    auto window = makeWindow();
    ASSERT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->optionsButton.getBounds(), juce::Rectangle<int> (8, 6, 60, window->getTitleBarHeight() - 8));
    EXPECT_EQ (window->optionsButton.getButtonText(), "Options");

    window->setUsingNativeTitleBar (true);
    EXPECT_EQ (window->optionsButton.getHeight(), 0) << "hidden under a native title bar";
}

TEST_F (WindowTest, ResetGivesTheConstructedStateAndKeepsThePosition)
{
    auto window = makeWindow();
    auto* first = dynamic_cast<KwPluginAudioProcessor*> (window->getAudioProcessor());
    auto* parameter = first->apvts.getParameter ("outputGaindB");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-9.0f));
    first->apvts.getParameter ("isAmpOn")->setValueNotifyingHost (0.0f);
    window->pluginHolder->savePluginState();
    ASSERT_TRUE (settings.containsKey (Keys::filterState));
    const auto position = window->getPosition();

    window->resetToDefaultState();

    auto* fresh = dynamic_cast<KwPluginAudioProcessor*> (window->getAudioProcessor());
    ASSERT_NE (fresh, nullptr);
    EXPECT_FLOAT_EQ (fresh->apvts.getRawParameterValue ("outputGaindB")->load(), 0.0f);
    EXPECT_EQ (fresh->apvts.getRawParameterValue ("isAmpOn")->load(), 1.0f) << "the default preset again";
    EXPECT_FALSE (settings.containsKey (Keys::filterState));
    EXPECT_EQ (window->getPosition(), position);
    ASSERT_NE (window->getMainContent(), nullptr);
    EXPECT_EQ (fresh->getActiveEditor(), window->getMainContent()->getEditor());
    EXPECT_TRUE (window->getMainContent()->getNotificationArea().isVisible()) << "still muted";

    // And the next start begins from the constructed state too.
    window = nullptr;
    StandalonePluginHolder next (&settings, false);
    auto& nextProcessor = dynamic_cast<KwPluginAudioProcessor&> (*next.processor);
    EXPECT_FLOAT_EQ (nextProcessor.apvts.getRawParameterValue ("outputGaindB")->load(), 0.0f);
    EXPECT_EQ (nextProcessor.apvts.getRawParameterValue ("isAmpOn")->load(), 1.0f);
}
} // namespace
