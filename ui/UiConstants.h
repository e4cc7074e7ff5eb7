#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Colours, typefaces, icon glyphs and style keys that every panel, overlay and the look-and-feel share. Nothing
// writes them once made.

// The three embedded typefaces. Each is made from its resource on first use (making one runs FreeType, which must
// not happen before the framework is initialised) and then shared until the framework shuts down. Message thread.
namespace UiFonts
{
juce::Typeface::Ptr rivieraTypeface(); // display lettering: channel titles, logo, product name
juce::Typeface::Ptr iconTypeface();    // the icon font every IconGlyph is drawn in
juce::Typeface::Ptr displayTypeface(); // the default sans-serif typeface the editor installs

// `font`, made smaller where needed so that `text` fits on one line in `width` pixels. Fitted text drawn unsqueezed
// otherwise draws an ellipsis, or nothing at all when not even that fits.
juce::Font shrunkToFit (const juce::Font& font, const juce::String& text, float width);
} // namespace UiFonts

namespace UiPalette
{
inline const juce::Colour light { 0xffebebeb };
inline const juce::Colour dark { 0xff171717 };
inline const juce::Colour panel { 0xff313132 };
inline const juce::Colour panelDark { panel.darker (0.3f) }; // 0xff252526: the knob gradient's start only
inline const juce::Colour grey { 0xff888888 };
inline const juce::Colour green { 0xff72a276 };
inline const juce::Colour accent { 0xffe07a5f };
inline const juce::Colour blue { 0xff228cdb };
inline const juce::Colour orange { 0xfffa9500 };
inline const juce::Colour skyBlue { 0xff78b4ce };
inline const juce::Colour rust { 0xffe17414 };
inline const juce::Colour lilac { 0xffc287e8 };
inline const juce::Colour teal { 0xff77aca2 };
inline const juce::Colour shadow { 0x800f0f0f };
inline const juce::Colour transparent { 0x00000000 };
} // namespace UiPalette

// One string per icon of the icon font: the single character at the icon's code point.
namespace IconGlyph
{
inline juce::String glyphAt (juce::juce_wchar codePoint) { return juce::String::charToString (codePoint); }

inline const juce::String comp = glyphAt (0xf101);
inline const juce::String sync = glyphAt (0xf102);
inline const juce::String power = glyphAt (0xf103);
inline const juce::String delay_stereo = glyphAt (0xf104);
inline const juce::String rate = glyphAt (0xf105);
inline const juce::String digital_delay = glyphAt (0xf106);
inline const juce::String prev = glyphAt (0xf107);
inline const juce::String save = glyphAt (0xf108);
inline const juce::String delete_ = glyphAt (0xf109); // "delete" is a keyword
inline const juce::String check = glyphAt (0xf10a);
inline const juce::String tone = glyphAt (0xf10b);
inline const juce::String low_pass = glyphAt (0xf10c);
inline const juce::String room_reverb = glyphAt (0xf10d);
inline const juce::String delay_mono = glyphAt (0xf10e);
inline const juce::String time_fx = glyphAt (0xf10f);
inline const juce::String mute = glyphAt (0xf110);
inline const juce::String feedback = glyphAt (0xf111);
inline const juce::String dynamic_control = glyphAt (0xf112);
inline const juce::String ir_menu = glyphAt (0xf113);
inline const juce::String treble = glyphAt (0xf114);
inline const juce::String mod_pre = glyphAt (0xf115);
inline const juce::String next = glyphAt (0xf116);
inline const juce::String mod_post = glyphAt (0xf117);
inline const juce::String depth = glyphAt (0xf118);
inline const juce::String audio_settings = glyphAt (0xf119);
inline const juce::String volume_alt = glyphAt (0xf11a);
inline const juce::String search = glyphAt (0xf11b);
inline const juce::String time_division = glyphAt (0xf11c);
inline const juce::String open_folder = glyphAt (0xf11d);
inline const juce::String bpm = glyphAt (0xf11e);
inline const juce::String save_as = glyphAt (0xf11f);
inline const juce::String export_ = glyphAt (0xf120); // "export" is a keyword
inline const juce::String cab = glyphAt (0xf121);
inline const juce::String copy_to_clipboard = glyphAt (0xf122);
inline const juce::String high_pass = glyphAt (0xf123);
inline const juce::String modulations = glyphAt (0xf124);
inline const juce::String volume = glyphAt (0xf125);
inline const juce::String gain = glyphAt (0xf126);
inline const juce::String threshold = glyphAt (0xf127);
inline const juce::String analog_delay = glyphAt (0xf128);
inline const juce::String home = glyphAt (0xf129);
inline const juce::String tuner = glyphAt (0xf12a);
inline const juce::String manual_book = glyphAt (0xf12b);
inline const juce::String ch_2 = glyphAt (0xf12c);
inline const juce::String od_switch = glyphAt (0xf12d);
inline const juce::String ch_1 = glyphAt (0xf12e);
inline const juce::String spillover = glyphAt (0xf130);
inline const juce::String question_mark = glyphAt (0xf131);
inline const juce::String input_mix = glyphAt (0xf132);
inline const juce::String input_mono = glyphAt (0xf133);
inline const juce::String input_stereo = glyphAt (0xf134);
} // namespace IconGlyph

// Component IDs that choose a drawing style in KwLookAndFeel; compared exactly (case and blanks count).
namespace ComponentStyleId
{
inline constexpr const char* power = "pwr";               // power switches: the power glyph
inline constexpr const char* smallIcon = "s_icn";         // small icon switches and buttons: glyph at 0.63 h
inline constexpr const char* bigIcon = "b_icn";           // large icon switches: glyph at 0.85 h
inline constexpr const char* icon = "icn";                // icon text buttons: glyph at 0.9 h, no background
inline constexpr const char* text = "txt";                // overlay text buttons: outline, text at 0.7 h
inline constexpr const char* smallText = "stxt";          // smaller text buttons: outline, text at 0.64 h
inline constexpr const char* bidirectional = "bdsl";      // value track drawn from the centre
inline constexpr const char* cabinetCombo = "cabcb";      // arrow and a text area 20 px narrower
inline constexpr const char* bigCombo = "bigcb";          // smaller text, pop-up rows half as high
inline constexpr const char* compactLeft = "cpslL";       // compact slider, square right end
inline constexpr const char* compactRight = "cpslR";      // compact slider, square left end
} // namespace ComponentStyleId

// The ten rows of the dynamic-control overlay; row i edits "isDynOn_i", "dynRhytmVal_i" and "dynLeadVal_i".
inline constexpr int dynamicControlRowCount = 10;
extern const std::array<juce::String, dynamicControlRowCount> dynamicControlRowNames;
extern const std::array<juce::Colour, dynamicControlRowCount> dynamicControlRowColours;
inline constexpr std::array<float, dynamicControlRowCount> dynamicControlRowMinimums { 0, -12, 0, -12, 0, 0, 0, 0, 0, 0 };
inline constexpr std::array<float, dynamicControlRowCount> dynamicControlRowMaximums { 1, 12, 1, 12, 1, 1, 1, 1, 1, 1 };
inline constexpr std::array<double, dynamicControlRowCount> dynamicControlRowIntervals {
    0.01, 0.5, 0.01, 0.5, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01
};

// Value texts of the sliders' value pop-ups. Values that are not finite read "-".
juce::String percentText (double value);          // value x 100 rounded, ties to even: 0.5 -> "50 %"
juce::String percentTextTruncated (double value); // value x 100 truncated: 0.567 -> "56 %", 0.29 -> "29 %"
juce::String decibelText (double value);          // one decimal: -3 -> "-3.0 dB"
