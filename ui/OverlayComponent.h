#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A sheet over the editor (the dynamic-control overlay, the audio settings, the stage-mode page and its command
// table): its close button and Escape close it, and it takes the keyboard focus when it is shown, so that Escape
// reaches it.
class OverlayComponent : public juce::Component
{
public:
    // Repaints the whole parent (the editor paints what lay beneath), then hides the overlay.
    virtual void close();

    void visibilityChanged() override;
    // Escape without Shift, Ctrl or Alt closes a visible overlay; true when the key was used.
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    // The close button: the cross in the light colour with the tooltip "Close", drawn by `look`; it never
    // takes the focus. Added to the overlay as it is set up.
    void setUpCloseButton (juce::TextButton& button, juce::LookAndFeel& look);
};
