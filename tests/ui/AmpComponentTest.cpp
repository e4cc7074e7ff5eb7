#include "UiTestSupport.h"
#include "ui/AmpComponent.h"
#include "ui/UiConstants.h"

namespace
{
using juce::Rectangle;

struct AmpPanel : public uitest::EditorFixture
{
    // The base fixture is built before this member and destroyed after it, so the processor
    // outlives the panel.
    AmpComponent amp { processor };

    AmpPanel() { amp.setBounds (0, 0, 890, 329); } // its size in the editor at 910 x 700

    void paintPanel() { uitest::snapshot (amp); }
    juce::Colour labelColour (int i) { return amp.getLabel (i).findColour (juce::Label::textColourId); }
};

TEST_F (AmpPanel, LayoutAtTheDefaultEditorSize)
{
    // The layout is symmetric about the middle of the 890 pixels. The toggles are centred (410 +
    // 70 + 410), and gain2 mirrors gain1: 890 - 53 - 125 = 712.
    EXPECT_EQ (amp.getChannelToggle().getBounds(), Rectangle<int> (410, 146, 70, 70));
    EXPECT_EQ (amp.getPowerToggle().getBounds(), Rectangle<int> (426, 20, 38, 38));
    EXPECT_EQ (amp.getKnob (AmpComponent::gain1).getBounds(), Rectangle<int> (53, 23, 125, 125));
    EXPECT_EQ (amp.getKnob (AmpComponent::volume1).getBounds(), Rectangle<int> (249, 23, 125, 125));
    EXPECT_EQ (amp.getKnob (AmpComponent::volume2).getBounds(), Rectangle<int> (516, 23, 125, 125));
    EXPECT_EQ (amp.getKnob (AmpComponent::gain2).getBounds(), Rectangle<int> (712, 23, 125, 125));
    EXPECT_EQ (amp.getLabel (1).getBounds(), Rectangle<int> (53, 148, 125, 49));
    EXPECT_EQ (amp.getLabel (1).getFont().getHeight(), 34.0f);
    // The small labels stand in rows 37 high, from 211 to the third row at 285 (211 + 2 * 37). A
    // slider 12 high is centred in its row: 211 + 25 / 2 = 223.
    EXPECT_EQ (amp.getLabel (3).getBounds(), Rectangle<int> (145, 211, 92, 37));
    EXPECT_EQ (amp.getKnob (AmpComponent::treble1).getBounds(), Rectangle<int> (237, 223, 170, 12));
    EXPECT_EQ (amp.getLabel (11).getBounds(), Rectangle<int> (653, 285, 92, 37));
    EXPECT_EQ (amp.getKnob (AmpComponent::bass2).getBounds(), Rectangle<int> (483, 297, 170, 12));
    EXPECT_EQ (amp.getLabel (0).getBounds(), Rectangle<int> (0, 211, 145, 111));
    EXPECT_EQ (amp.getLabel (6).getBounds(), Rectangle<int> (745, 211, 145, 111));
    // The large labels span the three rows, 3 * 37 = 111, and 0.55 of that is the font height
    // 61.05.
    EXPECT_NEAR (amp.getLabel (0).getFont().getHeight(), 61.05f, 1.0e-3f);
}

TEST_F (AmpPanel, KnobsAndParametersFollowEachOther)
{
    auto& volume = amp.getKnob (AmpComponent::volume1);
    volume.setValue (3.3); // the control moves in 0.5 dB steps
    EXPECT_EQ (volume.getValue(), 3.5);
    testutil::pumpMessages (10);
    EXPECT_FLOAT_EQ (raw ("volume_1"), 3.5f);

    setParameter ("treble_2", -4.5f);
    EXPECT_EQ (amp.getKnob (AmpComponent::treble2).getValue(), -4.5);
    setParameter ("gain_1", 0.73f);
    EXPECT_NEAR (amp.getKnob (AmpComponent::gain1).getValue(), 0.73, 1.0e-6);

    setParameter ("isAmpOn", 0.0f);
    amp.getPowerToggle().triggerClick();
    testutil::pumpMessages (10);
    EXPECT_EQ (raw ("isAmpOn"), 1.0f);
    amp.getPowerToggle().triggerClick();
    testutil::pumpMessages (10);
    EXPECT_EQ (raw ("isAmpOn"), 0.0f);
}

TEST_F (AmpPanel, ValueTextsOfTheKnobs)
{
    // The fraction is cut, not rounded, so 0.999 stays below 100 %. Yet 0.29 * 100 is slightly
    // under 29 in floating point and must still read 29.
    EXPECT_EQ (amp.getKnob (AmpComponent::gain1).getTextFromValue (0.999), "99 %");
    EXPECT_EQ (amp.getKnob (AmpComponent::gain2).getTextFromValue (0.29), "29 %");
    EXPECT_EQ (amp.getKnob (AmpComponent::volume1).getTextFromValue (0.0), "0.0 dB");
    EXPECT_EQ (amp.getKnob (AmpComponent::bass1).getTextFromValue (-9.0), "-9.0 dB");
}

TEST_F (AmpPanel, SwitchedOffEverythingIsGreyAndDark)
{
    setParameter ("isAmpOn", 0.0f);
    // The colours below are those that a paint leaves behind, so the panel is painted after the
    // parameter change.
    paintPanel();
    for (int i : { 1, 2, 3, 4, 5, 7, 8, 9, 10, 11 })
        EXPECT_EQ (labelColour (i), UiPalette::grey) << i;
    EXPECT_EQ (labelColour (0), UiPalette::dark);
    EXPECT_EQ (labelColour (6), UiPalette::dark);
    for (int k = 0; k < AmpComponent::knobCount; ++k)
    {
        EXPECT_EQ (amp.getKnob (k).findColour (juce::Slider::rotarySliderFillColourId), UiPalette::grey) << k;
        EXPECT_EQ (amp.getKnob (k).findColour (juce::Slider::thumbColourId), UiPalette::dark) << k;
    }
    EXPECT_EQ (amp.getChannelToggle().findColour (juce::ToggleButton::tickDisabledColourId), UiPalette::dark);
    EXPECT_EQ (amp.getPowerToggle().findColour (juce::ToggleButton::tickDisabledColourId),
               UiPalette::green.withAlpha ((juce::uint8) 0x80));
}

TEST_F (AmpPanel, ChannelSwitchMovesTheLightToTheOtherSide)
{
    setParameter ("isAmpOn", 1.0f);
    setParameter ("ch1orCh2", 0.0f);
    paintPanel();
    // Labels 0 to 5 belong to channel 1 and 6 to 11 to channel 2, so 3 and 9 are counterparts.
    EXPECT_EQ (labelColour (0), UiPalette::green);
    EXPECT_EQ (labelColour (6), UiPalette::dark);
    EXPECT_EQ (labelColour (3), UiPalette::light);
    EXPECT_EQ (labelColour (9), UiPalette::grey);
    EXPECT_EQ (amp.getChannelToggle().getButtonText(), IconGlyph::ch_1);
    EXPECT_EQ (amp.getKnob (AmpComponent::gain1).findColour (juce::Slider::thumbColourId), UiPalette::green);

    // The click is posted as a message; without running the loop the parameter would still be 0.
    amp.getChannelToggle().triggerClick();
    testutil::pumpMessages (10);
    EXPECT_EQ (raw ("ch1orCh2"), 1.0f);
    paintPanel();
    EXPECT_EQ (labelColour (0), UiPalette::dark);
    EXPECT_EQ (labelColour (6), UiPalette::accent);
    EXPECT_EQ (labelColour (3), UiPalette::grey);
    EXPECT_EQ (labelColour (9), UiPalette::light);
    EXPECT_EQ (amp.getChannelToggle().getButtonText(), IconGlyph::ch_2);
    EXPECT_EQ (amp.getKnob (AmpComponent::gain2).findColour (juce::Slider::thumbColourId), UiPalette::accent);
    EXPECT_EQ (amp.getKnob (AmpComponent::gain1).findColour (juce::Slider::thumbColourId), UiPalette::dark);
    EXPECT_EQ (amp.getPowerToggle().findColour (juce::ToggleButton::tickColourId), UiPalette::accent);
}
} // namespace
