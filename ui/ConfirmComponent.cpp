/*
 * Shows a question over two buttons and runs a stored callback when the user confirms. ask() fills
 * in the texts and the callback and shows the overlay; either button ends by hiding it. The two
 * free functions style and place such buttons for overlays in general.
 */
#include "ui/ConfirmComponent.h"

#include "ui/UiConstants.h"

// The button keeps only a pointer to lookAndFeel, so the owner must reset it before that object
// dies, as the destructor below does.
void setUpOverlayButton (juce::Component& overlay, juce::TextButton& button, juce::LookAndFeel& lookAndFeel)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setWantsKeyboardFocus (false);
    button.setComponentID (ComponentStyleId::text);
    button.setColour (juce::TextButton::textColourOnId, UiPalette::light.darker (0.05f));
    button.setColour (juce::TextButton::textColourOffId, UiPalette::light);
    overlay.addAndMakeVisible (button);
}

void layOutOverlayButtons (juce::Component& overlay, juce::Button& confirmButton, juce::Button& backButton)
{
    const int w = overlay.getWidth(), h = overlay.getHeight();
    // At 400 x 100 the buttons are 60 x 38 at y = 50, spanning x 136 to 196 and 204 to 264.
    const int cx = (int) ((float) w * 0.5f);
    const int bw = (int) ((float) w * 0.15f);
    const int gap = (int) (w * 0.01);
    const int by = (int) ((float) h * 0.5f);
    const int bh = (int) ((float) h * 0.38f);
    confirmButton.setBounds (cx - bw - gap, by, bw, bh);
    backButton.setBounds (cx + gap, by, bw, bh);
}

ConfirmComponent::ConfirmComponent()
{
    setUpOverlayButton (*this, deleteButton, lookAndFeel);
    setUpOverlayButton (*this, backButton, lookAndFeel);
    deleteButton.onClick = [this] { onConfirm(); };
    backButton.onClick = [this] { setVisible (false); };
}

ConfirmComponent::~ConfirmComponent()
{
    deleteButton.setLookAndFeel (nullptr);
    backButton.setLookAndFeel (nullptr);
}

void ConfirmComponent::ask (const juce::String& question, const juce::String& confirmText,
                            std::function<void()> onConfirmed)
{
    message = question;
    deleteButton.setButtonText (confirmText);
    confirmCallback = std::move (onConfirmed);
    repaint();
    setVisible (true);
    toFront (false);
}

// The callback runs while the overlay is still visible, and hiding comes last. It stays stored
// until the next ask().
void ConfirmComponent::onConfirm()
{
    if (confirmCallback)
        confirmCallback();
    setVisible (false);
}

void ConfirmComponent::paint (juce::Graphics& g)
{
    g.fillAll (UiPalette::dark.withAlpha ((juce::uint8) 0xf7));
    g.setColour (UiPalette::light);
    g.setFont ((float) getHeight() * 0.28f);
    g.drawFittedText (message, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, 1);
}

void ConfirmComponent::resized()
{
    layOutOverlayButtons (*this, deleteButton, backButton);
}
