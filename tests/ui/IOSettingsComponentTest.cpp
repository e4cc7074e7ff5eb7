/*
 * Tests the audio settings overlay at three levels: alone with plain components as content, its
 * look-and-feel by geometry and pixels, and inside an editor with and without a standalone
 * application around it. The overlay owns the content it is given; closing detaches that content
 * but keeps it, and the next opening replaces it. SafePointers, which turn null when their
 * component is deleted, make this ownership visible to the tests.
 */
#include "UiTestSupport.h"

#include "host/DescribedAudioDevice.h"
#include "host/KwAudioDeviceSelectorComponent.h"
#include "host/StandalonePluginHolder.h"
#include "ui/IOSettingsComponent.h"
#include "ui/KwAudioSettingsLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using uitest::EditorFixture;

// Makes the framework report a standalone application while it lives, as the program's own main() does.
struct ScopedStandalone
{
    // The framework decides whether it runs standalone by whether this function pointer is set.
    // The old value is kept so that the destructor can restore it for later tests in the same
    // process.
    ScopedStandalone() : previous (juce::JUCEApplicationBase::createInstance)
    {
        // Only its being non-null counts here; the function itself creates no application and
        // returns null.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }
    ~ScopedStandalone() { juce::JUCEApplicationBase::createInstance = previous; }
    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

juce::KeyPress escapeWith (juce::ModifierKeys mods)
{
    return juce::KeyPress (juce::KeyPress::escapeKey, mods, 0);
}

struct Overlay : public ::testing::Test
{
    // The size is set before each test because the expected bounds are worked out from 910 by 700.
    Overlay() { overlay.setSize (910, 700); }
    KwPluginAudioProcessor processor;
    IOSettingsComponent overlay { processor };
};

TEST_F (Overlay, LaysOutTitleButtonAndContentAreaBeforeAnyContent)
{
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getContent(), nullptr);
    // The title strip is 98 high. The close button is half of that, 49, and its offset is (98 -
    // 49) / 2 = 24.5, cut to 24; the content gets the remaining 602.
    const int th = (int) (0.14f * 700.0f); // 98
    EXPECT_EQ (overlay.getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 910, th));
    EXPECT_EQ (overlay.getTitleLabel().getText(), "AUDIO SETTINGS");
    EXPECT_EQ (overlay.getCloseButton().getBounds(), juce::Rectangle<int> (24, 24, 49, 49));
    EXPECT_EQ (overlay.getCloseButton().getComponentID(), "icn");
    EXPECT_EQ (overlay.getCloseButton().getButtonText(), IconGlyph::delete_);
    EXPECT_EQ (overlay.getContentArea(), juce::Rectangle<float> (0.0f, (float) th, 910.0f, 700.0f - (float) th));
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());

    auto content = std::make_unique<juce::Component>();
    // Taken before the move, because the unique_ptr is empty once the overlay owns the component.
    auto* raw = content.get();
    overlay.showContent (std::move (content));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (raw->getParentComponent(), &overlay);
    EXPECT_TRUE (raw->isVisible());
    EXPECT_EQ (raw->getBounds(), juce::Rectangle<int> (0, th, 910, 700 - th));
}

TEST_F (Overlay, OpeningAgainReplacesTheContentAndClosingOnlyTakesItOff)
{
    auto first = std::make_unique<juce::Component>();
    juce::Component::SafePointer<juce::Component> firstOne (first.get());
    overlay.showContent (std::move (first));

    overlay.getCloseButton().triggerClick();
    // triggerClick posts the click as a message, so the overlay closes only while messages are
    // pumped.
    testutil::pumpMessages (20);
    EXPECT_FALSE (overlay.isVisible());
    ASSERT_NE (firstOne, nullptr); // still owned, no longer shown
    EXPECT_EQ (firstOne->getParentComponent(), nullptr);
    EXPECT_EQ (overlay.getContent(), firstOne.getComponent());

    overlay.showContent (std::make_unique<juce::Component>());
    // The first content is deleted when the second arrives, not when the overlay was closed.
    EXPECT_EQ (firstOne, nullptr);
    // Title, close button and the new content; a fourth child would mean that the old content was
    // left attached.
    EXPECT_EQ (overlay.getNumChildComponents(), 3);
    EXPECT_TRUE (overlay.isVisible());
}

TEST_F (Overlay, EscapeWithoutModifiersClosesOnlyWhileShown)
{
    overlay.showContent (std::make_unique<juce::Component>());
    using M = juce::ModifierKeys;
    for (auto mods : { M::shiftModifier, M::ctrlModifier, M::altModifier })
    {
        // A false result leaves the key unhandled, so the combination stays available to other
        // components.
        EXPECT_FALSE (overlay.keyPressed (escapeWith (M (mods))));
        EXPECT_TRUE (overlay.isVisible());
    }
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (overlay.keyPressed (escapeWith ({})));
    EXPECT_FALSE (overlay.isVisible());
    // Once hidden, the overlay must refuse even a plain Escape, or it would swallow the key while
    // nothing is shown.
    EXPECT_FALSE (overlay.keyPressed (escapeWith ({})));
}

