#include "ui/UiConstants.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// Holds the three typefaces from their first use until the framework shuts down, so they go before its leak
// checks and its font machinery, not at static destruction after them.
class EmbeddedTypefaces : public juce::DeletedAtShutdown
{
public:
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get (juce::Typeface::Ptr& slot, const char* data, int size)
    {
        if (slot == nullptr)
            slot = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        return slot;
    }

    juce::Typeface::Ptr riviera, icon, display;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedTypefaces)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
} // namespace

namespace UiFonts
{
juce::Typeface::Ptr rivieraTypeface()
{
    auto* t = EmbeddedTypefaces::getInstance();
    return t->get (t->riviera, BinaryData::Riviera_otf, BinaryData::Riviera_otfSize);
}

juce::Typeface::Ptr iconTypeface()
{
    auto* t = EmbeddedTypefaces::getInstance();
    return t->get (t->icon, BinaryData::fontaudio_ttf, BinaryData::fontaudio_ttfSize);
}

juce::Typeface::Ptr displayTypeface()
{
    auto* t = EmbeddedTypefaces::getInstance();
    return t->get (t->display, BinaryData::VDS_ttf, BinaryData::VDS_ttfSize);
}

juce::Font shrunkToFit (const juce::Font& font, const juce::String& text, float width)
{
    const float textWidth = font.getStringWidthFloat (text);
    if (textWidth <= width || textWidth <= 0.0f)
        return font;
    // A hair under the exact ratio, so that rounding in the layout never tips the text back over the width.
    return font.withHeight (font.getHeight() * juce::jmax (0.0f, width) / textWidth * 0.999f);
}
} // namespace UiFonts

const std::array<juce::String, dynamicControlRowCount> dynamicControlRowNames {
    "CH1 GAIN", "CH1 VOLUME", "CH2 GAIN", "CH2 VOLUME", "OD DRIVE",
    "OD LEVEL", "CHR LEVEL",  "PHR LEVEL", "DLY LEVEL", "REV LEVEL"
};

const std::array<juce::Colour, dynamicControlRowCount> dynamicControlRowColours {
    UiPalette::green,  UiPalette::green,   UiPalette::accent, UiPalette::accent, UiPalette::orange,
    UiPalette::orange, UiPalette::skyBlue, UiPalette::rust,   UiPalette::lilac,  UiPalette::teal
};

namespace
{
// Slider values are small; the limit only keeps the conversion to an integer defined for any input.
juce::String integerPercent (double hundredths)
{
    if (! std::isfinite (hundredths))
        return "- %";
    return juce::String ((juce::int64) juce::jlimit (-1.0e15, 1.0e15, hundredths)) + " %";
}
} // namespace

juce::String percentText (double value)
{
    // rint follows the default rounding mode, round-to-nearest with ties to even.
    return integerPercent (std::rint (value * 100.0));
}

juce::String percentTextTruncated (double value)
{
    // A stored 0.29 is 28.999... once multiplied; the epsilon lifts such values over the step they mean, far below
    // the distance between two steps of 0.01.
    constexpr double epsilon = 1.0e-4;
    const double scaled = value * 100.0;
    return integerPercent (std::trunc (scaled >= 0.0 ? scaled + epsilon : scaled - epsilon));
}

juce::String decibelText (double value)
{
    if (! std::isfinite (value))
        return "- dB";
    return juce::String (value, 1) + " dB";
}
