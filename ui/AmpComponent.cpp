#include "ui/AmpComponent.h"

#include "engine/ParameterBinding.h"
#include "ui/UiConstants.h"

namespace
{
// One row per slider: the parameter it is attached to, whether it turns or slides, and the range
// and step it gets once attached.
struct KnobSpec
{
    const char* parameterId;
    bool rotary;
    double minimum, maximum, interval;
};

// In the order of AmpComponent::KnobIndex.
const KnobSpec knobSpecs[AmpComponent::knobCount] = {
    { "gain_1", true, 0.0, 1.0, 0.01 },     { "volume_1", true, -12.0, 12.0, 0.5 }, { "gain_2", true, 0.0, 1.0, 0.01 },
    { "volume_2", true, -12.0, 12.0, 0.5 }, { "treble_1", false, -9.0, 9.0, 0.5 },  { "middle_1", false, -9.0, 9.0, 0.5 },
    { "bass_1", false, -9.0, 9.0, 0.5 },    { "treble_2", false, -9.0, 9.0, 0.5 },  { "middle_2", false, -9.0, 9.0, 0.5 },
    { "bass_2", false, -9.0, 9.0, 0.5 },
};

// Two runs of six, one per channel: the titles sit at 0 and 6, the captions at 1 to 5 and 7 to 11.
// paint and resized use these positions as plain numbers.
const char* const labelTexts[12] = { "CH 1", "GAIN", "VOLUME", "TREBLE", "MIDDLE", "BASS",
                                     "CH 2", "GAIN", "VOLUME", "TREBLE", "MIDDLE", "BASS" };

// KnobIndex is not grouped by channel: 0, 1 and 4 to 6 give true, while 2, 3 and 7 to 9 belong to
// channel two.
bool isChannelOne (int knob)
{
    return knob == AmpComponent::gain1 || knob == AmpComponent::volume1
           || (knob >= AmpComponent::treble1 && knob <= AmpComponent::bass1);
}
} // namespace

AmpComponent::AmpComponent (KwPluginAudioProcessor& p)
    : processor (p), titleFont (UiFonts::rivieraTypeface()), channelTwoColour (UiPalette::accent),
      channelOneColour (UiPalette::green), channelOneGlyph (IconGlyph::ch_1), channelTwoGlyph (IconGlyph::ch_2),
      powerAttachment (p.apvts, "isAmpOn", powerToggle), channelAttachment (p.apvts, "ch1orCh2", channelToggle)
{
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i].setName (labelTexts[i]);
        labels[i].setText (labelTexts[i], juce::dontSendNotification);
        labels[i].setJustificationType (juce::Justification::centred);
        addAndMakeVisible (labels[i]);
    }

    for (auto* toggle : { &powerToggle, &channelToggle })
    {
        toggle->setLookAndFeel (&lookAndFeel);
        toggle->setWantsKeyboardFocus (false);
        toggle->addListener (this);
    }
    powerToggle.setComponentID (ComponentStyleId::power);
    addAndMakeVisible (powerToggle);
    channelToggle.setComponentID (ComponentStyleId::smallIcon);
    channelToggle.setTooltip ("CH1/CH2");
    addAndMakeVisible (channelToggle);

    for (size_t i = 0; i < knobs.size(); ++i)
        knobAttachments[i] = std::make_unique<SliderAttachment> (processor.apvts, knobSpecs[i].parameterId, knobs[i]);
    // After the attachments: the controls move in their own steps, finer than the parameters'.
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setRange (knobSpecs[i].minimum, knobSpecs[i].maximum, knobSpecs[i].interval);

    knobs[gain1].setName (IconGlyph::gain);
    knobs[volume1].setName (IconGlyph::volume);
    knobs[gain2].setName (IconGlyph::gain);
    knobs[volume2].setName (IconGlyph::volume);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSliderStyle (knobSpecs[i].rotary ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearHorizontal);
        knob.setComponentID (ComponentStyleId::bidirectional);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setPopupDisplayEnabled (true, true, this, 2000);
        knob.textFromValueFunction = decibelText;
        addAndMakeVisible (knob);
    }
    knobs[gain1].textFromValueFunction = percentTextTruncated;
    knobs[gain2].textFromValueFunction = percentTextTruncated;
    updateColours();
}

// Takes the pointer to the member lookAndFeel back from each control that was given it; the labels
// never were.
AmpComponent::~AmpComponent()
{
    powerToggle.setLookAndFeel (nullptr);
    channelToggle.setLookAndFeel (nullptr);
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
}

void AmpComponent::buttonClicked (juce::Button*)
{
    updateColours();
    repaint();
}

