#include "UiTestSupport.h"
#include "ui/BottomBarComponent.h"
#include "ui/UiConstants.h"

#include <cstdlib>
#include <limits>

namespace
{
using juce::Rectangle;

struct BottomBar : public uitest::EditorFixture
{
    BottomBarComponent bar { processor };

    BottomBar() { bar.setBounds (0, 0, 910, 122); } // its size in the editor at 910 x 700
};

TEST_F (BottomBar, LayoutAtTheDefaultEditorSize)
{
    // Left and right groups mirror each other in the 910 pixels: 910 - 10 - 210 = 690. The meters
    // of a pair are 7 high with one pixel between them (34 + 7 + 1 = 42).
    EXPECT_EQ (bar.getMeter (0).getBounds(), Rectangle<int> (10, 34, 210, 7));
    EXPECT_EQ (bar.getMeter (1).getBounds(), Rectangle<int> (10, 42, 210, 7));
    EXPECT_EQ (bar.getMeter (2).getBounds(), Rectangle<int> (690, 34, 210, 7));
    EXPECT_EQ (bar.getMeter (3).getBounds(), Rectangle<int> (690, 42, 210, 7));
    EXPECT_EQ (bar.getGateToggle().getBounds(), Rectangle<int> (10, 65, 41, 41));
    EXPECT_EQ (bar.getLowCutToggle().getBounds(), Rectangle<int> (690, 65, 41, 41));
    EXPECT_EQ (bar.getHighCutToggle().getBounds(), Rectangle<int> (859, 65, 41, 41));
    // Six pixels separate a switch from its slider: 10 + 41 + 6 = 57. The slider then ends at 220,
    // flush with the meters above it.
    EXPECT_EQ (bar.getGateSlider().getBounds(), Rectangle<int> (57, 78, 163, 14));
    // The two cut sliders meet end to end.
    EXPECT_EQ (bar.getLowCutSlider().getBounds(), Rectangle<int> (737, 78, 58, 14));
    EXPECT_EQ (bar.getHighCutSlider().getBounds(), Rectangle<int> (795, 78, 58, 14));
    EXPECT_EQ (bar.getInputGainKnob().getBounds(), Rectangle<int> (284, 20, 63, 63));
    // One pixel left of the exact mirror position, which would be 910 - 284 - 63 = 563.
    EXPECT_EQ (bar.getOutputGainKnob().getBounds(), Rectangle<int> (562, 20, 63, 63));
    // Centred (273 + 364 + 273 = 910) and reaching the lower edge (46 + 76 = 122), so its bounds
    // overlap those of both gain knobs and of the version label.
    EXPECT_EQ (bar.getScreenshotButton().getBounds(), Rectangle<int> (273, 46, 364, 76));
    EXPECT_EQ (bar.getVersionLabel().getBounds(), Rectangle<int> (0, 104, 910, 18));
}

TEST_F (BottomBar, SwitchesCarryTheirOwnTooltips)
{
    EXPECT_EQ (bar.getGateToggle().getTooltip(), "Noise Gate");
    EXPECT_EQ (bar.getLowCutToggle().getTooltip(), "Low Cut");
    EXPECT_EQ (bar.getHighCutToggle().getTooltip(), "High Cut");
}

TEST_F (BottomBar, ControlsAndParametersFollowEachOther)
{
    bar.getInputGainKnob().setValue (3.2);
    testutil::pumpMessages (10);
    EXPECT_FLOAT_EQ (raw ("inputGaindB"), 3.0f);
    setParameter ("highCutFreq", 12000.0f);
    EXPECT_EQ (bar.getHighCutSlider().getValue(), 12000.0);
    setParameter ("isLowCutOn", 0.0f);
    bar.getLowCutToggle().triggerClick();
    testutil::pumpMessages (10);
    EXPECT_EQ (raw ("isLowCutOn"), 1.0f);
    bar.getLowCutToggle().triggerClick();
    testutil::pumpMessages (10);
    EXPECT_EQ (raw ("isLowCutOn"), 0.0f);
}

TEST_F (BottomBar, SliderTrackFollowsItsSwitchAtOnce)
{
    setParameter ("isGateOn", 0.0f);
    uitest::snapshot (bar);
    EXPECT_EQ (bar.getGateSlider().findColour (juce::Slider::trackColourId), UiPalette::grey);
    bar.getGateToggle().triggerClick();
    testutil::pumpMessages (10);
    // Painted again because the track colour is checked as the paint after the click leaves it.
    uitest::snapshot (bar);
    EXPECT_EQ (bar.getGateSlider().findColour (juce::Slider::trackColourId), UiPalette::light);
}

TEST (BottomBarTexts, GateAndCutValueTexts)
{
    // The fraction is dropped towards zero: -80.5 gives -80, where rounding down would give -81.
    // Likewise 149.9 Hz reads 149.
    EXPECT_EQ (BottomBarComponent::decibelIntegerText (-80.5), "-80 dB");
    EXPECT_EQ (BottomBarComponent::decibelIntegerText (-40.0), "-40 dB");
    EXPECT_EQ (BottomBarComponent::kilohertzText (16000.0), "16.0 kHz");
    EXPECT_EQ (BottomBarComponent::kilohertzText (6050.0), "6.0 kHz");
    EXPECT_EQ (BottomBarComponent::hertzText (60.0), "60 Hz");
    EXPECT_EQ (BottomBarComponent::hertzText (149.9), "149 Hz");
}

//======================================================================================================================
struct Meter : public uitest::EditorFixture
{
    // Milliseconds, moved on by the tests themselves. The start lies far more than the ten seconds
    // of the clip hold after time 0.
    juce::int64 now = 1000000;
    MeterComponent input { processor, KwLevelMeters::inputLeft, true };
    MeterComponent output { processor, KwLevelMeters::outputLeft, false };

