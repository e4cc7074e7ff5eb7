#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How text buttons are drawn, by the editor's look and by the standalone window's: one piece, so that both draw
// alike. Styles are chosen by component ID (ComponentStyleId).
namespace buttonstyle
{
bool hasStyle (const juce::Component& component, const char* styleId);

// The colour of a button's text and outline: its on-colour while held down.
juce::Colour textColour (const juce::Button& button, bool down);

// The rounded outline of a text or small-text button; nothing for other styles.
void drawOutline (juce::Graphics& g, juce::Button& button, bool down);

// The text height of a text (0.7 h) or small-text (0.64 h) button as a share of its height; 0 for other styles.
float textHeightShare (const juce::Component& button);
} // namespace buttonstyle
