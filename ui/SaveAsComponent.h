#pragma once

#include "state/PresetRules.h"
#include "ui/KwLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The name entry of the preset bar's save-as: a field over "SAVE" and "BACK". A name that cannot be a file name is
// refused here with a short message; the owner's callback writes the preset.
class SaveAsComponent : public juce::Component
{
public:
    SaveAsComponent();
    ~SaveAsComponent() override;

    // Empties the field, its undo history and the message, and shows the overlay.
    void showEmpty();
    void onSave();

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> saveCallback;
    KwLookAndFeel lookAndFeel;
    juce::Font nameFont;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton backButton { "BACK" };
    juce::TextEditor nameEditor;
    juce::String problem; // shown beside the buttons after a refused name

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveAsComponent)
};