TEST (AudioSettingsLookAndFeel, PillCombosWithTextLeftOfTheChevron)
{
    EXPECT_EQ (DevicePanelColours::light, UiPalette::light);
    EXPECT_EQ (DevicePanelColours::dark, UiPalette::dark);

    KwAudioSettingsLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (200, 40);
    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    // The text ends at 20 + 135 = 155, which leaves the rest of the 200 pixels for the chevron,
    // whose tip is sampled at x 165 below. The font is half the box's height.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (20, 0, 135, 40));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 20.0f);
    label.setSize (135, 40);
    EXPECT_EQ (lookAndFeel.getOptionsForComboBoxPopupMenu (box, label).getStandardItemHeight(), 26);

    // The pill is translucent dark, the chevron in the text colour right of the text.
    box.setColour (juce::ComboBox::textColourId, UiPalette::light);
    // Cleared to transparent, so any alpha read back comes from drawComboBox alone.
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        // The inner scope ends the Graphics object before the image's pixels are read.
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 200, 40, false, 0, 0, 0, 0, box);
    }
    // 0xb2 is 178 of 255, about 70 percent opaque.
    EXPECT_EQ (image.getPixelAt (100, 20).getAlpha(), 0xb2);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0); // outside the rounded end
    EXPECT_GT (image.getPixelAt (165, 24).getBrightness(), 0.5f); // on the chevron's tip
}

struct EditorAudioSettings : public EditorFixture
{
};

TEST_F (EditorAudioSettings, OutsideTheStandaloneApplicationNothingOpens)
{
    // The first half runs without the standalone marker, which is created further down; the two
    // halves depend on that order.
    openEditor();
    auto& overlay = editor->getAudioSettingsOverlay();
    EXPECT_EQ (overlay.getParentComponent(), editor.get());
    // Above every panel; only the framework's invisible corner resizer, kept always on top, lies higher.
    for (int i = editor->getIndexOfChildComponent (&overlay) + 1; i < editor->getNumChildComponents(); ++i)
        EXPECT_TRUE (editor->getChildComponent (i)->isAlwaysOnTop()) << i;
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());

    editor->showAudioSettings();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getContent(), nullptr);

    // Standalone but without a holder (nothing made one): still nothing, and nothing dereferenced.
    ScopedStandalone standalone;
    ASSERT_EQ (juce::StandalonePluginHolder::getInstance(), nullptr);
    editor->showAudioSettings();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getContent(), nullptr);
}

TEST (EditorAudioSettingsStandalone, EachOpeningBuildsAFreshSelectorOnTheHoldersDevices)
{
    uitest::ScopedDisplay display;
    ScopedStandalone standalone;
    // Declared before the holder, which is given a pointer to it, so the settings outlive the
    // holder.
    juce::PropertySet settings;
    juce::StandalonePluginHolder holder (&settings, false);
    // The cast to a reference throws if the holder made some other processor, which stops the test
    // before anything uses it.
    auto& processor = dynamic_cast<KwPluginAudioProcessor&> (*holder.processor);
    {
        // The inner block destroys the editor while the holder, which has its processor and
        // devices, is still alive.
        KwPluginAudioProcessorEditor editor (processor);
        auto& overlay = editor.getAudioSettingsOverlay();

        editor.showAudioSettings();
        auto* first = dynamic_cast<KwAudioDeviceSelectorComponent*> (overlay.getContent());
        ASSERT_NE (first, nullptr);
        EXPECT_TRUE (overlay.isVisible());
        // Addresses are compared: the selector has to work on the holder's own device manager, not
        // on another one with equal settings.
        EXPECT_EQ (&first->deviceManager, &holder.deviceManager);
        EXPECT_EQ (first->headphoneCorrection, &processor.headphoneCorrection);
        EXPECT_NE (dynamic_cast<KwAudioSettingsLookAndFeel*> (&first->getLookAndFeel()), nullptr);
        EXPECT_EQ (first->getBounds(), overlay.getContentArea().toNearestInt());
        // Follows the first selector through closing, which must keep it, and through the second
        // opening, which must delete it.
        juce::Component::SafePointer<juce::Component> firstOne (first);

        EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_NE (firstOne, nullptr);

        editor.showAudioSettings();
        EXPECT_EQ (firstOne, nullptr);
        auto* second = dynamic_cast<KwAudioDeviceSelectorComponent*> (overlay.getContent());
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (second->getParentComponent(), &overlay);
        EXPECT_TRUE (overlay.isVisible());
    }
    // A standalone editor asks for the native title bar on short timers; they run out before the test ends.
    testutil::pumpMessages (60);
}
} // namespace
