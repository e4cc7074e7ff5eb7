#include "ui/TunerComponent.h"

#include "ui/LabelHelpers.h"

#include <cmath>

namespace
{
// Letter and sharp sign per semitone, starting at A.
const std::array<const char*, 12> noteNames { "A", "A", "B", "C", "C", "D", "D", "E", "F", "F", "G", "G" };
// Shares its index with noteNames: index 3 is a plain C, index 4 is the C with the sharp sign.
constexpr std::array<bool, 12> sharpFlags { false, true, false, false, true, false, true, false, false, true, false, true };

} // namespace

//======================================================================================================================
TunerSphereComponent::TunerSphereComponent()
{
    for (auto* label : { &noteLabel, &sharpLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, UiPalette::light);
        addAndMakeVisible (*label);
    }
}

void TunerSphereComponent::setNote (const juce::String& note, bool sharp, float cents)
{
    if (note.isEmpty())
    {
        noteLabel.setText ({}, juce::dontSendNotification);
        sharpLabel.setText ({}, juce::dontSendNotification);
        ringColour = UiPalette::light;
        // Only the colour hides the sphere; its position stays as it was until the next note moves
        // it.
        sphereColour = UiPalette::transparent;
    }
    else
    {
        noteLabel.setText (note, juce::dontSendNotification);
        sharpLabel.setText (sharp ? "#" : "", juce::dontSendNotification);
        // Both limits count as in tune. The test uses the unrounded value, so 3.04 cents reads
        // "+3.0" but is not green.
        const bool inTune = cents >= -3.0f && cents <= 3.0f;
        ringColour = inTune ? UiPalette::green : UiPalette::light;
        sphereColour = inTune ? UiPalette::green : UiPalette::accent;
        sphereArea.setPosition (cents * centsScale + (float) getWidth() * 0.5f - sphereArea.getWidth() * 0.5f,
                                (float) getHeight() * 0.5f - sphereArea.getHeight() * 0.5f);
    }
    repaint();
}

// The sphere goes over the ring, and the labels, being child components, are drawn on top of both.
void TunerSphereComponent::paint (juce::Graphics& g)
{
    g.setColour (ringColour);
    g.drawEllipse (ringArea, ringThickness);
    g.setColour (sphereColour);
    g.fillEllipse (sphereArea);
}

void TunerSphereComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = getHeight();
    const auto H = (float) h;
    ringThickness = H * 0.04f;
    const float e = H - ringThickness;
    ringArea = { w * 0.5f - e * 0.5f, H * 0.5f - e * 0.5f, e, e };
    const float s = H - 4.0f * ringThickness;
    sphereArea = { w * 0.5f - s * 0.5f, H * 0.5f - s * 0.5f, s, s };
    centsScale = (w * 0.75f - s) * 0.01f;
    noteLabel.setBounds (0, 0, getWidth(), h);
    setFontIfChanged (noteLabel, H * 0.65f);
    sharpLabel.setBounds ((int) (w * 0.5f), 0, (int) (H * 0.45f), (int) (H * 0.65f));
    setFontIfChanged (sharpLabel, (float) (int) (H * 0.65f) * 0.35f);
}

//======================================================================================================================
TunerComponent::TunerComponent (KwPluginAudioProcessor& p) : processor (p)
{
    for (auto* label : { &titleLabel, &centsLabel, &minusLabel, &plusLabel, &referenceLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, UiPalette::light);
        addAndMakeVisible (*label);
    }

    muteAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts,
                                                                                             "isTunerMuted", muteToggle);
    muteToggle.setLookAndFeel (&tunerLookAndFeel);
    muteToggle.setWantsKeyboardFocus (false);
    muteToggle.setColour (juce::ToggleButton::tickColourId, tunerColour);
    muteToggle.setColour (juce::ToggleButton::tickDisabledColourId, UiPalette::dark);
    muteToggle.setTooltip ("Mute");
    muteToggle.addListener (this);
    addAndMakeVisible (muteToggle);

    pitchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts,
                                                                                              "tunerPitch", pitchSlider);
    // Must follow the attachment, which gives the slider the parameter's own range and would
    // overwrite this one. The slider gets no bounds in resized; it serves to hold, clamp and step
    // the value.
    pitchSlider.setRange (432.0, 445.0, 1.0);
    addAndMakeVisible (pitchSlider);

    updateReferenceLabel();

    for (auto* button : { &lowerButton, &higherButton })
    {
        button->setLookAndFeel (&tunerLookAndFeel);
        button->setWantsKeyboardFocus (false);
        button->addListener (this);
        button->setComponentID (ComponentStyleId::smallIcon);
        button->setColour (juce::TextButton::textColourOffId, UiPalette::light);
        button->setColour (juce::TextButton::textColourOnId, UiPalette::light.darker (0.05f));
        addAndMakeVisible (*button);
    }
    addAndMakeVisible (sphere);
}

TunerComponent::~TunerComponent()
{
    // The buttons refer to tunerLookAndFeel without owning it, so they let go while both still
    // exist.
    for (auto* button : std::initializer_list<juce::Button*> { &muteToggle, &lowerButton, &higherButton })
        button->setLookAndFeel (nullptr);
    stopTimer();
}

