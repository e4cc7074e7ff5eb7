#include "ui/DynControlComponent.h"

#include "ui/LabelHelpers.h"

namespace
{
// Row numbers start at 0, so prefix "isDynOn_" and row 0 give the parameter ID "isDynOn_0". The
// result must match an ID in the parameter tree exactly.
juce::String rowId (const char* prefix, int row) { return prefix + juce::String (row); }

// Rows 1 and 3 are the channel volumes in decibels, drawn from the centre.
bool isVolumeRow (int row) { return row == 1 || row == 3; }

// Under the default rounding mode a tie goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes
// 4.
int roundedToEven (double value) { return (int) std::nearbyint (value); }
} // namespace

juce::String DynControlComponent::balanceText (double value)
{
    // Only an exact 0.5 counts as the centre. A value just beside it, such as 0.501, rounds to "0%
    // Lead".
    if (value == 0.5)
        return "Balanced";
    // The factor 200 stretches each half of the 0 to 1 range to 0 to 100 per cent: 0.75 gives
    // (0.75 - 0.5) * 200 = 50, and 0.25 gives 50 on the other side.
    if (value > 0.5)
        return juce::String (roundedToEven ((value - 0.5) * 200.0)) + "% Lead";
    return juce::String (roundedToEven ((0.5 - value) * 200.0)) + "% Rhytm";
}

DynControlComponent::DynControlComponent (KwPluginAudioProcessor& p) : processor (p)
{
    auto& state = processor.apvts;
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, UiPalette::transparent);
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, UiPalette::transparent);
    setLookAndFeel (&lookAndFeel);

    for (auto* caption : { &balanceLabel, &rhythmHeader, &leadHeader, &smoothLabel, &paramHeader })
    {
        caption->setJustificationType (juce::Justification::centred);
        caption->setEditable (false);
        addAndMakeVisible (*caption);
    }

    setUpCloseButton (closeButton, lookAndFeel);

    masterAttachment = std::make_unique<ButtonAttachment> (state, "isDynControlOn", masterToggle);
    masterToggle.setLookAndFeel (&lookAndFeel);
    masterToggle.setWantsKeyboardFocus (false);
    masterToggle.setColour (juce::ToggleButton::tickColourId, UiPalette::light);
    masterToggle.setColour (juce::ToggleButton::tickDisabledColourId, UiPalette::grey);
    masterToggle.onClick = [this] { updateColours(); };
    masterToggle.setButtonText (IconGlyph::power);
    masterToggle.setComponentID (ComponentStyleId::bigIcon);
    addAndMakeVisible (masterToggle);

    for (int i = 0; i < rowCount; ++i)
    {
        const auto r = (size_t) i;
        rowLabels[r].setJustificationType (juce::Justification::centredLeft);
        rowLabels[r].setEditable (false);
        rowLabels[r].setText (dynamicControlRowNames[r], juce::dontSendNotification);
        rowContainer.addAndMakeVisible (rowLabels[r]);

        rhythmAttachments[r] = std::make_unique<SliderAttachment> (state, rowId ("dynRhytmVal_", i), rhythmSliders[r]);
        leadAttachments[r] = std::make_unique<SliderAttachment> (state, rowId ("dynLeadVal_", i), leadSliders[r]);
        for (auto* slider : { &rhythmSliders[r], &leadSliders[r] })
        {
            slider->setRange (dynamicControlRowMinimums[r], dynamicControlRowMaximums[r], dynamicControlRowIntervals[r]);
            setUpSlider (*slider, juce::Slider::LinearHorizontal,
                         isVolumeRow (i) ? ComponentStyleId::bidirectional : "",
                         isVolumeRow (i) ? decibelText : percentText);
        }

        rowToggleAttachments[r] = std::make_unique<ButtonAttachment> (state, rowId ("isDynOn_", i), rowToggles[r]);
        rowToggles[r].setLookAndFeel (&lookAndFeel);
        rowToggles[r].setWantsKeyboardFocus (false);
        rowToggles[r].setColour (juce::ToggleButton::tickColourId, dynamicControlRowColours[r]);
        rowToggles[r].setColour (juce::ToggleButton::tickDisabledColourId,
                                 dynamicControlRowColours[r].withAlpha ((juce::uint8) 0x80));
        rowToggles[r].setComponentID (ComponentStyleId::power);
        rowToggles[r].onClick = [this] { updateColours(); };

        rowContainer.addAndMakeVisible (rowToggles[r]);
        rowContainer.addAndMakeVisible (rhythmSliders[r]);
        rowContainer.addAndMakeVisible (leadSliders[r]);
    }

    balanceAttachment = std::make_unique<SliderAttachment> (state, "dynBal", balanceSlider);
    balanceSlider.setRange (0.0, 1.0, 0.01);
    setUpSlider (balanceSlider, juce::Slider::LinearVertical, ComponentStyleId::bidirectional, balanceText);
    addAndMakeVisible (balanceSlider);

    smoothAttachment = std::make_unique<SliderAttachment> (state, "dynSmooth", smoothSlider);
    smoothSlider.setRange (0.0, 1.0, 0.01);
    setUpSlider (smoothSlider, juce::Slider::LinearVertical, "", percentTextTruncated);
    addAndMakeVisible (smoothSlider);

    // The rows belong to this overlay, not to the viewport.
    rowViewport.setViewedComponent (&rowContainer, false);
    addAndMakeVisible (rowViewport);
    setWantsKeyboardFocus (true);
    updateColours();
}

