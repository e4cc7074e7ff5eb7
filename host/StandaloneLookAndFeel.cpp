#include "host/StandaloneLookAndFeel.h"

#include "ui/ButtonStyle.h"

namespace juce
{
void StandaloneLookAndFeel::drawOutlinedButtonBackground (Graphics& g, Button& button, bool shouldDrawButtonAsDown)
{
    buttonstyle::drawOutline (g, button, shouldDrawButtonAsDown);
}

void StandaloneLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool,
                                                  bool shouldDrawButtonAsDown)
{
    drawOutlinedButtonBackground (g, button, shouldDrawButtonAsDown);
}

void StandaloneLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    if (const auto share = buttonstyle::textHeightShare (button); share > 0.0f)
        g.setFont (g.getCurrentFont().withHeight (share * (float) button.getHeight()));

    g.setColour (buttonstyle::textColour (button, shouldDrawButtonAsDown));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), Justification::centred, 1, 1.0f);
}
} // namespace juce
