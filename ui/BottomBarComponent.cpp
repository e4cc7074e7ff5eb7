#include "ui/BottomBarComponent.h"

#include "engine/ConsoleLog.h"
#include "engine/ParameterBinding.h"
#include "state/PresetFile.h"
#include "ui/UiConstants.h"

#include <cmath>

namespace
{
// Drops the fraction instead of rounding, so -62.5 reads "-62 dB". The value is limited before the
// cast because converting a double outside the integer's range is undefined, and infinity or NaN
// gives a dash.
juce::String integerText (double value, const char* unit)
{
    if (! std::isfinite (value))
        return juce::String ("- ") + unit;
    return juce::String ((juce::int64) juce::jlimit (-1.0e15, 1.0e15, value)) + " " + unit;
}

// Where screenshots go: the Desktop, or the home folder where there is no Desktop folder.
juce::File screenshotFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    if (desktop.isDirectory())
        return desktop;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// How long a screenshot note stands in the version label's place, in milliseconds.
constexpr int noteMs = 4000;
} // namespace

juce::String BottomBarComponent::decibelIntegerText (double value) { return integerText (value, "dB"); }
juce::String BottomBarComponent::hertzText (double value) { return integerText (value, "Hz"); }

// Keeps one decimal: 12345 Hz reads "12.3 kHz".
juce::String BottomBarComponent::kilohertzText (double value)
{
    if (! std::isfinite (value))
        return "- kHz";
    return juce::String (value / 1000.0, 1) + " kHz";
}

BottomBarComponent::BottomBarComponent (KwPluginAudioProcessor& p)
    : processor (p), logoFont (UiFonts::rivieraTypeface()), inputMeterLeft (p, KwLevelMeters::inputLeft, true),
      inputMeterRight (p, KwLevelMeters::inputRight, true), outputMeterLeft (p, KwLevelMeters::outputLeft, false),
      outputMeterRight (p, KwLevelMeters::outputRight, false), meterRepaint (this, [this] { repaintMeters(); })
{
    const std::pair<juce::Label*, const char*> labelTexts[] = {
        { &logoLabel, "KWEL" }, { &inputLabel, "INPUT" }, { &outputLabel, "OUTPUT" }, { &versionLabel, VESKA_VERSION_STRING }
    };
    for (const auto& [label, text] : labelTexts)
    {
        label->setName (text);
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, UiPalette::light);
        addAndMakeVisible (*label);
    }
    for (auto* meter : meters)
        addAndMakeVisible (*meter);

    // Each switch with its parameter and its tooltip, paired by name.
    struct SwitchSpec
    {
        juce::ToggleButton& toggle;
        const char* parameterId;
        const juce::String& glyph;
        const char* tooltip;
    };
    const SwitchSpec switches[] = { { gateToggle, "isGateOn", IconGlyph::threshold, "Noise Gate" },
                                    { lowCutToggle, "isLowCutOn", IconGlyph::high_pass, "Low Cut" },
                                    { highCutToggle, "isHighCutOn", IconGlyph::low_pass, "High Cut" } };
    for (size_t i = 0; i < std::size (switches); ++i)
    {
        auto& s = switches[i];
        s.toggle.setButtonText (s.glyph);
        toggleAttachments[i] = std::make_unique<ButtonAttachment> (processor.apvts, s.parameterId, s.toggle);
        s.toggle.setLookAndFeel (&lookAndFeel);
        s.toggle.setWantsKeyboardFocus (false);
        s.toggle.setColour (juce::ToggleButton::tickColourId, UiPalette::light);
        s.toggle.setColour (juce::ToggleButton::tickDisabledColourId, UiPalette::dark);
        s.toggle.setTooltip (s.tooltip);
        s.toggle.addListener (this);
        addAndMakeVisible (s.toggle);
    }

    screenshotButton.setAlpha (0.0f);
    screenshotButton.onClick = [this] { takeScreenshot(); };
    addAndMakeVisible (screenshotButton);

    struct SliderSpec
    {
        juce::Slider& slider;
        const char* parameterId;
        bool rotary;
        double minimum, maximum, interval;
        juce::String (*text) (double);
    };
    const SliderSpec sliders[] = {
        { gateSlider, "gateThreshold", false, -90.0, -40.0, 0.5, decibelIntegerText },
        { lowCutSlider, "lowCutFreq", false, 50.0, 150.0, 1.0, hertzText },
        { highCutSlider, "highCutFreq", false, 6000.0, 20000.0, 1.0, kilohertzText },
        { inputGainKnob, "inputGaindB", true, -20.0, 20.0, 0.5, decibelText },
        { outputGainKnob, "outputGaindB", true, -20.0, 20.0, 0.5, decibelText },
    };
    for (size_t i = 0; i < std::size (sliders); ++i)
        sliderAttachments[i] = std::make_unique<SliderAttachment> (processor.apvts, sliders[i].parameterId,
                                                                   sliders[i].slider);
    // After the attachments, so the gain knobs move in 0.5 dB steps.
    for (const auto& s : sliders)
        s.slider.setRange (s.minimum, s.maximum, s.interval);
    for (const auto& s : sliders)
    {
        s.slider.setLookAndFeel (&lookAndFeel);
        s.slider.setSliderStyle (s.rotary ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearHorizontal);
        s.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.slider.setColour (juce::Slider::rotarySliderFillColourId, UiPalette::light);
        s.slider.setPopupDisplayEnabled (true, true, this, 2000);
        addAndMakeVisible (s.slider);
    }
    lowCutSlider.setComponentID (ComponentStyleId::compactLeft);
    highCutSlider.setComponentID (ComponentStyleId::compactRight);
    for (const auto& s : sliders)
        s.slider.textFromValueFunction = s.text;
    updateTrackColours();
}

