#include "ui/KwLookAndFeel.h"

#include "ui/ButtonStyle.h"
#include "ui/UiConstants.h"

namespace
{
using juce::Colour;
using juce::Rectangle;

using buttonstyle::hasStyle;

// Slider positions are computed floats, so equality allows for rounding error.
bool samePosition (float a, float b) { return juce::approximatelyEqual (a, b); }

// Rounded caps reach half the thickness beyond both end points, so a line drawn this way is longer
// than its coordinates say.
const juce::PathStrokeType roundedStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

const juce::PathStrokeType plainStroke (float thickness)
{
    // Butt ends stop exactly at the end points and mitred joints stay sharp, as the arrows and
    // chevrons need.
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

void strokeLine (juce::Graphics& g, float x0, float y0, float x1, float y1, const juce::PathStrokeType& stroke)
{
    juce::Path p;
    p.startNewSubPath (x0, y0);
    p.lineTo (x1, y1);
    g.strokePath (p, stroke);
}

void fillDot (juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
}

// Every style not listed here is drawn as a vertical slider.
bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
           || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}
} // namespace

KwLookAndFeel::KwLookAndFeel() : iconFont (UiFonts::iconTypeface()), powerGlyph (IconGlyph::power)
{
    setColour (juce::ComboBox::textColourId, UiPalette::light);
    setColour (juce::PopupMenu::backgroundColourId, UiPalette::dark);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, UiPalette::dark.brighter (0.1f));
    setColour (juce::PopupMenu::textColourId, UiPalette::light);
    setColour (juce::PopupMenu::highlightedTextColourId, UiPalette::light.brighter (0.1f));
}

//======================================================================================================================
void KwLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const Colour&, bool, bool down)
{
    buttonstyle::drawOutline (g, button, down);
}

void KwLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const auto h = (float) button.getHeight();
    if (hasStyle (button, ComponentStyleId::icon))
        g.setFont (iconFont.withHeight (0.9f * h));
    else if (hasStyle (button, ComponentStyleId::smallIcon))
        g.setFont (iconFont.withHeight (0.63f * h));
    else if (const auto share = buttonstyle::textHeightShare (button); share > 0.0f)
        g.setFont (g.getCurrentFont().withHeight (share * h));

    // Never squeezed, never cut: a text or icon wider than the button is drawn smaller.
    g.setFont (UiFonts::shrunkToFit (g.getCurrentFont(), button.getButtonText(), (float) button.getWidth()));

    g.setColour (buttonstyle::textColour (button, down));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void KwLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto h = (float) button.getHeight();
    const bool isPower = hasStyle (button, ComponentStyleId::power);
    const float scale = hasStyle (button, ComponentStyleId::smallIcon) ? 0.63f
                        : hasStyle (button, ComponentStyleId::bigIcon) ? 0.85f
                                                                        : 0.7f;
    // A power toggle shows the power glyph whatever its button text is; the others use their text
    // as the glyph.
    const auto& glyph = isPower ? powerGlyph : button.getButtonText();
    g.setFont (UiFonts::shrunkToFit (iconFont.withHeight (scale * h), glyph, (float) button.getWidth()));
    g.setColour (button.findColour (button.getToggleState() ? juce::ToggleButton::tickColourId
                                                            : juce::ToggleButton::tickDisabledColourId));
    g.drawFittedText (glyph, button.getLocalBounds(), juce::Justification::centred, 1);
}

void KwLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool, bool, bool)
{
    // The circle is inset by 4 pixels on each side, so a box of 24 gives a circle of 16. The
    // clamps keep a box smaller than 8 from getting a negative size.
    const Rectangle<float> r (x + 4.0f, y + 4.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 8.0f));
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawEllipse (r, 1.0f);
    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        // The dot is inset by 0.28 of the circle's width on all sides: for a circle of 16 that is
        // 4.48, leaving a dot of 7.04.
        const float inset = 0.28f * r.getWidth();
        g.fillEllipse (r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                       juce::jmax (0.0f, r.getHeight() - 2.0f * inset));
    }
}

