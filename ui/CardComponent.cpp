#include "ui/CardComponent.h"

#include "ui/LabelHelpers.h"

CardComponent::CardComponent (KwPluginAudioProcessor& p) : processor (p)
{
    setLookAndFeel (&cardLookAndFeel);
}

// The look-and-feel is a member and is destroyed before the Component base, so the card has to let
// go of it first.
CardComponent::~CardComponent()
{
    setLookAndFeel (nullptr);
}

void CardComponent::setTitle (const juce::String& text)
{
    titleLabel.setText (text, juce::dontSendNotification);
    if (titleLabel.getJustificationType() != juce::Justification::centred)
        titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);
}

void CardComponent::setPowerParameter (const juce::String& parameterId)
{
    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts,
                                                                                              parameterId, powerToggle);
    powerToggle.setWantsKeyboardFocus (false);
    powerToggle.setColour (juce::ToggleButton::tickColourId, cardColour);
    powerToggle.setColour (juce::ToggleButton::tickDisabledColourId, cardColour.withAlpha ((juce::uint8) 0x80));
    // The editor paints the plate under the card darker while it is off: the card's area must be redrawn.
    powerToggle.onClick = [this] {
        updateColours();
        repaint();
    };
    powerToggle.setComponentID (ComponentStyleId::power);
    addAndMakeVisible (powerToggle);
    updateColours();
}

void CardComponent::addSpilloverToggle (const juce::String& parameterId)
{
    spilloverAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, parameterId, spilloverToggle);
    spilloverToggle.setWantsKeyboardFocus (false);
    spilloverToggle.setComponentID (ComponentStyleId::smallIcon);
    spilloverToggle.setTooltip ("Spillover");
    spilloverToggle.setColour (juce::ToggleButton::tickColourId, UiPalette::light);
    spilloverToggle.setColour (juce::ToggleButton::tickDisabledColourId, UiPalette::dark);
    addAndMakeVisible (spilloverToggle);
}

void CardComponent::addKnob (const juce::String& caption, const juce::String& glyph, const juce::String& parameterId,
                             float min, float max, float interval, TextFromValue textFromValue, Callback onValueChange)
{
    auto knob = std::make_unique<juce::Slider>();
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts,
                                                                                              parameterId, *knob);
    auto label = std::make_unique<juce::Label> (juce::String(), caption);

    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob->setName (glyph); // the look-and-feel draws the knob's name as its icon
    knob->setPopupDisplayEnabled (true, true, this, 2000);
    knob->setRange (min, max, interval); // keeps the parameter's skew
    if (textFromValue)
        knob->textFromValueFunction = std::move (textFromValue);
    if (onValueChange)
        knob->onValueChange = std::move (onValueChange);
    addAndMakeVisible (*knob);

    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*label);

    knobs.add (knob.release());
    knobAttachments.add (attachment.release());
    captions.add (label.release());
    updateColours();
}

void CardComponent::addModeSlider (const juce::String& parameterId, float min, float max, float interval,
                                   Callback onValueChange)
{
    auto slider = std::make_unique<juce::Slider>();
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts,
                                                                                              parameterId, *slider);
    slider->setRange (min, max, interval);
    if (onValueChange)
        slider->onValueChange = std::move (onValueChange);
    addAndMakeVisible (*slider);
    // The slider joins modeSliders before its callback runs, so the callback can already find it
    // there. The call goes through the slider because the parameter onValueChange has been moved
    // from.
    auto* added = modeSliders.add (slider.release());
    modeSliderAttachments.add (attachment.release());
    if (added->onValueChange)
        added->onValueChange();
}

void CardComponent::addToggle (const juce::String& parameterId, const juce::String& styleId,
                               const juce::String& tooltip, const juce::String& offText, const juce::String& onText,
                               juce::Colour tickDisabledColour, juce::Colour tickColour, Callback onClick)
{
    auto button = std::make_unique<juce::ToggleButton>();
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts,
                                                                                              parameterId, *button);
    button->setWantsKeyboardFocus (false);
    auto* b = button.get();
    // The raw pointer stays valid because the lambda is stored in the button it points to.
    b->onClick = [b, offText, onText, callback = std::move (onClick)] {
        onToggleClicked (*b, offText, onText, callback);
    };
    // This first run sets the text for the parameter's current state and also runs the caller's
    // callback. The button is not in toggles yet, so a callback must not look it up there.
    b->onClick();
    b->setComponentID (styleId);
    b->setTooltip (tooltip);
    b->setColour (juce::ToggleButton::tickColourId, tickColour);
    b->setColour (juce::ToggleButton::tickDisabledColourId, tickDisabledColour);
    addAndMakeVisible (*b);
    toggles.add (button.release());
    toggleAttachments.add (attachment.release());
}

void CardComponent::onToggleClicked (juce::ToggleButton& button, const juce::String& offText,
                                     const juce::String& onText, const Callback& callback)
{
    // The text is switched before the callback, which therefore sees the button already in its new
    // state.
    button.setButtonText (button.getToggleState() ? onText : offText);
    if (callback)
        callback();
}

juce::Colour CardComponent::powerColour() const
{
    return powerToggle.getToggleState() ? cardColour : UiPalette::dark;
}

void CardComponent::updateColours()
{
    const auto text = powerToggle.getToggleState() ? UiPalette::light : UiPalette::grey;
    const auto thumb = powerColour();
    titleLabel.setColour (juce::Label::textColourId, text);
    for (int i = 0; i < knobs.size(); ++i)
    {
        captions[i]->setColour (juce::Label::textColourId, text);
        knobs[i]->setColour (juce::Slider::rotarySliderFillColourId, text);
        knobs[i]->setColour (juce::Slider::thumbColourId, thumb);
    }
}

void CardComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float d = h * 0.25f;
    titleLabel.setBounds (0, 0, (int) w, (int) d);
    // The title stays between the corner squares (power switch right, mode button left) and centred on the card:
    // a long one is set smaller rather than run under the switch.
    const int corner = (int) d;
    const juce::BorderSize<int> titleBorder (1, corner, 1, corner);
    if (titleLabel.getBorderSize() != titleBorder)
        titleLabel.setBorderSize (titleBorder);
    const auto room = (float) titleBorder.subtractedFrom (titleLabel.getLocalBounds()).getWidth();
    const auto titleFont = UiFonts::shrunkToFit (juce::Font (d * 0.7f, juce::Font::plain), titleLabel.getText(), room);
    setFontIfChanged (titleLabel, titleFont.getHeight());
    powerToggle.setBounds ((int) (w - d), 0, (int) d, (int) d);
    spilloverToggle.setBounds ((int) (w - d), (int) (h - d), (int) d, (int) d);
    layOutKnobRow (w);
}

void CardComponent::layOutKnobRow (float width)
{
    if (knobs.isEmpty())
        return;
    const auto h = (float) getHeight();
    const float cw = width / (float) captions.size();
    const float r = h * 0.2f;
    const float y = h * 0.98f - r;
    const float k = h * 0.5f;
    const float ky = (y - k) * 0.98f;
    for (int i = 0; i < knobs.size(); ++i)
    {
        auto& caption = *captions[i];
        caption.setBounds ((int) ((float) i * cw), (int) y, (int) cw, (int) r);
        setFontIfChanged (caption, r * 0.7f);
        const auto cx = (float) (caption.getX() + caption.getWidth() / 2);
        knobs[i]->setBounds ((int) (cx - h * 0.25f), (int) ky, (int) k, (int) k);
    }
}