void AmpComponent::updateColours()
{
    using namespace UiPalette;
    // The switches, not the parameters: this panel hears a click before the attachments pass it on.
    const bool on = powerToggle.getToggleState();
    const bool two = channelToggle.getToggleState();
    const bool oneLit = on && ! two, twoLit = on && two;

    channelToggle.setColour (juce::ToggleButton::tickColourId, on ? accent : dark);
    channelToggle.setColour (juce::ToggleButton::tickDisabledColourId, on ? green : dark);
    channelToggle.setButtonText (two ? channelTwoGlyph : channelOneGlyph);

    const auto selected = two ? channelTwoColour : channelOneColour;
    powerToggle.setColour (juce::ToggleButton::tickColourId, selected);
    powerToggle.setColour (juce::ToggleButton::tickDisabledColourId, selected.withAlpha ((juce::uint8) 0x80));

    for (size_t i = 1; i <= 5; ++i)
        labels[i].setColour (juce::Label::textColourId, oneLit ? light : grey);
    for (size_t i = 7; i <= 11; ++i)
        labels[i].setColour (juce::Label::textColourId, twoLit ? light : grey);
    labels[0].setColour (juce::Label::textColourId, oneLit ? green : dark);
    labels[6].setColour (juce::Label::textColourId, twoLit ? accent : dark);

    for (int i = 0; i < knobCount; ++i)
    {
        const bool one = isChannelOne (i);
        const bool lit = one ? oneLit : twoLit;
        auto& knob = knobs[(size_t) i];
        knob.setColour (juce::Slider::rotarySliderFillColourId, lit ? light : grey);
        knob.setColour (juce::Slider::trackColourId, lit ? light : grey);
        knob.setColour (juce::Slider::thumbColourId, lit ? (one ? green : accent) : dark);
    }
}

void AmpComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto fw = (float) W, fh = (float) H;
    const int cx = (int) (0.5f * fw);

    const int s1 = (int) (0.0787f * fw);
    channelToggle.setBounds ((int) ((float) (W - s1) * 0.5f), (int) (0.4468f * fh), s1, s1);
    const int s2 = (int) (0.0433f * fw);
    powerToggle.setBounds ((int) ((float) (W - s2) * 0.5f), (int) (0.0638f * fh), s2, s2);

    // The knobs are placed outwards from the centre. At 1010 by 400, k is 152, g is 80 and cx is
    // 505: volume1 starts at 273 and gain1 at 41, volume2 at 585 and gain2 at 817, which leaves 41
    // pixels free at either edge.
    const int k = (int) (0.382f * fh), g = (int) (0.08f * fw), ky = (int) (0.07f * fh);
    knobs[volume1].setBounds (cx - g - k, ky, k, k);
    knobs[volume2].setBounds (cx + g, ky, k, k);
    knobs[gain1].setBounds (knobs[volume1].getX() - g - k, ky, k, k);
    knobs[gain2].setBounds (knobs[volume2].getX() + k + g, ky, k, k);

    const int ch = (int) (0.15f * fh);
    const juce::Font captionFont ((float) (int) (0.7f * (float) ch));
    const std::pair<size_t, int> captionUnder[] = { { 1, gain1 }, { 2, volume1 }, { 7, gain2 }, { 8, volume2 } };
    for (const auto& [label, knob] : captionUnder)
    {
        const auto& b = knobs[(size_t) knob].getBounds();
        labels[label].setBounds (b.getX(), b.getY() + k, k, ch);
        labels[label].setFont (captionFont);
    }

    const int F = (int) (0.192f * fw), sh = (int) (0.038f * fh), lw = (int) (0.104f * fw);
    const int rh = (int) (0.115f * fh), gap = (int) (0.043f * fw), ry = (int) (0.644f * fh);
    const int dy = (int) ((float) (rh - sh) * 0.5f);
    const juce::Font rowFont ((float) (int) (0.7f * (float) rh));
    // Each tone row runs outwards from the centre as gap, slider, caption, and the title takes the
    // rest. At width 1010, F is 193, lw 105 and gap 43, so x3 is 164 and x9 is 741; both titles
    // are then 164 wide.
    const int x3 = cx - lw - gap - F, x9 = cx + gap + F;
    for (int row = 0; row < 3; ++row)
    {
        const int y = ry + row * rh;
        auto& left = labels[(size_t) (3 + row)];
        auto& right = labels[(size_t) (9 + row)];
        left.setBounds (x3, y, lw, rh);
        right.setBounds (x9, y, lw, rh);
        left.setFont (rowFont);
        right.setFont (rowFont);
        knobs[(size_t) (treble1 + row)].setBounds (cx - gap - F, y + dy, F, sh);
        knobs[(size_t) (treble2 + row)].setBounds (cx + gap, y + dy, F, sh);
    }

    // Only the typeface is carried over from the stored font; the height is worked out afresh, so
    // repeated resizing does not add up.
    titleFont = titleFont.withHeight (0.55f * (float) (3 * rh));
    labels[0].setBounds (0, ry, x3, 3 * rh);
    labels[6].setBounds (x9 + lw, ry, W - x9 - lw, 3 * rh);
    labels[0].setFont (titleFont);
    labels[6].setFont (titleFont);
}
