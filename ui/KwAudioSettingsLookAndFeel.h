#pragma once

#include "ui/KwLookAndFeel.h"

// The device panel's look-and-feel: the editor's, with pill-shaped translucent combo boxes whose text sits left of a
// chevron. Everything else (text buttons, tick boxes, pop-up menus) is drawn as the editor draws it.
class KwAudioSettingsLookAndFeel : public KwLookAndFeel
{
public:
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
};