// The switches and sliders hold a pointer to the member lookAndFeel, which is taken back here
// before the members are destroyed.
BottomBarComponent::~BottomBarComponent()
{
    for (auto* slider : { &gateSlider, &lowCutSlider, &highCutSlider, &inputGainKnob, &outputGainKnob })
        slider->setLookAndFeel (nullptr);
    for (auto* toggle : { &gateToggle, &lowCutToggle, &highCutToggle })
        toggle->setLookAndFeel (nullptr);
}

void BottomBarComponent::updateTrackColours()
{
    // The switches, not the parameters: this bar hears a click before the attachments pass it on.
    const auto track = [] (const juce::ToggleButton& toggle) {
        return toggle.getToggleState() ? UiPalette::light : UiPalette::grey;
    };
    gateSlider.setColour (juce::Slider::trackColourId, track (gateToggle));
    lowCutSlider.setColour (juce::Slider::trackColourId, track (lowCutToggle));
    highCutSlider.setColour (juce::Slider::trackColourId, track (highCutToggle));
}

void BottomBarComponent::buttonClicked (juce::Button*)
{
    updateTrackColours();
    repaint();
}

// A button's onClick carries no modifier keys, so the last reported Ctrl state is kept here for
// takeScreenshot.
void BottomBarComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    ctrlHeld = modifiers.isCtrlDown();
}

void BottomBarComponent::repaintMeters()
{
    for (auto* meter : meters)
        meter->repaint();
}

