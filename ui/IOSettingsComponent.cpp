#include "ui/IOSettingsComponent.h"

#include "ui/LabelHelpers.h"
#include "ui/UiConstants.h"

#include <cmath>

namespace
{
juce::Rectangle<int> rounded (juce::Rectangle<float> area)
{
    return { (int) std::nearbyint (area.getX()), (int) std::nearbyint (area.getY()),
             (int) std::nearbyint (area.getWidth()), (int) std::nearbyint (area.getHeight()) };
}
} // namespace

IOSettingsComponent::IOSettingsComponent (KwPluginAudioProcessor&)
{
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, UiPalette::light);
    addAndMakeVisible (titleLabel);

    setUpCloseButton (closeButton, lookAndFeel);

    setWantsKeyboardFocus (true);
}

IOSettingsComponent::~IOSettingsComponent()
{
    setLookAndFeel (nullptr);
    // The button refers to the member lookAndFeel, so it lets go of it while both exist.
    closeButton.setLookAndFeel (nullptr);
    content.reset();
}

void IOSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (UiPalette::panel);
}

void IOSettingsComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int th = (int) (0.14f * (float) h);

    titleLabel.setBounds (0, 0, w, th);
    const juce::Font titleFont (0.7f * (float) th);
    setFontIfChanged (titleLabel, titleFont);

    contentArea = { 0.0f, (float) th, (float) w, (float) (h - th) };
    if (content != nullptr)
        content->setBounds (rounded (contentArea));

    const int q = (int) (0.25f * (float) th);
    const int side = (int) (0.5f * (float) th);
    closeButton.setBounds (q, q, side, side);
}

void IOSettingsComponent::showContent (std::unique_ptr<juce::Component> newContent)
{
    // The assignment deletes the previous content, which leaves the sheet as it is destroyed. Null
    // is accepted and shows the sheet with its title alone.
    content = std::move (newContent);
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->setBounds (rounded (contentArea));
    }
    setVisible (true);
}

void IOSettingsComponent::close()
{
    if (content != nullptr && content->getParentComponent() == this)
        removeChildComponent (content.get());
    OverlayComponent::close();
}
