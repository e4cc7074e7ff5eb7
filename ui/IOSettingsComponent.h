#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/DeviceSelectorFactory.h"
#include "ui/KwLookAndFeel.h"
#include "ui/OverlayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The "AUDIO SETTINGS" sheet over the whole editor: a title, a close button in the top-left corner and, below the
// title, the device selector it is handed. The editor builds a new selector each time it opens the sheet; closing
// takes the selector off the sheet (it is deleted at the next opening or with the sheet) and hides it.
class IOSettingsComponent : public OverlayComponent
{
public:
    // The sheet keeps nothing of the processor: it shows the content it is handed.
    explicit IOSettingsComponent (KwPluginAudioProcessor&);
    ~IOSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Replaces (and deletes) the content held so far by `newContent`, lays it over the content area and shows the
    // sheet.
    void showContent (std::unique_ptr<juce::Component> newContent);
    void close() override;

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Rectangle<float> getContentArea() const noexcept { return contentArea; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

private:
    KwLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<float> contentArea;
    juce::Label titleLabel { "AUDIO SETTINGS", "AUDIO SETTINGS" };
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSettingsComponent)
};
