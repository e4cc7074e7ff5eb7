#include "ui/SaveAsComponent.h"

#include "ui/ConfirmComponent.h"
#include "ui/UiConstants.h"

SaveAsComponent::SaveAsComponent() : nameFont (juce::Font (UiFonts::displayTypeface()))
{
    setUpOverlayButton (*this, saveButton, lookAndFeel);
    setUpOverlayButton (*this, backButton, lookAndFeel);
    saveButton.onClick = [this] { onSave(); };
    backButton.onClick = [this] { setVisible (false); };

    nameEditor.setLookAndFeel (&lookAndFeel);
    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setPopupMenuEnabled (false);
    nameEditor.setColour (juce::TextEditor::textColourId, UiPalette::light);
    nameEditor.setColour (juce::CaretComponent::caretColourId, UiPalette::light);
    nameEditor.setTextToShowWhenEmpty ("Type preset name ...", UiPalette::light.withAlpha ((juce::uint8) 0xcc));
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.onReturnKey = [this] { onSave(); };
    nameEditor.onTextChange = [this] {
        // The first edit after a refusal removes the message; later edits need no repaint of the
        // overlay.
        if (problem.isNotEmpty())
        {
            problem.clear();
            repaint();
        }
    };
    addAndMakeVisible (nameEditor);
}

SaveAsComponent::~SaveAsComponent()
{
    // Detached here so that no child still points at the look-and-feel while the members are
    // destroyed.
    saveButton.setLookAndFeel (nullptr);
    backButton.setLookAndFeel (nullptr);
    nameEditor.setLookAndFeel (nullptr);
}

void SaveAsComponent::showEmpty()
{
    nameEditor.clear(); // and its undo history
    problem.clear();
    repaint();
    setVisible (true);
}

void SaveAsComponent::onSave()
{
    const auto name = nameEditor.getText();
    // An empty field does nothing at all, whereas one with only spaces gets the "TYPE A NAME"
    // message.
    if (name.isEmpty())
        return;
    problem = presetNameProblem (name);
    if (problem.isNotEmpty())
    {
        repaint();
        return;
    }
    // The field still holds the checked name while the callback runs.
    if (saveCallback)
        saveCallback();
    setVisible (false);
}

void SaveAsComponent::paint (juce::Graphics& g)
{
    g.fillAll (UiPalette::dark.withAlpha ((juce::uint8) 0xf7));
    const auto field = nameEditor.getBounds().toFloat();
    g.setColour (juce::Colour (0xff0f0f0f));
    g.fillRoundedRectangle (field, field.getHeight() * 0.2f);

    if (problem.isNotEmpty())
    {
        // Left of the buttons, where nothing else is drawn.
        const auto buttons = saveButton.getBounds();
        g.setColour (UiPalette::accent);
        g.setFont ((float) buttons.getHeight() * 0.5f);
        // The text ends half a button height before the first button: with x = 300 and height 40
        // the width is 280. The lower limit of 0 keeps a narrow overlay from giving a negative
        // width.
        g.drawFittedText (problem, 0, buttons.getY(), juce::jmax (0, buttons.getX() - buttons.getHeight() / 2),
                          buttons.getHeight(), juce::Justification::centredRight, 1);
    }
}

void SaveAsComponent::resized()
{
    // The buttons go first because the field is placed from them. With their top at 200 and a
    // height of 40 the field starts at 80, leaving 80 above and below it.
    layOutOverlayButtons (*this, saveButton, backButton);
    const int bh = saveButton.getHeight();
    const int by = saveButton.getY();
    nameEditor.setBounds (saveButton.getX(), (int) ((float) (by - bh) * 0.5f), backButton.getRight() - saveButton.getX(),
                          bh);
    nameFont = nameFont.withHeight ((float) bh * 0.6f);
    // This restyles text already typed; setFont covers what is typed afterwards.
    nameEditor.applyFontToAllText (nameFont);
    nameEditor.setFont (nameFont);
}
