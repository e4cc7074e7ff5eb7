#include "PanelTestSupport.h"
#include "ui/DynControlComponent.h"

#include <gtest/gtest.h>

namespace
{
using namespace paneltest;

struct DynOverlay : ::testing::Test
{
    // Declaration order matters: the overlay refers to the processor and `shown` to the overlay,
    // so they are built in this order and destroyed in reverse.
    std::unique_ptr<KwPluginAudioProcessor> processor = makeProcessor();
    DynControlComponent overlay { *processor };
    Shown shown { overlay };
};

TEST_F (DynOverlay, EveryRowMovesItsOwnParameters)
{
    for (int i = 0; i < 10; ++i)
    {
        const auto r = (size_t) i;
        const juce::String n (i);
        const float low = dynamicControlRowMinimums[r], high = dynamicControlRowMaximums[r];
        const bool was = valueOf (*processor, "isDynOn_" + n) != 0.0f;
        // Inverting the current state guarantees a change, and therefore a notification, whatever
        // the row's default is.
        overlay.rowToggles[r].setToggleState (! was, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (*processor, "isDynOn_" + n) != 0.0f, ! was) << i;
        EXPECT_EQ ((bool) processor->dynamicControl.on[r], ! was) << i;

        // The two sliders of a row go to opposite ends of its range, so swapped rhythm and lead
        // parameters would be noticed.
        overlay.rhythmSliders[r].setValue (high, juce::sendNotificationSync);
        overlay.leadSliders[r].setValue (low, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (valueOf (*processor, "dynRhytmVal_" + n), high) << i;
        EXPECT_FLOAT_EQ (valueOf (*processor, "dynLeadVal_" + n), low) << i;
        EXPECT_DOUBLE_EQ (overlay.rhythmSliders[r].getInterval(), dynamicControlRowIntervals[r]) << i;
    }
    // Parameters moved elsewhere show in the rows.
    setValue (*processor, "dynLeadVal_3", -4.5f);
    EXPECT_DOUBLE_EQ (overlay.leadSliders[3].getValue(), -4.5);
}

TEST_F (DynOverlay, MasterBalanceAndSmoothFollowTheirParameters)
{
    const bool was = valueOf (*processor, "isDynControlOn") != 0.0f;
    overlay.masterToggle.setToggleState (! was, juce::sendNotificationSync);
    EXPECT_EQ (valueOf (*processor, "isDynControlOn") != 0.0f, ! was);
    overlay.balanceSlider.setValue (0.8, juce::sendNotificationSync);
    overlay.smoothSlider.setValue (0.29, juce::sendNotificationSync);
    EXPECT_NEAR (valueOf (*processor, "dynBal"), 0.8f, 1e-6f);
    EXPECT_NEAR (valueOf (*processor, "dynSmooth"), 0.29f, 1e-6f);
}

TEST_F (DynOverlay, ValueTextsOfTheSliders)
{
    EXPECT_EQ (DynControlComponent::balanceText (0.5), "Balanced");
    // The distance from the centre is doubled: 0.75 lies 0.25 above 0.5 and reads 50%, 0.2 lies
    // 0.3 below and reads 60%.
    EXPECT_EQ (DynControlComponent::balanceText (0.75), "50% Lead");
    EXPECT_EQ (DynControlComponent::balanceText (0.2), "60% Rhytm");
    EXPECT_EQ (overlay.rhythmSliders[3].getTextFromValue (-3.0), "-3.0 dB");
    // 0.29 * 100 falls just short of 29 in floating point, so truncating would show 28; the row's
    // text has to round.
    EXPECT_EQ (overlay.rhythmSliders[0].getTextFromValue (0.29), "29 %");
    EXPECT_EQ (overlay.smoothSlider.getTextFromValue (0.567), "56 %"); // truncated where the rows round
    EXPECT_EQ (overlay.rhythmSliders[0].getTextFromValue (0.567), "57 %");
}

TEST_F (DynOverlay, RowsLieInTheViewportWhichDoesNotOwnThem)
{
    overlay.setBounds (0, 0, 880, 420);
    EXPECT_EQ (overlay.rowViewport.getViewedComponent(), &overlay.rowContainer);
    // 880 * 0.038 is 33.44, cut to 33 before multiplying, so ten rows of 66 make 660, more than
    // the overlay's whole height of 420.
    EXPECT_EQ (overlay.rowContainer.getHeight(), 10 * 2 * (int) (880 * 0.038f));
    EXPECT_GT (overlay.rowContainer.getHeight(), overlay.rowViewport.getHeight()); // it scrolls
}

TEST_F (DynOverlay, EscapeClosesUnlessCtrlIsHeld)
{
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isVisible());
}

// Captions follow the master switch and each row's name and sliders its own switch, from whichever side it moves.
TEST_F (DynOverlay, CaptionsAndRowsLightWithTheirSwitches)
{
    for (bool on : { true, false })
    {
        SCOPED_TRACE (on);
        setValue (*processor, "isDynControlOn", on ? 1.0f : 0.0f);
        overlay.rowToggles[2].setToggleState (on, juce::sendNotificationSync);
        setValue (*processor, "isDynOn_5", on ? 1.0f : 0.0f);
        const auto caption = on ? UiPalette::light : UiPalette::grey;
        for (auto* label : { &overlay.balanceLabel, &overlay.rhythmHeader, &overlay.leadHeader, &overlay.smoothLabel,
                             &overlay.paramHeader })
            EXPECT_EQ (label->findColour (juce::Label::textColourId), caption) << label->getText();
        EXPECT_EQ (overlay.smoothSlider.findColour (juce::Slider::trackColourId), caption);
        EXPECT_EQ (overlay.lookAndFeel.findColour (juce::ScrollBar::thumbColourId), caption);
        for (size_t r : { (size_t) 2, (size_t) 5 })
        {
            const auto track = dynamicControlRowColours[r].withAlpha ((juce::uint8) (on ? 0xff : 0x80));
            EXPECT_EQ (overlay.rowLabels[r].findColour (juce::Label::textColourId), caption) << r;
            EXPECT_EQ (overlay.leadSliders[r].findColour (juce::Slider::trackColourId), track) << r;
        }
    }
}

} // namespace

// Every row name is drawn whole and unsqueezed in its column at the smallest, default and largest overlay sizes
// ("CH1 VOLUME" is the longest and was cut short).
TEST_F (DynOverlay, RowNamesAreDrawnWhole)
{
    for (const auto& size : { juce::Point<int> (788, 357), juce::Point<int> (890, 404), juce::Point<int> (1526, 694) })
    {
        overlay.setBounds (0, 0, size.x, size.y);
        for (auto& label : overlay.rowLabels)
        {
            SCOPED_TRACE (juce::String (size.x) + " " + label.getText());
            // The label's border is taken off first, leaving the area its text can use.
            const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
            juce::GlyphArrangement laidOut;
            // Fitting to one line may squeeze the glyphs and then cut the text with an ellipsis.
            // Comparing the laid-out characters catches the cut; the natural width checked
            // afterwards catches the squeeze.
            laidOut.addFittedText (label.getFont(), label.getText(), (float) area.getX(), (float) area.getY(),
                                   (float) area.getWidth(), (float) area.getHeight(), label.getJustificationType(), 1,
                                   label.getMinimumHorizontalScale());
            juce::String drawn;
            for (auto& glyph : laidOut)
                drawn << juce::String::charToString (glyph.getCharacter());
            EXPECT_EQ (drawn, label.getText());
            EXPECT_LE (label.getFont().getStringWidthFloat (label.getText()), (float) area.getWidth());
        }
    }
}
