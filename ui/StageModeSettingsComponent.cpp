#include "ui/StageModeSettingsComponent.h"

#include "ui/LabelHelpers.h"
#include "ui/UiConstants.h"

juce::String privateOscAddress (const juce::Array<juce::IPAddress>& addresses)
{
    for (const auto& address : addresses)
    {
        if (address.isIPv6)
            continue;
        const auto a = address.address[0], b = address.address[1];
        if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))
            return address.toString();
    }
    return {};
}

StageModeSettingsComponent::StageModeSettingsComponent (KwPluginAudioProcessor& p) : processor (p)
{
    addressLabel.setJustificationType (juce::Justification::centred);
    addressLabel.setColour (juce::Label::textColourId, UiPalette::light);
    addressLabel.setEditable (false);
    addAndMakeVisible (addressLabel);

    setUpCloseButton (closeButton, lookAndFeel);

    table.setModel (this);
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, UiPalette::light);
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, UiPalette::transparent);
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, UiPalette::transparent);
    lookAndFeel.setColour (juce::ListBox::backgroundColourId, UiPalette::transparent);
    setLookAndFeel (&lookAndFeel);
    table.setLookAndFeel (&lookAndFeel);

    auto& header = table.getHeader();
    const int columnFlags = juce::TableHeaderComponent::visible;
    header.addColumn ("Command Name", nameColumn, 100, 0, -1, columnFlags);
    header.addColumn ("OSC", oscColumn, 100, 0, -1, columnFlags);
    header.addColumn ("MIDI MSG", midiColumn, 100, 0, -1, columnFlags);
    header.addColumn ({}, learnColumn, 100, 0, -1, columnFlags);
    header.setColour (juce::TableHeaderComponent::textColourId, UiPalette::light);
    header.setColour (juce::TableHeaderComponent::outlineColourId, UiPalette::light);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, UiPalette::transparent);
    header.setColour (juce::TableHeaderComponent::highlightColourId, UiPalette::transparent);
    addAndMakeVisible (table);
    setWantsKeyboardFocus (true);
}

StageModeSettingsComponent::~StageModeSettingsComponent()
{
    // The member lookAndFeel dies before the Component base does, so this component and its
    // children must let go of it first.
    setLookAndFeel (nullptr);
    closeButton.setLookAndFeel (nullptr);
    table.setLookAndFeel (nullptr);
}

void StageModeSettingsComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (UiPalette::transparent);
}

juce::String StageModeSettingsComponent::cellText (int row, int columnId) const
{
    switch (columnId)
    {
        case nameColumn: return processor.commandNames[row];
        case oscColumn: return processor.commandMappingTexts[row];
        // The file's own text: a note and a controller of the same number must not read alike.
        case midiColumn: return processor.midiMapping.mappingText (row, true);
        case learnColumn: return processor.isLearningMidiFor (row) ? "LEARNING" : "LEARN";
        default: return {};
    }
}

void StageModeSettingsComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setFont ((float) height * 0.7f);
    g.setColour (UiPalette::light);
    const auto text = cellText (row, columnId);
    switch (columnId)
    {
        case nameColumn:
        case learnColumn: g.drawText (text, 0, 0, width, height, juce::Justification::centred, true); break;
        case oscColumn:
        {
            const int x = (int) (0.15f * (float) width);
            g.drawText (text, x, 0, width - x, height, juce::Justification::centredLeft, true);
            break;
        }
        case midiColumn:
        {
            const int x = (int) (0.38f * (float) width);
            g.drawText (text, x, 0, width - x, height, juce::Justification::centredLeft, true);
            break;
        }
        default: break;
    }
}

void StageModeSettingsComponent::cellClicked (int row, int columnId, const juce::MouseEvent&)
{
    if (columnId != learnColumn)
        return;
    processor.learnMidiFor (row);
    table.repaint();
}

void StageModeSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour (UiPalette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), margin);
    g.setColour (UiPalette::dark);
    g.fillRoundedRectangle (table.getBounds().toFloat(), margin);
}

void StageModeSettingsComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    margin = (float) W * 0.01181f;
    const int s = (int) ((float) W * 0.03f), e = (int) ((float) s * 0.5f);
    closeButton.setBounds (e, e, s, s);

    const int tw = (int) ((float) W * 0.8f);
    const int tx = (int) ((float) (W - tw) * 0.5f);
    const int ty = (int) ((float) closeButton.getBottom() * 1.1f);
    const int th = (int) ((float) H * 0.8f);
    table.setBounds (tx, ty, tw, th);

    const int c1 = (int) ((float) tw * 0.38f), c2 = (int) ((float) tw * 0.28f), c3 = (int) ((float) tw * 0.2f);
    auto& header = table.getHeader();
    header.setColumnWidth (1, c1);
    header.setColumnWidth (2, c2);
    header.setColumnWidth (3, c3);
    header.setColumnWidth (4, tw - c3 - c2 - c1 - 10);
    table.setHeaderHeight ((int) ((float) th * 0.12f));
    table.setRowHeight (juce::jmax (1, (int) ((float) th * 0.08f)));

    addressLabel.setBounds (0, ty + th, W, H - ty - th);
    const auto font = juce::Font ((float) (H - ty - th) * 0.5f);
    setFontIfChanged (addressLabel, font);
}
