#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// Draws the notification bar's button the way the editor draws its text buttons: a rounded outline and a text
// sized from the button's height, chosen by component ID ("txt", "stxt"). Everything else is the base class's.
class StandaloneLookAndFeel : public LookAndFeel_V4
{
public:
    void drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (Graphics& g, TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // The outline of a "txt" or "stxt" button, in its on-colour while held down; nothing for other IDs.
    static void drawOutlinedButtonBackground (Graphics& g, Button& button, bool shouldDrawButtonAsDown);
};
} // namespace juce
