#include "ui/ButtonStyle.h"

#include "ui/UiConstants.h"

namespace buttonstyle
{
bool hasStyle (const juce::Component& component, const char* styleId)
{
    return component.getComponentID() == styleId;
}

juce::Colour textColour (const juce::Button& button, bool down)
{
    return button.findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
}

void drawOutline (juce::Graphics& g, juce::Button& button, bool down)
{
    if (textHeightShare (button) == 0.0f)
        return;
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour (textColour (button, down));
    g.drawRoundedRectangle (0.075f * h, 0.075f * h, juce::jmax (0.0f, w - 0.15f * h), juce::jmax (0.0f, h - 0.15f * h),
                            0.2f * h, 0.075f * h);
}

float textHeightShare (const juce::Component& button)
{
    if (hasStyle (button, ComponentStyleId::text))
        return 0.7f;
    if (hasStyle (button, ComponentStyleId::smallText))
        return 0.64f;
    return 0.0f;
}
} // namespace buttonstyle
