/*
 * Paints text buttons as a rounded outline with one centred line of text, both scaled from the
 * button's height and coloured by the same rule. The component ID selects the style: with any
 * other ID the outline is skipped and the text keeps the font already set in the graphics context.
 */
#include "host/StandaloneLookAndFeel.h"

namespace juce
{
namespace
{
bool isTextButtonStyle (const Component& component)
{
    return component.getComponentID() == "txt" || component.getComponentID() == "stxt";
}

Colour textColourOf (const Button& button, bool down)
{
    return button.findColour (down ? TextButton::textColourOnId : TextButton::textColourOffId);
}
} // namespace

void StandaloneLookAndFeel::drawOutlinedButtonBackground (Graphics& g, Button& button, bool shouldDrawButtonAsDown)
{
    if (! isTextButtonStyle (button))
        return;
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    g.setColour (textColourOf (button, shouldDrawButtonAsDown));
    // Inset, corner and line width are fractions of the height. A button of 100 by 20 gets a 97 by
    // 17 rectangle at 1.5, with corners of 4 and a 1.5 line. Without jmax a very narrow button
    // would give a negative width.
    g.drawRoundedRectangle (0.075f * h, 0.075f * h, jmax (0.0f, w - 0.15f * h), jmax (0.0f, h - 0.15f * h), 0.2f * h,
                            0.075f * h);
}

void StandaloneLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool,
                                                  bool shouldDrawButtonAsDown)
{
    drawOutlinedButtonBackground (g, button, shouldDrawButtonAsDown);
}

void StandaloneLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto id = button.getComponentID();
    const auto h = (float) button.getHeight();
    if (id == "txt")
        g.setFont (g.getCurrentFont().withHeight (0.7f * h));
    else if (id == "stxt")
        g.setFont (g.getCurrentFont().withHeight (0.64f * h));

    g.setColour (textColourOf (button, shouldDrawButtonAsDown));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), Justification::centred, 1, 1.0f);
}
} // namespace juce