DynControlComponent::~DynControlComponent()
{
    // The attachments go before the controls they hold on to.
    masterAttachment.reset();
    balanceAttachment.reset();
    smoothAttachment.reset();
    // Within a row the three attachments are dropped before the controls are touched, so nothing
    // done to a control below can reach a parameter.
    for (size_t r = 0; r < (size_t) rowCount; ++r)
    {
        rowToggleAttachments[r].reset();
        rhythmAttachments[r].reset();
        leadAttachments[r].reset();
        rowToggles[r].setLookAndFeel (nullptr);
        rhythmSliders[r].setLookAndFeel (nullptr);
        leadSliders[r].setLookAndFeel (nullptr);
    }
    // These controls were given the look-and-feel explicitly, so each has to let go of it
    // explicitly; JUCE expects no component to refer to a look-and-feel when that is deleted.
    for (juce::Component* c : { (juce::Component*) &closeButton, (juce::Component*) &masterToggle,
                                (juce::Component*) &balanceSlider, (juce::Component*) &smoothSlider })
        c->setLookAndFeel (nullptr);
    // The container is destroyed before the viewport, so the viewport is told to forget it while
    // both still exist.
    rowViewport.setViewedComponent (nullptr, false);
    // The member lookAndFeel is destroyed before the Component base class, which would otherwise
    // still refer to it.
    setLookAndFeel (nullptr);
}

// Must run after the slider's attachment has been made, because the attachment installs a text
// function of its own.
void DynControlComponent::setUpSlider (juce::Slider& slider, juce::Slider::SliderStyle style, const char* styleId,
                                       std::function<juce::String (double)> valueText)
{
    slider.setLookAndFeel (&lookAndFeel);
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // With no text box, this bubble is where the value can be read. It appears on dragging and on
    // hovering, has the overlay as its parent and stays up to 2000 ms after a hover.
    slider.setPopupDisplayEnabled (true, true, this, 2000);
    slider.setComponentID (styleId);
    slider.textFromValueFunction = std::move (valueText);
}

//======================================================================================================================
void DynControlComponent::updateColours()
{
    // The switches, not the parameters: a change made elsewhere reaches the attachments before the processor.
    const bool on = masterToggle.getToggleState();
    const auto caption = on ? UiPalette::light : UiPalette::grey;
    for (auto* label : { &balanceLabel, &rhythmHeader, &leadHeader, &smoothLabel, &paramHeader })
        label->setColour (juce::Label::textColourId, caption);
    balanceSlider.setColour (juce::Slider::trackColourId, caption);
    smoothSlider.setColour (juce::Slider::trackColourId, caption);
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, caption);

    for (size_t r = 0; r < (size_t) rowCount; ++r)
    {
        const bool rowOn = rowToggles[r].getToggleState();
        const auto track = rowOn ? dynamicControlRowColours[r] : dynamicControlRowColours[r].withAlpha ((juce::uint8) 0x80);
        rhythmSliders[r].setColour (juce::Slider::trackColourId, track);
        leadSliders[r].setColour (juce::Slider::trackColourId, track);
        rowLabels[r].setColour (juce::Label::textColourId, rowOn ? UiPalette::light : UiPalette::grey);
    }

    // The scroll bar takes its thumb colour from the look-and-feel, not from a colour of its own.
    repaint();
}