TunerComponent::Reading TunerComponent::readingFor (double f, double reference)
{
    // The negated comparison also catches NaN; infinity would make every step below meaningless.
    if (! (f >= 20.0) || ! std::isfinite (f) || ! (reference > 0.0) || ! std::isfinite (reference))
        return {};
    // Signed distance from the reference in whole semitones: 261.63 Hz at 440 Hz gives -9.
    const double n = std::nearbyint (12.0 * std::log2 (f / reference)); // ties to even in the default mode
    Reading r;
    // Measured from the nearest note, not from the reference, so it stays within about 50 cents
    // either way: 450 Hz at 440 Hz gives n = 0 and +38.9 cents.
    r.cents = 1200.0 * std::log2 (f / (reference * std::exp2 (n / 12.0)));
    // The remainder keeps the sign of n, so notes below the reference need the shift into 0 to 11:
    // -9 becomes 3, which is C.
    auto i = (long long) n % 12;
    if (i < 0)
        i += 12;
    r.note = noteNames[(size_t) i];
    r.sharp = sharpFlags[(size_t) i];
    return r;
}

juce::String TunerComponent::centsText (double cents)
{
    // The sign is chosen before rounding and the magnitude carries none, so -0.04 reads "-0.0" and
    // exact zero "+0.0".
    return (cents >= 0.0 ? "+" : "-") + juce::String (std::abs (cents), 1);
}

void TunerComponent::visibilityChanged()
{
    // Looks at this component's own visible flag, so the page itself has to be hidden for the
    // timer to stop.
    if (isVisible())
        startTimer (41);
    else
        stopTimer();
}

void TunerComponent::timerCallback()
{
    const auto r = readingFor (processor.getDetectedFrequency(), pitchSlider.getValue());
    sphere.setNote (r.note, r.sharp, (float) r.cents);
    centsLabel.setText (r.note.isEmpty() ? juce::String() : centsText (r.cents), juce::dontSendNotification);
}

void TunerComponent::buttonClicked (juce::Button* button)
{
    // The slider clamps at 432 and 445, so a step beyond either end changes nothing. The mute
    // switch matches neither branch: its attachment updates the parameter, and only the repaint is
    // left to do here.
    if (button == &lowerButton)
        pitchSlider.setValue (pitchSlider.getValue() - 1.0, juce::sendNotificationAsync);
    else if (button == &higherButton)
        pitchSlider.setValue (pitchSlider.getValue() + 1.0, juce::sendNotificationAsync);
    repaint();
}

void TunerComponent::updateReferenceLabel()
{
    referenceLabel.setText (juce::String ((int) pitchSlider.getValue()), juce::dontSendNotification);
}

void TunerComponent::paint (juce::Graphics& g)
{
    // Picks up values that reached the slider through its attachment as well as those from the
    // buttons.
    updateReferenceLabel();
    g.setColour (UiPalette::light);
    g.fillRoundedRectangle (scaleBar, scaleBar.getHeight() * 0.5f);
    // Painted after the bar to blank out its middle, so that the bar does not run through the
    // ring.
    g.setColour (UiPalette::panel);
    g.fillEllipse (centreDisc);
}

void TunerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = (int) ((float) h * 0.25f);
    titleLabel.setBounds (0, 0, w, c);
    setFontIfChanged (titleLabel, (float) c * 0.7f);
    const int r = (int) ((float) w * 0.135f);
    referenceLabel.setBounds (w - r, 0, r, c);
    setFontIfChanged (referenceLabel, (float) c * 0.55f);
    lowerButton.setBounds (w - r, 0, c, c);
    higherButton.setBounds (w - c, 0, c, c);
    muteToggle.setBounds (0, 0, c, c);

    const int bw = (int) ((float) w * 0.82f);
    const int bx = (int) ((float) (w - bw) * 0.5f);
    const int by = (int) ((float) h * 0.53f);
    const int bh = (int) ((float) h * 0.02f);
    scaleBar = juce::Rectangle<int> (bx, by, bw, bh).toFloat();

    const int ly = (int) ((float) bh * 0.5f + (float) by - (float) bx * 0.5f - 1.5f);
    minusLabel.setBounds (0, ly, bx, bx);
    setFontIfChanged (minusLabel, (float) bx * 0.25f);
    plusLabel.setBounds (bw + bx, ly, bx, bx);
    setFontIfChanged (plusLabel, (float) bx * 0.25f);

    const int g = (int) ((float) h * 0.2f);
    centsLabel.setBounds (0, h - g, (int) ((float) w * 0.995f), g);
    setFontIfChanged (centsLabel, (float) g * 0.5f);

    const int k = (int) ((float) h * 0.5f);
    const int sy = (int) ((float) bh * 0.5f + (float) by - (float) k * 0.5f);
    sphere.setBounds (bx, sy, bw, k);
    centreDisc = { (float) bw * 0.5f + (float) bx - (float) k * 0.5f, (float) sy, (float) k, (float) k };
}