// Works from the meters downwards: switches are centred in the space below them, sliders are
// centred on the switches, and captions and gain knobs fill the space between the meters and the
// logo. Sizes are cut to whole pixels before positions are derived from them, so neighbouring
// parts share exact edges.
void BottomBarComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto fw = (float) W, fh = (float) H;

    const int lw = (int) (0.4f * fw);
    const int logoY = (int) (0.38f * fh);
    logoLabel.setBounds ((int) ((float) (W - lw) * 0.5f), logoY, lw, H - logoY);
    logoLabel.setFont (logoFont.withHeight (0.4f * fh));

    const int vy = (int) (0.86f * fh);
    versionLabel.setBounds (0, vy, W, H - vy);
    versionLabel.setFont (juce::Font (0.55f * (float) (H - vy)));

    const int m = (int) (0.011538f * fw), mw = (int) (0.23078f * fw);
    const int my = (int) (0.28f * fh), mh = (int) (0.06f * fh), gap = (int) (0.015f * fh);
    const int ox = W - mw - m;
    inputMeterLeft.setBounds (m, my, mw, mh);
    inputMeterRight.setBounds (m, my + mh + gap, mw, mh);
    outputMeterLeft.setBounds (ox, my, mw, mh);
    outputMeterRight.setBounds (ox, my + mh + gap, mw, mh);

    const int s = (int) (0.34f * fh);
    const int b = inputMeterRight.getBottom();
    // Centres the switch row between the lower meter and the bottom edge. At height 210 the lower
    // meter ends at 85 and s is 71, so sy is 27 + 85 = 112.
    const int sy = (int) ((float) (H - b - s) * 0.5f + (float) b);
    gateToggle.setBounds (m, sy, s, s);
    lowCutToggle.setBounds (ox, sy, s, s);
    highCutToggle.setBounds (W - s - m, sy, s, s);

    const int sw = (int) (0.18f * fw);
    const int sh = (int) (0.35f * (float) s);
    const int ly = (int) ((float) (s - sh) * 0.5f + (float) sy);
    // Lined up to end at the input meters' right edge, m + mw.
    gateSlider.setBounds (m + mw - sw, ly, sw, sh);

    // The two cut sliders meet in the middle between the low-cut switch's left and the high-cut switch's right edge.
    const int j = (int) ((float) (ox + (W - s - m) + s) * 0.5f);
    // The high-cut slider ends sw to the right of the output meters' left edge, and the low-cut
    // slider mirrors it around j. At width 1310, ox is 993, s is 71 (height 210), m is 15 and sw
    // is 235: j is 1144 and cw is 84, giving 1060 to 1144 and 1144 to 1228.
    const int cw = ox + sw - j;
    highCutSlider.setBounds (j, ly, cw, sh);
    lowCutSlider.setBounds (j - cw, ly, cw, sh);

    const int cw2 = (int) (0.19f * fw), ch = (int) (0.29f * fh);
    // ix leaves one margin on either side of the input meters; the output side subtracts the same
    // distance from W, which makes the two captions mirror images.
    const int cy = (int) (0.97f * fh - (float) ch), ix = mw + 2 * m;
    inputLabel.setBounds (ix, cy, cw2, ch);
    outputLabel.setBounds (W - ix - cw2, cy, cw2, ch);
    const juce::Font captionFont (0.6f * (float) ch);
    inputLabel.setFont (captionFont);
    outputLabel.setFont (captionFont);

    // The knobs stand directly on their captions, so ky follows from cy and must be worked out
    // after it.
    const int k = (int) (0.52f * fh), ky = cy - k;
    inputGainKnob.setBounds ((int) ((float) (cw2 - k) * 0.5f + (float) ix), ky, k, k);
    outputGainKnob.setBounds ((int) ((float) (cw2 - k) * 0.5f + (float) (W - ix - cw2)), ky, k, k);

    screenshotButton.setBounds (logoLabel.getBounds());
}

//======================================================================================================================
void BottomBarComponent::showNote (const juce::String& text)
{
    // The note overwrites the version text, and noteEnd's callback writes the version back.
    versionLabel.setText (text, juce::dontSendNotification);
    noteEnd.callAfter (noteMs);
}

juce::File BottomBarComponent::takeScreenshot()
{
    if (! ctrlHeld)
        return {};

    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
    {
        consoleLog (LogLevel::error, "Screenshot failed: no editor to take it of");
        showNote ("Screenshot failed");
        return {};
    }

    // The editor's own area: its position in a parent window plays no part.
    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.5f);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, shot.getWidth()), juce::jmax (1, shot.getHeight()), true,
                       juce::NativeImageType());
    {
        juce::Graphics g (image);
        juce::Path corners;
        corners.addRoundedRectangle (0.0f, 0.0f, (float) image.getWidth(), (float) image.getHeight(), 70.0f);
        g.reduceClipRegion (corners);
        if (shot.isValid() && ! g.isClipEmpty())
            g.drawImageAt (shot, 0, 0);
    }

    const auto file = screenshotFolder()
                          .getChildFile ("VESKA_screenshot_" + juce::String (juce::Time::currentTimeMillis()))
                          .withFileExtension (".png");
    const bool written = statefiles::writeFileReplacing (file, [&image] (juce::OutputStream& out) {
        return juce::PNGImageFormat().writeImageToStream (image, out);
    });
    if (! written)
    {
        consoleLog (LogLevel::error, "Screenshot could not be written to %s", file.getFullPathName().toRawUTF8());
        showNote ("Screenshot failed");
        return {};
    }
    consoleLog (LogLevel::info, "Screenshot saved to %s", file.getFullPathName().toRawUTF8());
    showNote ("Screenshot saved: " + file.getFileName());
    return file;
}
