/*
 * Reshapes combo boxes by overriding their drawing, font, text position and menu options; the
 * fixed pixel margins here must agree with each other.
 */
#include "ui/KwAudioSettingsLookAndFeel.h"

#include "ui/UiConstants.h"

void KwAudioSettingsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                               juce::ComboBox& box)
{
    g.setColour (UiPalette::dark.withAlpha ((juce::uint8) 0xb2));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.5f);
    drawComboBoxArrow (g, box, { width - 45, 0, 20, height }, 4.0f);
}

juce::Font KwAudioSettingsLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * 0.5f);
}

void KwAudioSettingsLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text ends where the arrow area starts: in a box 200 wide it spans 20 to 155, and the
    // arrow area 155 to 175.
    label.setBounds (20, 0, box.getWidth() - 65, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options KwAudioSettingsLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                                     juce::Label& label)
{
    return KwLookAndFeel::getOptionsForComboBoxPopupMenu (box, label)
        .withStandardItemHeight ((int) ((float) label.getHeight() * 0.65f));
}
