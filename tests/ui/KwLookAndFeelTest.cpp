#include "UiTestSupport.h"
#include "ui/KwLookAndFeel.h"
#include "ui/UiConstants.h"

namespace
{
// A control painted alone, with the look-and-feel set on it.
template <typename ComponentType>
juce::Image paintAlone (ComponentType& c, KwLookAndFeel& laf, int w, int h)
{
    c.setLookAndFeel (&laf);
    c.setBounds (0, 0, w, h);
    auto image = c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
    c.setLookAndFeel (nullptr);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b) { return uitest::compareImages (a, b, 0).pixelsOver == 0; }

int opaquePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    return n;
}

TEST (KwLookAndFeel, StyleIdsAreComparedExactly)
{
    KwLookAndFeel laf;
    const auto toggleImage = [&laf] (const char* id, const juce::String& text) {
        juce::ToggleButton t (text);
        t.setComponentID (id);
        t.setToggleState (true, juce::dontSendNotification);
        t.setColour (juce::ToggleButton::tickColourId, UiPalette::light);
        return paintAlone (t, laf, 40, 40);
    };
    // "pwr" draws the power glyph whatever the text; "PWR" and "pwr " are plain toggles showing their text.
    EXPECT_TRUE (sameImage (toggleImage ("pwr", "A"), toggleImage ("", IconGlyph::power)));
    EXPECT_FALSE (sameImage (toggleImage ("pwr", "A"), toggleImage ("", "A")));
    EXPECT_TRUE (sameImage (toggleImage ("PWR", "A"), toggleImage ("", "A")));
    EXPECT_TRUE (sameImage (toggleImage ("pwr ", "A"), toggleImage ("", "A")));
}

TEST (KwLookAndFeel, IconButtonsHaveNoBackgroundTextButtonsAnOutline)
{
    KwLookAndFeel laf;
    const auto buttonImage = [&laf] (const char* id) {
        juce::TextButton b;
        b.setComponentID (id);
        b.setColour (juce::TextButton::textColourOffId, UiPalette::light);
        return paintAlone (b, laf, 100, 40);
    };
    // The outline runs 3 pixels in from the edge at a thickness of 3.
    const juce::Rectangle<int> outlineEdge (20, 2, 60, 3);
    EXPECT_EQ (opaquePixels (buttonImage ("icn"), { 0, 0, 100, 40 }), 0);
    EXPECT_GT (opaquePixels (buttonImage ("txt"), outlineEdge), 100);
    EXPECT_GT (opaquePixels (buttonImage ("stxt"), outlineEdge), 100);
    EXPECT_EQ (opaquePixels (buttonImage ("xtxt"), { 0, 0, 100, 40 }), 0);
}

TEST (KwLookAndFeel, LinearSliderAtItsStartShowsADot)
{
    KwLookAndFeel laf;
    struct Case
    {
        juce::Slider::SliderStyle style;
        const char* id;
        double value;
        juce::Point<int> probe; // inside the value track's dot, clear of the dark background track
        bool dot;
    };
    // Horizontal 200 x 20: track area 10..190 (thumb radius 10). Vertical 20 x 200 likewise.
    const Case cases[] = {
        { juce::Slider::LinearHorizontal, "", 0.0, { 10, 10 }, true },
        { juce::Slider::LinearHorizontal, "bdsl", 0.5, { 100, 10 }, true },
        { juce::Slider::LinearVertical, "", 0.0, { 10, 190 }, false },
        { juce::Slider::LinearVertical, "bdsl", 0.5, { 10, 100 }, true },
    };
    for (const auto& c : cases)
    {
        juce::Slider s (c.style, juce::Slider::NoTextBox);
        s.setRange (0.0, 1.0);
        s.setValue (c.value);
        s.setComponentID (c.id);
        s.setColour (juce::Slider::trackColourId, juce::Colours::red);
        const bool vertical = c.style == juce::Slider::LinearVertical;
        const auto image = paintAlone (s, laf, vertical ? 20 : 200, vertical ? 200 : 20);
        const auto pixel = image.getPixelAt (c.probe.x, c.probe.y);
        EXPECT_EQ (pixel.getRed() > 200 && pixel.getGreen() < 60, c.dot) << c.id << " " << c.value;
    }
}

TEST (KwLookAndFeel, CompactSliderTrackRunsFromItsSquaredEnd)
{
    KwLookAndFeel laf;
    juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    s.setRange (0.0, 1.0);
    s.setValue (0.0);
    s.setComponentID ("cpslL");
    s.setColour (juce::Slider::trackColourId, juce::Colours::red);
    const auto image = paintAlone (s, laf, 200, 20);
    // At its minimum the value track spans the whole length, drawn from the right end.
    for (int x : { 20, 100, 180 })
        EXPECT_GT (image.getPixelAt (x, 10).getRed(), 200) << x;
}

