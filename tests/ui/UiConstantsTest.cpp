/*
 * Checks the shared colours, embedded fonts, icon characters and the functions that turn values
 * into text. The tests need no processor or window, and most compare a result with a fixed
 * expected value. The text tests concentrate on rounding: one percent function rounds, the other
 * cuts off, and both must cope with input that is not a usable number.
 */
#include "ui/KwLookAndFeel.h"
#include "ui/UiConstants.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST (UiPalette, DerivedColours)
{
    // 49 / 1.3 and 50 / 1.3 truncate to 37 and 38.
    EXPECT_EQ (UiPalette::panelDark.getARGB(), 0xff252526u);
    // The look and feel must set the popup menu's highlight colours itself; they are read back
    // through the usual colour ids.
    KwLookAndFeel laf;
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff2c2c2cu);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffecececu);
}

TEST (UiFonts, EmbeddedTypefacesAreMadeOnceOnFirstUse)
{
    for (auto* make : { &UiFonts::rivieraTypeface, &UiFonts::iconTypeface, &UiFonts::displayTypeface })
    {
        const auto first = make();
        ASSERT_NE (first, nullptr);
        // Comparing pointers shows that the second call returns the same typeface object and does
        // not build another from the embedded data.
        EXPECT_EQ (first.get(), make().get());
    }
    // Different names show that the two functions do not load the same font.
    EXPECT_NE (UiFonts::rivieraTypeface()->getName(), UiFonts::displayTypeface()->getName());
}

TEST (IconGlyph, EachGlyphIsOneCharacterWithAnOutlineInTheIconFont)
{
    using namespace IconGlyph;
    // sync is written with its namespace because system headers may declare a global function of
    // that name, which would make the short form ambiguous.
    const juce::String* glyphs[] = {
        &comp,        &IconGlyph::sync,      &power,     &delay_stereo, &rate,          &digital_delay,   &prev,
        &save,        &delete_,   &check,     &tone,         &low_pass,      &room_reverb,     &delay_mono,
        &time_fx,     &mute,      &feedback,  &dynamic_control, &ir_menu,    &treble,          &mod_pre,
        &next,        &mod_post,  &depth,     &audio_settings, &volume_alt,  &search,          &time_division,
        &open_folder, &bpm,       &save_as,   &export_,      &cab,           &copy_to_clipboard, &high_pass,
        &modulations, &volume,    &gain,      &threshold,    &analog_delay,  &home,            &tuner,
        &manual_book, &ch_2,      &od_switch, &ch_1,         &spillover,     &question_mark,   &input_mix,
        &input_mono,  &input_stereo,
    };
    ASSERT_EQ (std::size (glyphs), 51u);
    const juce::Font iconFont (UiFonts::iconTypeface());
    const juce::Font textFont (UiFonts::displayTypeface());
    for (const auto* glyph : glyphs)
    {
        ASSERT_EQ (glyph->length(), 1);
        // Characters from U+0800 to U+FFFF take three bytes in UTF-8, and the icon codes, such as
        // U+F103, lie in that range. A wrongly decoded literal would fail here or in the length
        // check.
        EXPECT_EQ (glyph->getNumBytesAsUTF8(), 3u);
        juce::GlyphArrangement icon, text;
        icon.addLineOfText (iconFont.withHeight (40.0f), *glyph, 0.0f, 40.0f);
        text.addLineOfText (textFont.withHeight (40.0f), *glyph, 0.0f, 40.0f);
        juce::Path iconPath, textPath;
        icon.createPath (iconPath);
        text.createPath (textPath);
        // At a height of 40 a real icon is wider than 10, whereas a blank glyph has no outline at
        // all.
        EXPECT_GT (iconPath.getBounds().getWidth(), 10.0f) << std::hex << (int) (*glyph)[0];
        // The same character is drawn with a text font for comparison. Equal bounds would suggest
        // that both came from one fallback glyph and not from the icon font.
        EXPECT_NE (iconPath.getBounds(), textPath.getBounds()) << std::hex << (int) (*glyph)[0];
    }
    EXPECT_EQ ((int) power[0], 0xf103);
    EXPECT_EQ ((int) ch_1[0], 0xf12e);
    EXPECT_EQ ((int) spillover[0], 0xf130);
}

// 0.125 and 0.375 are exact in binary, so they give true ties: 12.5 goes down to 12 and 37.5 up to
// 38, the even neighbour each time.
TEST (ValueTexts, PercentRoundsTiesToEven)
{
    struct Case
    {
        double value;
        const char* text;
    };
    for (const auto& c : { Case { 0.5, "50 %" }, Case { 0.125, "12 %" }, Case { 0.375, "38 %" },
                           Case { 0.0, "0 %" }, Case { 1.0, "100 %" }, Case { 0.994, "99 %" },
                           Case { 0.996, "100 %" }, Case { -0.5, "-50 %" } })
        EXPECT_EQ (percentText (c.value), juce::String (c.text)) << c.value;
}

TEST (ValueTexts, PercentTruncatedReadsEveryStepAsItself)
{
    // The values a step-0.01 slider or a float parameter actually holds, not only the decimal ones.
    for (int i = 0; i <= 100; ++i)
    {
        const juce::String expected = juce::String (i) + " %";
        EXPECT_EQ (percentTextTruncated (i / 100.0), expected) << i;
        EXPECT_EQ (percentTextTruncated (0.01 * i), expected) << i;
        EXPECT_EQ (percentTextTruncated ((double) (float) (i / 100.0)), expected) << i;
    }
    // The allowance must stay small: 56.7 and 99.9 are still cut off and not rounded up.
    EXPECT_EQ (percentTextTruncated (0.567), "56 %");
    EXPECT_EQ (percentTextTruncated (0.999), "99 %");
}

TEST (ValueTexts, DecibelsWithOneDecimal)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // 2.26 shows that the decimal is rounded and not cut off, and whole numbers keep their ".0".
    for (const auto& c : { Case { -3.0, "-3.0 dB" }, Case { 0.0, "0.0 dB" }, Case { 12.0, "12.0 dB" },
                           Case { -0.5, "-0.5 dB" }, Case { 2.26, "2.3 dB" } })
        EXPECT_EQ (decibelText (c.value), juce::String (c.text)) << c.value;
}

TEST (ValueTexts, ValuesThatAreNotNumbersStayDefined)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // 1.0e300 is finite but far beyond the integer types, so a direct conversion would be
    // undefined, as it is for NaN and the infinities. The wording of the result is left open; it
    // just must not be empty.
    for (double v : { nan, inf, -inf, 1.0e300 })
    {
        EXPECT_FALSE (percentText (v).isEmpty());
        EXPECT_FALSE (percentTextTruncated (v).isEmpty());
        EXPECT_FALSE (decibelText (v).isEmpty());
    }
}
} // namespace