void DynControlComponent::paint (juce::Graphics& g)
{
    g.setColour (UiPalette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    g.setColour (UiPalette::panel.darker (0.3f));
    g.fillRoundedRectangle (rowViewport.getBounds().toFloat(), cornerSize);
}

// Fractions are cut to whole pixels at each step, and later sizes build on the cut values. At 1000
// x 500, s is 38, pad 15, lw 130 and top 68, which leaves the viewport 1000 - 2 * 130 = 740 wide
// between the two side columns.
void DynControlComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    cornerSize = (float) w * 0.01181f;
    const int s = (int) ((float) w * 0.038f);
    const int pad = (int) ((float) s * 0.4f);
    closeButton.setBounds (pad, pad, s, s);
    masterToggle.setBounds (w - pad - s, pad, s, s);

    const int lh = (int) ((float) h * 0.1f);
    const int lw = (int) ((float) w * 0.13f);
    balanceLabel.setBounds (w - lw, h - lh, lw, lh);
    smoothLabel.setBounds (0, h - lh, lw, lh);
    setFontIfChanged (balanceLabel, (float) lh * 0.65f);
    setFontIfChanged (smoothLabel, (float) lh * 0.65f);

    const int sw = (int) ((float) lw * 0.16f);
    const int top = 2 * pad + s;
    balanceSlider.setBounds ((int) ((float) (lw - sw) * 0.5f + (float) (w - lw)), top, sw, (h - lh) - top);
    smoothSlider.setBounds ((int) ((float) (lw - sw) * 0.5f), top, sw, (h - lh) - top);

    const int vw = (w - lw) - lw;
    rowViewport.setBounds (lw, top, vw, (int) ((float) (h - top) * 0.95f));

    const int c1 = (int) ((float) vw * 0.36f);
    const int c2 = (int) ((float) vw * 0.2f);
    // The headers are placed from right to left and set the columns for the rows. With vw 740, c1
    // is 266 and c2 148, so they start at 604, 338 and 190.
    leadHeader.setBounds (lw + vw - c1, pad, c1, s);
    rhythmHeader.setBounds (leadHeader.getX() - c1, pad, c1, s);
    paramHeader.setBounds (rhythmHeader.getX() - c2, pad, c2, s);
    for (auto* header : { &leadHeader, &rhythmHeader, &paramHeader })
        setFontIfChanged (*header, (float) s);

    const int rowH = 2 * s;
    rowContainer.setSize ((int) ((float) vw * 0.985f), rowCount * rowH);

    // What is left of the parameter column, 190 - 130 = 60 in the same example, becomes the width
    // of the row toggles. Subtracting lw turns overlay coordinates into container coordinates.
    const int n = paramHeader.getX() - lw;
    const float fh = (float) rowH * 0.5f;
    const int sh = (int) (fh * 0.6f);
    const int slw = (int) ((float) c1 * 0.8f);
    const int dy = (int) ((float) (rowH - sh) * 0.5f);
    const int dx = (int) ((float) (c1 - slw) * 0.5f);
    for (size_t r = 0; r < (size_t) rowCount; ++r)
    {
        const int y = (int) r * rowH;
        rowToggles[r].setBounds (0, y, n, rowH);
        rowLabels[r].setBounds (n, y, c2, rowH);
        // The longer names ("CH1 VOLUME") are set smaller rather than cut short in the narrow column.
        const auto room = rowLabels[r].getBorderSize().subtractedFrom (rowLabels[r].getLocalBounds()).getWidth();
        // Shrinking starts from the full height fh each time, not from the label's present font,
        // so a name grows back when the overlay is enlarged.
        setFontIfChanged (rowLabels[r],
                          UiFonts::shrunkToFit (juce::Font (fh), rowLabels[r].getText(), (float) room).getHeight());
        // dx centres a slider under its header: with c1 266 and slw 212 it is 27, so this one
        // starts at 60 + 148 + 27 = 235 in the container. That is 365 in the overlay, 27 past the
        // header's 338.
        rhythmSliders[r].setBounds (n + c2 + dx, y + dy, slw, sh);
        leadSliders[r].setBounds (rhythmSliders[r].getX() + slw + 2 * dx, y + dy, slw, sh);
    }
}