TEST (KwLookAndFeel, PopupMenuRowsAndTooltip)
{
    KwLookAndFeel laf;
    int w = 0, h = 0;
    laf.getIdealPopupMenuItemSize ("Item", false, 0, w, h);
    EXPECT_EQ (h, 13);
    laf.getIdealPopupMenuItemSize ("Item", false, 30, w, h);
    EXPECT_EQ (h, 30);
    laf.getIdealPopupMenuItemSize ("", true, 30, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 3);
    EXPECT_EQ (laf.getPopupMenuBorderSize(), 4);
    EXPECT_EQ (laf.getMenuWindowFlags(), 0);

    // A square dark box: the very corner is painted.
    juce::Image tip (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (tip);
        laf.drawTooltip (g, "Noise Gate", 120, 30);
    }
    EXPECT_EQ (tip.getPixelAt (0, 0).getARGB(), UiPalette::dark.getARGB());
    EXPECT_EQ (tip.getPixelAt (119, 29).getARGB(), UiPalette::dark.getARGB());
}

TEST (KwLookAndFeel, FileRowsShowTheFileNameOnEveryPlatform)
{
    struct Case
    {
        const char* path;
        const char* text;
    };
    for (const auto& c : { Case { "/home/user/irs/Brit Classic.wav", "BRIT CLASSIC" },
                           Case { "/tmp/C:\\irs\\My.IR.wav", "MY.IR" }, Case { "/data/noextension", "NOEXTENSION" },
                           Case { "/data/dir.v2/file", "FILE" } })
        EXPECT_EQ (KwLookAndFeel::fileRowText (juce::File (c.path)), juce::String (c.text)) << c.path;
}

TEST (KwLookAndFeel, ComboBoxDrawsOnlyItsTextUnlessCabinetStyle)
{
    KwLookAndFeel laf;
    const auto boxImage = [&laf] (const char* id) {
        juce::ComboBox box;
        box.setComponentID (id);
        return paintAlone (box, laf, 150, 30);
    };
    EXPECT_EQ (opaquePixels (boxImage (""), { 0, 0, 150, 30 }), 0);
    EXPECT_GT (opaquePixels (boxImage ("cabcb"), { 130, 0, 15, 30 }), 5); // the chevron
}
} // namespace

// Some icons are wider than their em (the dynamic-control chart is 8/7 of it): at the icon sizes of a square button
// they would overflow it, and fitted text that may not squeeze draws nothing then.
TEST (KwLookAndFeel, EveryIconGlyphShowsInASquareButtonOfEveryIconStyle)
{
    KwLookAndFeel laf;
    for (juce::juce_wchar codePoint = 0xf101; codePoint <= 0xf134; ++codePoint)
    {
        if (codePoint == 0xf12f) // the font leaves this one out
            continue;
        const auto glyph = IconGlyph::glyphAt (codePoint);
        for (const char* id : { ComponentStyleId::icon, ComponentStyleId::smallIcon })
        {
            juce::TextButton b (glyph);
            b.setComponentID (id);
            b.setColour (juce::TextButton::textColourOffId, UiPalette::light);
            EXPECT_GT (opaquePixels (paintAlone (b, laf, 40, 40), { 0, 0, 40, 40 }), 20)
                << "text button " << id << " U+" << juce::String::toHexString ((int) codePoint);
        }
        for (const char* id : { ComponentStyleId::smallIcon, ComponentStyleId::bigIcon, "" })
        {
            juce::ToggleButton t (glyph);
            t.setComponentID (id);
            t.setToggleState (true, juce::dontSendNotification);
            t.setColour (juce::ToggleButton::tickColourId, UiPalette::light);
            EXPECT_GT (opaquePixels (paintAlone (t, laf, 40, 40), { 0, 0, 40, 40 }), 20)
                << "toggle " << id << " U+" << juce::String::toHexString ((int) codePoint);
        }
    }
}

// Text too wide for its button (the top bar's "STAGE MODE" is about 110 pixels wide at its height, its button 100)
// is drawn whole and smaller: never cut to an ellipsis, never squeezed.
TEST (KwLookAndFeel, ButtonTextTooWideIsDrawnWholeAndSmaller)
{
    KwLookAndFeel laf;
    const auto textImage = [&laf] (const char* id, const juce::String& text, int w, int h) {
        juce::TextButton b (text);
        b.setComponentID (id);
        b.setColour (juce::TextButton::textColourOffId, UiPalette::light);
        b.setBounds (0, 0, w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        laf.drawButtonText (g, b, false, false);
        return image;
    };
    const auto inkColumns = [] (const juce::Image& image) {
        juce::Range<int> ink;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                {
                    ink = ink.isEmpty() ? juce::Range<int> (x, x + 1) : ink.getUnionWith (x + 1);
                    break;
                }
        return ink;
    };
    for (const char* id : { ComponentStyleId::smallText, ComponentStyleId::text })
    {
        SCOPED_TRACE (id);
        const auto whole = textImage (id, "STAGE MODE", 100, 30);
        EXPECT_FALSE (sameImage (whole, textImage (id, "STAGE MO...", 100, 30)));
        EXPECT_GT (inkColumns (whole).getLength(), 85);
        // Text that fits keeps its height: the same text in a wider button is larger.
        const auto wide = textImage (id, "STAGE MODE", 200, 30);
        EXPECT_GT (inkColumns (wide).getLength(), 105);
        EXPECT_GT (opaquePixels (wide, { 0, 0, 200, 30 }), opaquePixels (whole, { 0, 0, 100, 30 }));
    }
}