    Meter()
    {
        for (auto* m : { &input, &output })
        {
            // The clock reads this fixture's member at the moment of the call, so raising `now`
            // takes effect at the next paint without waiting.
            m->setClock ([this] { return now; });
            m->setBounds (0, 0, 200, 8);
        }
    }
    void setLevel (int index, float level) { processor.meters.levels[(size_t) index].store (level); }
    juce::Image paintMeter (MeterComponent& m) { return uitest::snapshot (m); }
};

TEST_F (Meter, BarFollowsTheLevel)
{
    struct Case
    {
        float level;
        int bar; // pixels of 200
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bar spans -40 to 0 dB linearly. 0.1 is -20 dB, half of 200 pixels; 0.5 is -6.02 dB, so
    // 33.98 / 40 * 200 = 169.9, cut to 169. NaN counts as silence, and 4.0 (about +12 dB) is held
    // at full width.
    for (const auto& c : { Case { 0.0f, 0 }, Case { nan, 0 }, Case { 0.01f, 0 }, Case { 0.1f, 100 },
                           Case { 0.5f, 169 }, Case { 1.0f, 200 }, Case { 4.0f, 200 } })
    {
        setLevel (KwLevelMeters::outputLeft, c.level);
        const auto image = paintMeter (output);
        int green = 0;
        // Counts along row 4, in the middle of the 8 pixel height; a bar of n pixels gives n green
        // ones.
        for (int x = 0; x < 200; ++x)
            green += image.getPixelAt (x, 4) == UiPalette::green ? 1 : 0;
        // The clip marker covers the last 6 pixels at full scale.
        EXPECT_EQ (green, c.bar == 200 ? 194 : c.bar) << c.level;
    }
}

TEST_F (Meter, InputMeterFadesGreenOverBlue)
{
    setLevel (KwLevelMeters::inputLeft, juce::Decibels::decibelsToGain (-25.0f));
    auto image = paintMeter (input);
    // 37.5 % of the width; green at alpha 115 over blue.
    const auto expected = UiPalette::blue.overlaidWith (UiPalette::green.withAlpha ((juce::uint8) 115));
    const auto pixel = image.getPixelAt (10, 4);
    // A tolerance of 1 per channel leaves room for rounding in the blending.
    EXPECT_NEAR (pixel.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 1);
    // -25 dB is 15 of the 40 dB, so the bar fills 75 pixels: 0 to 74 are lit and 75 is the first
    // dark one.
    EXPECT_NE (image.getPixelAt (74, 4), UiPalette::dark);
    EXPECT_EQ (image.getPixelAt (75, 4), UiPalette::dark);

    setLevel (KwLevelMeters::inputLeft, juce::Decibels::decibelsToGain (-6.0f));
    image = paintMeter (input);
    EXPECT_EQ (image.getPixelAt (10, 4), UiPalette::green); // opaque above -10 dB
}

TEST_F (Meter, ClipMarkerHoldsTenSecondsAfterTheLastFullScalePaint)
{
    // Pixel 198 lies inside the marker (194 to 199) and beyond the bar of level 0.1, which ends at
    // 100, so the accent colour can come from the marker alone. Calling this paints the meter, and
    // a paint at full scale is what starts the hold.
    const auto markerShown = [this] { return paintMeter (output).getPixelAt (198, 4) == UiPalette::accent; };
    setLevel (KwLevelMeters::outputLeft, 1.0f);
    EXPECT_TRUE (markerShown());
    setLevel (KwLevelMeters::outputLeft, 0.1f);
    now += 9999;
    // This paint at a lower level must not renew the hold, or the marker would still show one
    // millisecond later, at exactly 10000.
    EXPECT_TRUE (markerShown());
    now += 1;
    EXPECT_FALSE (markerShown());

    setLevel (KwLevelMeters::outputLeft, std::numeric_limits<float>::infinity());
    EXPECT_TRUE (markerShown());
    setLevel (KwLevelMeters::outputLeft, 0.1f);
    // A click clears the marker at once: the clock has not moved since the infinite level was
    // painted. The level is lowered first, as otherwise the next paint would set the marker again.
    output.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, {}, {}, {}, {}, {},
                                        &output, &output, {}, {}, {}, 1, false));
    EXPECT_FALSE (markerShown());
}

