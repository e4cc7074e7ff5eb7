#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Sets a label's font only when it differs from the one it has: setting even an equal font repaints the label,
// and layouts run on every resize.
inline void setFontIfChanged (juce::Label& label, const juce::Font& font)
{
    if (label.getFont() != font)
        label.setFont (font);
}

// The plain font of `height`.
inline void setFontIfChanged (juce::Label& label, float height)
{
    setFontIfChanged (label, juce::Font (height, juce::Font::plain));
}

// Centres the text editor of a label being edited, which the framework justifies as it likes.
inline void centreLabelEditor (juce::Label& label)
{
    if (auto* editor = label.getCurrentTextEditor())
        if (editor->getJustificationType() != juce::Justification::centred)
            editor->setJustification (juce::Justification::centred);
}
