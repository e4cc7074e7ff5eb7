#include "ui/DelayComponent.h"

#include "ui/LabelHelpers.h"

DelayComponent::DelayComponent (KwPluginAudioProcessor& p)
    : CardComponent (p), hasSync (! juce::JUCEApplicationBase::isStandaloneApp())
{
    isDelaySyncOnRaw = params::raw (processor.apvts, "isDelaySyncOn");

    setTitle ("DELAY");
    cardColour = UiPalette::lilac;
    addKnob ("LEVEL", IconGlyph::volume_alt, "delayLevel", 0.0f, 1.0f, 0.01f, percentText, {});
    addKnob ("FEEDBACK", IconGlyph::feedback, "delayFeedback", 0.0f, 1.0f, 0.01f, percentText, {});
    addKnob ({}, IconGlyph::time_division, "delayTimeDivision", 0.0f, 14.0f, 1.0f, {},
             [this] { updateDivisionLabel(); });
    addKnob ({}, IconGlyph::bpm, "delayBpm", (float) lowestBpm, (float) highestBpm, 1.0f, {},
             [this] { updateBpmLabel(); });
    for (auto* knob : { &divisionKnob(), &bpmKnob() })
    {
        knob->setPopupDisplayEnabled (false, false, this, 2000);
        knob->onValueChange();
    }

    auto& caption = bpmCaption();
    caption.setColour (juce::Label::outlineWhenEditingColourId, UiPalette::transparent);
    caption.setEditable (true, false, false);
    caption.onTextChange = [this] { onBpmTextChanged(); };
    caption.onEditorShow = [this] { centreLabelEditor (bpmCaption()); };

    addToggle ("isDelayDigitalAnalog", ComponentStyleId::bigIcon, "Digital/Analog", IconGlyph::digital_delay,
               IconGlyph::analog_delay, UiPalette::lilac, UiPalette::lilac, [] {});
    addToggle ("isDelayMonoStereo", ComponentStyleId::bigIcon, "Mono/Stereo", IconGlyph::delay_mono,
               IconGlyph::delay_stereo, UiPalette::lilac, UiPalette::lilac, [] {});
    if (hasSync)
    {
        addToggle ("isDelaySyncOn", ComponentStyleId::smallIcon, "Sync", IconGlyph::sync, IconGlyph::sync,
                   UiPalette::dark, UiPalette::light, [] {});
        startTimer (1000);
    }
    addSpilloverToggle ("isDelaySpillOverOn");
    setPowerParameter ("isDelayOn");
}

DelayComponent::~DelayComponent()
{
    stopTimer();
}

void DelayComponent::updateDivisionLabel()
{
    const auto i = (size_t) juce::jlimit (0, (int) divisionNames.size() - 1, (int) divisionKnob().getValue());
    divisionCaption().setText (divisionNames[i], juce::dontSendNotification);
}

void DelayComponent::updateBpmLabel()
{
    // Sent without notification, so writing the caption does not come back through
    // onBpmTextChanged.
    bpmCaption().setText (juce::String ((int) bpmKnob().getValue()), juce::dontSendNotification);
}

// Reads leading spaces, one optional sign and the digits that follow, and ignores the rest: "+120
// bpm" gives 120 and "99.9" gives 99. Text without digits counts as 0 and meets the same range
// check.
std::optional<int> DelayComponent::tempoFromText (const juce::String& text)
{
    auto t = text.getCharPointer();
    while (t.isWhitespace())
        ++t;
    bool negative = false;
    if (*t == '+' || *t == '-')
        negative = (t.getAndAdvance() == '-');
    // Saturates far above the range, so a long digit run stays out of range instead of wrapping into it.
    long long v = 0;
    while (t.isDigit())
        v = std::min (v * 10 + (t.getAndAdvance() - '0'), 1000000LL);
    if (negative)
        v = -v;
    if (v < lowestBpm || v > highestBpm)
        return std::nullopt;
    return (int) v;
}

// A rejected entry is replaced by the knob's current tempo, so the caption does not keep a value
// that was not applied.
void DelayComponent::onBpmTextChanged()
{
    if (const auto v = tempoFromText (bpmCaption().getText()))
        bpmKnob().setValue (*v, juce::sendNotificationAsync);
    else
        updateBpmLabel();
}

// While sync is on, the knob is locked and follows the host's tempo, up to about a second late.
// The slider clamps a tempo outside its own range.
void DelayComponent::timerCallback()
{
    if (! params::isOn (isDelaySyncOnRaw))
    {
        bpmKnob().setEnabled (true);
        return;
    }
    bpmKnob().setEnabled (false);
    const int bpm = processor.hostBpm.load();
    if ((int) bpmKnob().getValue() != bpm)
        bpmKnob().setValue (bpm, juce::sendNotificationAsync);
}

void DelayComponent::updateColours()
{
    CardComponent::updateColours();
    const auto c = powerColour();
    // The two mode switches come first among the toggles; they may not be added yet.
    for (int i = 0; i < juce::jmin (2, toggles.size()); ++i)
    {
        toggles[i]->setColour (juce::ToggleButton::tickColourId, c);
        toggles[i]->setColour (juce::ToggleButton::tickDisabledColourId, c);
    }
}

void DelayComponent::paint (juce::Graphics& g)
{
    g.setColour (powerColour());
    g.fillRoundedRectangle (modeBar, modeBar.getHeight() * 0.5f);
}

void DelayComponent::resized()
{
    CardComponent::resized();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (hasSync)
        toggles[2]->setBounds (0, 0, powerToggle.getWidth(), powerToggle.getHeight());
    // Lays the row out again in the left 80 percent, leaving room for the mode bar and its two
    // toggles.
    layOutKnobRow (w * 0.8f);

    const auto& tempo = bpmKnob().getBounds();
    // Centres the bar between the tempo knob and the right edge, level with the knob's middle. At
    // 500 x 200 the knob ends at x = 400, so the bar runs from 415 to 485 at y = 102, with one
    // toggle ending at its top and the other starting at its bottom, 106.
    modeBar = { ((float) (tempo.getX() + tempo.getWidth()) + w - w * 0.14f) * 0.5f,
                (float) (tempo.getY() + tempo.getHeight() / 2) - h * 0.02f * 0.5f, w * 0.14f, h * 0.02f };
    const int s = (int) (h * 0.5f);
    const int bx = (int) (modeBar.getX() + modeBar.getWidth() * 0.5f - h * 0.25f);
    toggles[0]->setBounds (bx, (int) (modeBar.getY() - h * 0.5f), s, s);
    toggles[1]->setBounds (bx, (int) (modeBar.getBottom()), s, s);
}
