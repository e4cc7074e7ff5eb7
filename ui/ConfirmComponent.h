#pragma once

#include "ui/KwLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The question the preset bar asks before it deletes or replaces a preset: the message over two outlined buttons,
// the confirming one on the left. It touches no file itself; the callback that the owner sets does.
class ConfirmComponent : public juce::Component
{
public:
    ConfirmComponent();
    ~ConfirmComponent() override;

    // Shows the overlay with this question; "confirmText" labels the confirming button and `onConfirmed` runs
    // when it is pressed (it replaces the callback of an earlier question).
    void ask (const juce::String& question, const juce::String& confirmText, std::function<void()> onConfirmed);

    void onConfirm();

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> confirmCallback;
    KwLookAndFeel lookAndFeel;
    juce::TextButton deleteButton { "DELETE" };
    juce::TextButton backButton { "BACK" };
    juce::String message;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmComponent)
};

// The layout both preset overlays share: the confirming button left of the middle, "BACK" right of it, in the
// lower half.
void layOutOverlayButtons (juce::Component& overlay, juce::Button& confirmButton, juce::Button& backButton);

// The set-up of an overlay's outlined text buttons.
void setUpOverlayButton (juce::Component& overlay, juce::TextButton& button, juce::LookAndFeel& lookAndFeel);