//======================================================================================================================
void KwLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}
// With this and the method above left empty, a text editor shows what lies behind it and has no
// frame.
void KwLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//======================================================================================================================
juce::String KwLookAndFeel::fileRowText (const juce::File& file)
{
    // The file's own name, whatever separator its platform uses; the extension is what follows its last full stop.
    const auto path = file.getFullPathName();
    // A separator that does not occur gives -1, so without either one the name starts at 0.
    // "/presets/Lead.v2.xml" becomes "Lead.v2.xml" here and "LEAD.V2" below.
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
    const int dot = name.lastIndexOfChar ('.');
    // A name that begins with its only full stop, such as ".hidden", gives an empty text.
    return (dot >= 0 ? name.substring (0, dot) : name).toUpperCase();
}

void KwLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                        const juce::String&, juce::Image*, const juce::String&, const juce::String&,
                                        bool, bool, int, juce::DirectoryContentsDisplayComponent&)
{
    // Rows show only the name. The icon, size, date and selection state passed in are not used.
    g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (juce::Font (0.8f * (float) height));
    g.drawFittedText (fileRowText (file), 0, 0, width, height, juce::Justification::centredLeft, 1);
}

void KwLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                juce::DirectoryContentsDisplayComponent* fileList,
                                                juce::FilePreviewComponent*, juce::ComboBox*, juce::TextEditor*,
                                                juce::Button*)
{
    // The list takes the whole browser, and the path box, file name box and up button get no
    // bounds here. The cast is needed because the display interface is not itself a Component.
    if (fileList != nullptr)
        if (auto* list = dynamic_cast<juce::Component*> (fileList))
            list->setBounds (0, 0, browser.getWidth(), browser.getHeight());
}

void KwLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const Rectangle<float>& area, Colour, bool isOpen,
                                              bool)
{
    g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (juce::Font (area.getHeight()));
    // The text box is cut short at its lower edge, 21 for an area 24 high, so the vertically
    // centred sign sits slightly above the middle.
    const int height = juce::jmin (juce::roundToInt (area.getHeight()), (int) (0.9f * area.getHeight()));
    g.drawText (isOpen ? "-" : "+",
                Rectangle<int> (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                juce::roundToInt (area.getWidth()), height),
                juce::Justification::centredLeft, false);
}

void KwLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                const Rectangle<float>& body)
{
    juce::Path p;
    // The second rectangle is the space the bubble may use; it is stretched to include the tip so
    // that the arrow can leave the body. The arrow base is capped at a fifth of either side: a
    // body of 100 x 30 gets min(15, 20, 6) = 6.
    p.addBubble (body.reduced (0.5f), body.getUnion (Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                 juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));
    g.setColour (UiPalette::dark);
    g.fillPath (p);
}

//======================================================================================================================
void KwLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    // The rounded corners show what is behind only because preparePopupMenuWindow() makes the
    // window non-opaque.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 8.0f);
}

void KwLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const Rectangle<int>& area, bool, bool isActive,
                                       bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                       const juce::String&, const juce::Drawable*, const Colour*)
{
    int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto fh = (float) h;

    // An inactive item gets no pill even under the mouse, and is written in the normal text
    // colour.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        // The pill leaves one pixel free above and below, and its radius is half its height, so
        // the ends are full half circles: 28 high and radius 14 for a row of 30.
        const auto pillHeight = (float) juce::jmax (0, h - 2);
        g.fillRoundedRectangle ((float) (x + 2), (float) (y + 1), (float) juce::jmax (0, w - 4), pillHeight,
                                pillHeight / 2.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (findColour (juce::PopupMenu::textColourId));
    }

    g.setFont (juce::Font (0.7f * fh));

    if (isTicked)
    {
        // Size and offset are cut to whole pixels. In a row 30 high the dot is 9 wide at offset
        // 10, within the square column that the text leaves free.
        const auto d = (float) (int) (0.3f * fh);
        const auto o = (float) (int) (0.35f * fh);
        g.fillEllipse (o, o, d, d);
    }

    if (hasSubMenu)
    {
        const float a = 0.3f * fh;
        // The arrow's strip is taken off w below, so the text ends before it. In a row 30 high it
        // is 16 wide and the arrow itself 5.4 wide and 9 high; a very narrow row gives the strip
        // all its width.
        const int b = juce::jmin (w, (int) (1.8f * a));
        const auto x0 = (float) (x + w - b);
        const auto cy = (float) (y + h / 2);
        juce::Path arrow;
        arrow.startNewSubPath (x0, cy - a / 2.0f);
        arrow.lineTo (x0 + 0.6f * a, cy);
        arrow.lineTo (x0, cy + a / 2.0f);
        g.strokePath (arrow, plainStroke (2.0f));
        w -= b;
    }

    Rectangle<int> textArea (x, y, w, h);
    // Every item leaves a square column on the left, ticked or not, so the texts line up. An item
    // of 200 x 30 without a submenu has its text from 30 to 191, the last 9 pixels being the right
    // margin.
    textArea.removeFromLeft (juce::jmin (w, h));
    textArea.removeFromRight (juce::jmin (textArea.getWidth(), (int) (0.3f * fh)));
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
}

// drawPopupMenuItem() does not use this font but sizes its own from the row. Here it only supplies
// the fallback row height in getIdealPopupMenuItemSize().
juce::Font KwLookAndFeel::getPopupMenuFont() { return juce::Font (10.0f); }

void KwLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // Separators take a tenth of an ordinary row by integer division: 3 for a row of 30.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                             : juce::roundToInt (1.3f * getPopupMenuFont().getHeight());
    // The text is measured in the font size drawPopupMenuItem() draws with, so the 0.7 must change
    // in both places. The two extra row heights cover its margins: for a row of 30, 60 against 30
    // on the left, 9 on the right and 16 for a submenu arrow.
    idealWidth = (int) juce::Font (0.7f * (float) idealHeight).getStringWidthFloat (text) + 2 * idealHeight;
}

// Zero asks for no special window features, so the menu window gets no system drop shadow.
int KwLookAndFeel::getMenuWindowFlags() { return 0; }

void KwLookAndFeel::preparePopupMenuWindow (juce::Component& window) { window.setOpaque (false); }

int KwLookAndFeel::getPopupMenuBorderSize() { return 4; }

//======================================================================================================================
void KwLookAndFeel::drawComboBoxArrow (juce::Graphics& g, juce::ComboBox& box, Rectangle<int> area, float d)
{
    // The value d is how far the arms rise above the middle; the point goes d + 1 below it. For an
    // area of 15 x 20 at x 80 and d 2, the chevron runs (83, 8), (87, 13), (92, 8).
    const auto cy = (float) (area.getY() + area.getHeight() / 2);
    juce::Path chevron;
    chevron.startNewSubPath ((float) area.getX() + 3.0f, cy - d);
    chevron.lineTo ((float) (area.getX() + area.getWidth() / 2), cy + d + 1.0f);
    chevron.lineTo ((float) (area.getX() + area.getWidth()) - 3.0f, cy - d);
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    g.strokePath (chevron, plainStroke (2.0f));
}

void KwLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    // Other combo boxes have no arrow and no background here, just the text of their label.
    if (hasStyle (box, ComponentStyleId::cabinetCombo))
        drawComboBoxArrow (g, box, { width - 20, 0, 15, height }, 2.0f);
}

juce::Font KwLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const float scale = hasStyle (box, ComponentStyleId::bigCombo)       ? 0.5f
                        : hasStyle (box, ComponentStyleId::cabinetCombo) ? 0.64f
                                                                         : 0.7f;
    return juce::Font ((float) box.getHeight() * scale);
}

void KwLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The 20 pixels kept free match the strip where drawComboBox() puts the arrow; change both
    // together.
    const int narrower = hasStyle (box, ComponentStyleId::cabinetCombo) ? 20 : 0;
    label.setBounds (0, 0, box.getWidth() - narrower, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options KwLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const auto screen = box.getScreenBounds();
    // positionComboBoxText() makes the label as high as the box, so menu rows are as high as the
    // box, or half of that for the big style.
    const int itemHeight =
        hasStyle (box, ComponentStyleId::bigCombo) ? (int) ((float) label.getHeight() * 0.5f) : label.getHeight();
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withTargetScreenArea (screen.withHeight (juce::jmax (0, screen.getHeight() + 4)))
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (itemHeight);
}

void KwLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    const auto colour = findColour (juce::ComboBox::textColourId);
    // The hint keeps 65 per cent of the text colour's own alpha: 255 * 0.65 = 165.75, rounded to
    // 166.
    g.setColour (colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.65f))));
    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

//======================================================================================================================
void KwLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                      float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto fx = (float) x, fy = (float) y, w = (float) width, h = (float) height;
    const bool centred = hasStyle (slider, ComponentStyleId::bidirectional);
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);

    if (isHorizontalStyle (style))
    {
        // The dark groove is t thick and the coloured bar v, 70 per cent of that: 19 and 13.3 for
        // a slider 20 high. The round caps go beyond left and right by half the thickness.
        const float t = 0.95f * h, v = 0.7f * t, cy = fy + 0.5f * h, left = fx, right = fx + w;
        const bool compactLeft = hasStyle (slider, ComponentStyleId::compactLeft);
        const bool compactRight = hasStyle (slider, ComponentStyleId::compactRight);

        g.setColour (UiPalette::dark);
        strokeLine (g, left, cy, right, cy, roundedStroke (t));

        if (compactLeft || compactRight)
        {
            // The inner end is squared off so the two halves of the cut-filter bar meet edge to edge.
            g.fillRect (compactLeft ? right + 1.0f - t / 2.0f : left - 1.0f - t / 2.0f, cy - t / 2.0f, t, t);
            // The compact halves mirror each other: the left one fills from its right end towards
            // the left, the right one from its left end towards the right.
            const float start = compactLeft ? right : left;
            g.setColour (trackColour);
            strokeLine (g, start, cy, sliderPos, cy, roundedStroke (v));
            if (samePosition (sliderPos, start))
                fillDot (g, start, cy, v);
            // The coloured bar is carried on past the inner end too, in a square starting one
            // pixel beyond it, so its round cap does not show there.
            g.fillRect (compactLeft ? right + 1.0f : left - 1.0f - v, cy - v / 2.0f, v, v);
            return;
        }

        // A centred slider fills from the middle towards the value. With x 0 and width 200, a
        // position of 150 colours 100 to 150, and a position of 50 colours 50 to 100.
        const float start = centred ? fx + 0.5f * w : left;
        g.setColour (trackColour);
        strokeLine (g, start, cy, sliderPos, cy, roundedStroke (v));
        // A zero-length stroke draws nothing: show the value as a dot.
        if (samePosition (sliderPos, start))
            fillDot (g, start, cy, v);
        return;
    }

    const float t = 0.95f * w, v = 0.7f * t, cx = fx + 0.5f * w;
    g.setColour (UiPalette::dark);
    strokeLine (g, cx, fy + h, cx, fy, roundedStroke (t));
    // Screen y grows downwards, so fy + h is the bottom and a plain vertical slider fills upwards
    // from there.
    const float start = centred ? fy + 0.5f * h : fy + h;
    g.setColour (trackColour);
    strokeLine (g, cx, start, cx, sliderPos, roundedStroke (v));
    // Only the centred form gets a dot at its starting point; a plain vertical slider at its
    // minimum shows just the dark groove.
    if (centred && samePosition (sliderPos, start))
        fillDot (g, cx, sliderPos, v);
}

void KwLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    const auto fx = (float) x, fy = (float) y, w = (float) width, h = (float) height;

    g.setColour (UiPalette::dark);
    g.fillEllipse (fx, fy, w, h);

    // The inner disc is 70 per cent of the width, cut to whole pixels and centred: width 65 gives
    // 45 at offset 10.
    const int s = (int) (0.7f * w);
    const int o = (int) ((w - (float) s) * 0.5f);
    g.setGradientFill (juce::ColourGradient (UiPalette::panelDark, 0.0f, 0.0f, UiPalette::panel, fx + w, fy + h, false));
    g.fillEllipse (fx + (float) o, fy + (float) o, (float) s, (float) s);

    // The arc runs in the ring between the two discs. At 65 x 65 its radius is 27.625 and its
    // stroke 6.5, so it covers 24.4 to 30.9, between the inner disc's 22.5 and the outer edge at
    // 32.5.
    const float r = juce::jmin (w, h) * 0.5f - 0.075f * w;
    juce::Path arc;
    // The position, 0 to 1, is mapped linearly onto the angles in radians: from 4 to 8, a position
    // of 0.25 ends the arc at 5.
    arc.addCentredArc (fx + 0.5f * w, fy + 0.5f * h, r, r, 0.0f, startAngle, startAngle + pos * (endAngle - startAngle),
                       true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (arc, roundedStroke (0.1f * w));

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // The slider's name is drawn in the icon font as the knob's face, so renaming a slider changes
    // what the knob shows.
    g.setFont (UiFonts::shrunkToFit (iconFont.withHeight (0.44f * h), slider.getName(), (float) width));
    g.drawFittedText (slider.getName(), x, y, width, height, juce::Justification::centred, 1);
}

//======================================================================================================================
void KwLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (UiPalette::dark);
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (14.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // Lines are balanced for a width of at most 400 before drawing, so a long tip wraps into lines
    // of similar length.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

//======================================================================================================================
void KwLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int w = header.getWidth(), h = header.getHeight();
    // The header has only a line along its bottom edge, 2 pixels high or less if the header itself
    // is lower.
    const int line = juce::jmin (h, 2);
    g.setColour (header.findColour (juce::TableHeaderComponent::outlineColourId));
    g.fillRect (0, h - line, w, line);
}

void KwLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                           const juce::String& columnName, int, int width, int height, bool, bool, int)
{
    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (juce::Font (0.5f * (float) height, juce::Font::bold));
    g.drawFittedText (columnName, 0, 0, width, height, juce::Justification::centred, 1);
}

//======================================================================================================================
void KwLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double,
                                     const juce::String&)
{
    // The progress value and text are not used: this is a spinner driven by the clock, so each
    // repaint shows the phase for that moment.
    const auto w = (float) width, h = (float) height;
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));

    const float s = 0.38f * h, r = s / 2.0f;
    const float cx = (w - s) / 2.0f + r, cy = (h - s) / 2.0f + r;

    // The angle gains one degree every 10 ms, so a cycle lasts 3.6 seconds; p is the part of it
    // that has passed.
    const auto a = (int) ((juce::Time::getMillisecondCounter() / 10) % 360);
    const float p = (float) a / 360.0f;
    float start = (float) a, end = (float) a + 22.5f;
    // In the first quarter the arc keeps its 22.5 degrees. In the second its end runs ahead until
    // it spans 337.5: at p 0.375 it is 22.5 + 0.5 * 315 = 180.
    if (p >= 0.25f && p < 0.5f)
        end += (4.0f * p - 1.0f) * 315.0f;
    else if (p >= 0.5f)
    {
        end += 315.0f;
        // In the second half the start catches up, so the arc shrinks again: at p 0.75 it runs
        // from 427.5 to 607.5, 180 degrees, and near p 1 it is back at 22.5.
        start = end - 22.5f - (1.0f - (2.0f * p - 1.0f)) * 315.0f;
    }

    juce::Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, juce::degreesToRadians (start), juce::degreesToRadians (end), true);
    // The extra turn closes the cycle without a jump. At p 1 the start would be 360 + 315 = 675
    // degrees, and the 2.25 pi added here are 405, together 1080 or three full turns, which is
    // where p 0 begins.
    arc.applyTransform (juce::AffineTransform::rotation (p * 2.25f * juce::MathConstants<float>::pi, cx, cy));
    g.strokePath (arc, plainStroke (8.0f));
}