TEST_F (Meter, DisplayedDecibelsStayInRange)
{
    // NaN and negative levels fall to the bottom of the range and infinity to the top, so the
    // drawing code gets a finite number.
    EXPECT_EQ (MeterComponent::displayedDecibels (std::numeric_limits<float>::quiet_NaN()), -40.0f);
    EXPECT_EQ (MeterComponent::displayedDecibels (-1.0f), -40.0f);
    EXPECT_EQ (MeterComponent::displayedDecibels (std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_NEAR (MeterComponent::displayedDecibels (0.1f), -20.0f, 1.0e-4f);
}

//======================================================================================================================
struct Screenshot : public uitest::EditorFixture
{
    juce::Component window; // stands for the main window, with the editor not at its origin

    void openInWindow()
    {
        openEditor();
        window.setSize (1000, 800);
        // This does not pass ownership: the editor stays with the base fixture, and the window,
        // destroyed first, merely lets go of its child.
        window.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (40, 30);
    }
    juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
    juce::File desktop() { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
    void holdCtrl (bool held)
    {
        // Tells the bar directly that the modifier keys changed, since no real key is pressed. The
        // bar keeps this state for the next screenshot.
        editor->getBottomBar().modifierKeysChanged (held ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)
                                                         : juce::ModifierKeys());
    }
};

TEST_F (Screenshot, PlainClickDoesNothing)
{
    openInWindow();
    holdCtrl (false);
    EXPECT_EQ (editor->getBottomBar().takeScreenshot(), juce::File());
}

TEST_F (Screenshot, CtrlClickWritesTheEditorAtTwoAndAHalfTimesItsSize)
{
    openInWindow();
    // The desktop folder may not exist in the test's home folder, and without it the picture would
    // go to the home folder.
    desktop().createDirectory();
    holdCtrl (true);
    editor->getBottomBar().getScreenshotButton().triggerClick();
    testutil::pumpMessages (10);
    const auto files = desktop().findChildFiles (juce::File::findFiles, false, "VESKA_screenshot_*.png");
    // Exactly one match is required, so a picture left over from an earlier run would fail here.
    ASSERT_EQ (files.size(), 1);
    const auto image = juce::ImageFileFormat::loadFrom (files[0]);
    ASSERT_TRUE (image.isValid());
    // 910 * 2.5 = 2275 and 700 * 2.5 = 1750.
    EXPECT_EQ (image.getWidth(), 2275);
    EXPECT_EQ (image.getHeight(), 1750);
    // Rounded transparent corners; inside them the editor's own top-left plate area, not its parent's.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2274, 1749).getAlpha(), 0);
    // Image pixel 60 is editor pixel 24. With the parent's coordinates the picture would be
    // shifted by the 40 and 30 pixels set in openInWindow.
    EXPECT_EQ (image.getPixelAt (60, 60).getARGB(), UiPalette::panel.darker (0.12f).getARGB());
    EXPECT_TRUE (editor->getBottomBar().getVersionLabel().getText().startsWith ("Screenshot saved"));
    files[0].deleteFile();
    // Removes the folder with everything in it, so these tests need a home folder of their own.
    desktop().deleteRecursively();
}

TEST_F (Screenshot, WithoutADesktopFolderItGoesHome)
{
    openInWindow();
    desktop().deleteRecursively();
    holdCtrl (true);
    const auto file = editor->getBottomBar().takeScreenshot();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), home());
    file.deleteFile();
}

TEST_F (Screenshot, AFailedWriteIsReported)
{
    openInWindow();
    // Kept because home() follows the HOME variable, which is changed below. It is put back before
    // the checks, so a failing check cannot leave the wrong home to later tests.
    const juce::String realHome = home().getFullPathName();
    // A home folder below a plain file can be neither found nor made.
    const auto blocker = home().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    ::setenv ("HOME", blocker.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    holdCtrl (true);
    const auto file = editor->getBottomBar().takeScreenshot();
    ::setenv ("HOME", realHome.toRawUTF8(), 1);
    EXPECT_EQ (file, juce::File());
    EXPECT_EQ (editor->getBottomBar().getVersionLabel().getText(), "Screenshot failed");
    blocker.deleteFile();
}
} // namespace
