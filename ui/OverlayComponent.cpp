#include "ui/OverlayComponent.h"

#include "ui/UiConstants.h"

void OverlayComponent::close()
{
    if (auto* parent = getParentComponent())
        parent->repaint();
    setVisible (false);
}

void OverlayComponent::visibilityChanged()
{
    if (isVisible() && isShowing())
        grabKeyboardFocus();
}

bool OverlayComponent::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (! isVisible() || key.getKeyCode() != juce::KeyPress::escapeKey || modifiers.isShiftDown()
        || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;
    close();
    return true;
}

void OverlayComponent::setUpCloseButton (juce::TextButton& button, juce::LookAndFeel& look)
{
    button.setButtonText (IconGlyph::delete_);
    button.setTooltip ("Close");
    button.setLookAndFeel (&look);
    button.setColour (juce::TextButton::textColourOffId, UiPalette::light);
    button.setColour (juce::TextButton::textColourOnId, UiPalette::light.darker (0.05f));
    button.setWantsKeyboardFocus (false);
    button.setComponentID (ComponentStyleId::icon);
    button.onClick = [this] { close(); };
    addAndMakeVisible (button);
}
