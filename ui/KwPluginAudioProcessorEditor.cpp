#include "ui/KwPluginAudioProcessorEditor.h"

#include "engine/EditorFactory.h"
#include "engine/ParameterBinding.h"

namespace
{
// Plate of a switched-off card.
const juce::Colour offPlateColour() { return UiPalette::panel.darker (0.2f); }

// Gives an empty rectangle when no display is found; getMaximumHeight() takes that as no limit
// from the screen and falls back to maximumHeight.
juce::Rectangle<int> defaultUsableDisplayArea (juce::Rectangle<int> screenBounds)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (screenBounds);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}
} // namespace

// A replaceable lookup from screen bounds to the area the editor may use. getMaximumHeight() also
// copes with an empty function here.
std::function<juce::Rectangle<int> (juce::Rectangle<int>)> KwPluginAudioProcessorEditor::usableDisplayArea =
    defaultUsableDisplayArea;

//======================================================================================================================
EditorLayout EditorLayout::compute (int w, int h)
{
    // Depends on nothing but w and h, so equal sizes give equal layouts. Sizes are truncated to
    // whole pixels and right-hand rectangles are measured from the right edge, so the rounding
    // loss falls into the gap in the middle. At 1000 by 610, mi is 11, topH 74, ampH 286 and half
    // 481: the left panel spans x 11 to 492, the right one 508 to 989.
    EditorLayout l;
    const auto fw = (float) w, fh = (float) h;

    l.margin = fw * 0.011538f;
    const int mi = (int) l.margin;

    l.ioSettingsOverlay = { 0, 0, w, h };

    const int topH = (int) (fh * 0.1225f);
    const int ampH = (int) (fh * 0.47f);
    const int inner = w - 2 * mi;
    l.topBar = { 0, 0, w, topH };
    l.ampPanel = { mi, topH, inner, ampH };

    const auto aw = (float) l.ampPanel.getWidth(), ah = (float) l.ampPanel.getHeight();
    const auto ay = (float) l.ampPanel.getY();
    const int half = (int) (aw * 0.492f);
    l.leftPanelArea = { mi, topH, half, ampH };
    l.rightPanelArea = { w - mi - half, topH, half, ampH };

    // Both plinths are circles centred across the window: their size follows the panel's width,
    // their vertical place its height. With a panel 978 wide and 286 high at y 74, s1 is about 77
    // and the channel circle starts near x 461.5, y 201.8.
    const float s1 = aw * 0.0787f, s2 = aw * 0.0433f;
    l.channelPlinthArea = { (fw - s1) * 0.5f, ah * 0.4468f + ay, s1, s1 };
    l.powerPlinthArea = { (fw - s2) * 0.5f, ah * 0.0638f + ay, s2, s2 };

    // The pages share this one row, so their rectangles overlap; updatePageVisibility() keeps that
    // from showing. At 1000 by 610, cy is 371 and cw 230: the compressor spans x 11 to 241, the
    // overdrive 252 to 748 and the cab 759 to 989, which leaves gaps of exactly mi.
    const int cy = topH + ampH + mi;
    const int ch = (int) (fh * 0.22f);
    const int cw = (int) (fw * 0.23078f);
    l.compCard = { mi, cy, cw, ch };
    l.overdriveCard = { 2 * mi + cw, cy, w - 2 * (2 * mi + cw), ch };
    l.cabCard = { w - cw - mi, cy, cw, ch };
    l.chorusCard = { mi, cy, half, ch };
    l.phaserCard = { w - mi - half, cy, half, ch };
    l.delayCard = { mi, cy, w - 3 * mi - cw, ch };
    l.reverbCard = { w - cw - mi, cy, cw, ch };
    l.tunerPage = { mi, cy, inner, ch };

    // Takes whatever height remains, so the pixels lost to truncation above end up here and no
    // strip is left uncovered. At a height of 610 it starts at 505 and is 105 high.
    l.bottomBar = { 0, cy + ch, w, h - cy - ch };

    // Four square tabs with three gaps, centred as a group. At a width of 1000, t is 50 and gap 4,
    // so x0 is (1000 - 12 - 200) / 2 = 394 and the tabs start at 394, 448, 502 and 556.
    const int t = (int) (fw * 0.05f);
    const int ty = (int) ((float) l.bottomBar.getY() * 1.02f);
    const int gap = (int) ((float) t * 0.09f);
    const int x0 = (int) ((float) (w - 3 * gap - 4 * t) * 0.5f);
    for (int i = 0; i < 4; ++i)
        l.tabAreas[(size_t) i] = { x0 + i * (t + gap), ty, t, t };

    // Covers the preset bar and the amplifier panel from mi below the top edge down to the panel's
    // bottom, leaving the card row and the tabs in view.
    l.stageModeOverlay = { mi, mi, inner, l.ampPanel.getBottom() - mi };
    l.dynControlOverlay = l.stageModeOverlay;
    return l;
}

//======================================================================================================================
KwPluginAudioProcessorEditor::KwPluginAudioProcessorEditor (KwPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), stageModeOverlay (p), dynControlOverlay (p), ioSettingsOverlay (p),
      topBar (p),
      ampPanel (p), bottomBar (p), compCard (p), overdriveCard (p), cabCard (p), chorusCard (p), phaserCard (p),
      delayCard (p), reverbCard (p), tunerPage (p), tabFont (UiFonts::iconTypeface()),
      tabGlyphs { IconGlyph::tuner, IconGlyph::home, IconGlyph::modulations, IconGlyph::time_fx }
{
    compCard.setTitle ("COMPRESSOR");
    compCard.cardColour = UiPalette::blue;
    compCard.setPowerParameter ("isCompOn");
    compCard.addKnob ("COMPRESSION", IconGlyph::comp, "compCompression", 0.0f, 1.0f, 0.01f, percentText, [] {});
    reverbCard.setTitle ("REVERB");
    reverbCard.cardColour = UiPalette::teal;
    reverbCard.setPowerParameter ("isReverbOn");
    reverbCard.addKnob ("LEVEL", IconGlyph::volume_alt, "reverbLevel", 0.0f, 1.0f, 0.01f, percentText, [] {});
    reverbCard.addSpilloverToggle ("isReverbSpillOverOn");

    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setResizable (! processor.isRunningStandalone(), true);
    if (resizableCorner != nullptr)
        resizableCorner->setAlpha (0.0f); // still draggable, never seen

    // The size comes from the processor, where the destructor of the previous editor left it. Only
    // the height counts; the width is worked out again from the aspect ratio.
    const auto size = constrainedSize (processor.editorWidth, processor.editorHeight);
    // Calls resized() at once, so the panels get their bounds here, before they are added as
    // children.
    setSize (size.x, size.y);

    setUpDefaultLookAndFeel();

    tooltipWindow.setMillisecondsBeforeTipAppears (200);
    tooltipWindow.setLookAndFeel (&lookAndFeel);
    tooltipWindow.setOpaque (false);

    pageAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts,
                                                                                             "fxVisible", pageSlider);
    pageSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    pageSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Has to follow the attachment, which gives the slider the parameter's own range. Whole steps
    // from 0 to 3 match the page numbers and the indices of the tab buttons.
    pageSlider.setRange (0.0, 3.0, 1.0);
    pageSlider.setAlpha (0.0f);
    // Added after the attachment has passed on the parameter's current value, so that first update
    // does not reach sliderValueChanged(). The constructor therefore calls updatePageVisibility()
    // itself further down.
    pageSlider.addListener (this);

    // Later children lie above earlier ones: bottom bar, preset bar, amplifier panel, the seven cards, the tuner
    // page, then the tab buttons.
    addAndMakeVisible (bottomBar);
    addAndMakeVisible (topBar);
    addAndMakeVisible (ampPanel);
    for (auto* card : std::initializer_list<juce::Component*> { &compCard, &overdriveCard, &cabCard, &chorusCard,
                                                                &phaserCard, &delayCard, &reverbCard, &tunerPage })
        addAndMakeVisible (card);
    for (size_t i = 0; i < tabButtons.size(); ++i)
    {
        auto& tab = tabButtons[i];
        tab.setAlpha (0.0f); // the tabs the user sees are painted by the editor beneath the buttons
        tab.setTooltip (tabNames[i]);
        tab.setColour (juce::TextButton::buttonColourId, UiPalette::transparent);
        tab.setColour (juce::TextButton::buttonOnColourId, UiPalette::transparent);
        tab.setOpaque (false);
        tab.addListener (this);
        addAndMakeVisible (tab);
    }
    // Overlays are added here, visible and then hidden at once: stage-mode page, dynamic control, audio settings.
    addChildComponent (stageModeOverlay);
    addChildComponent (dynControlOverlay);
    addChildComponent (ioSettingsOverlay);

    topBar.onDynamicControlClicked = [this] { showDynamicControl(); };
    topBar.onStageModeClicked = [this] { showStageMode(); };
    topBar.onAudioSettingsClicked = [this] { showAudioSettings(); };
    // The panels took their places when the size was set above.

    updatePageVisibility();

    if (processor.isRunningStandalone())
        requestNativeTitleBar (1);

    startTimer (1000);
}

KwPluginAudioProcessorEditor::~KwPluginAudioProcessorEditor()
{
    // Kept in the processor, which outlives the editor, so that the next editor opens at this
    // height.
    processor.editorWidth = getWidth();
    processor.editorHeight = getHeight();
    tooltipWindow.setLookAndFeel (nullptr);
    pageSlider.removeListener (this);
    // The attachment listens to pageSlider and detaches itself when destroyed, so it must go while
    // the slider still exists.
    pageAttachment.reset();
}

void KwPluginAudioProcessorEditor::setUpDefaultLookAndFeel()
{
    // This is the process-wide default, not the editor's own look-and-feel: the colours and
    // typeface reach any component that has no look-and-feel set on itself or a parent. Repeated
    // calls set the same values again.
    auto& defaults = juce::LookAndFeel::getDefaultLookAndFeel();
    defaults.setDefaultSansSerifTypeface (UiFonts::displayTypeface());
    defaults.setColour (juce::ResizableWindow::backgroundColourId, UiPalette::panel);
    defaults.setColour (juce::ComboBox::backgroundColourId, UiPalette::panel);
    defaults.setColour (juce::PopupMenu::backgroundColourId, UiPalette::dark);
    defaults.setColour (juce::PopupMenu::highlightedBackgroundColourId, UiPalette::dark.brighter (0.1f));
    defaults.setColour (juce::TextButton::buttonColourId, UiPalette::panel);
    defaults.setColour (juce::ListBox::backgroundColourId, UiPalette::transparent);
    defaults.setColour (juce::ScrollBar::thumbColourId, UiPalette::light);
}

//======================================================================================================================
juce::Point<int> KwPluginAudioProcessorEditor::constrainedSize (int, int height)
{
    const int h = juce::jlimit (minimumHeight, maximumHeight, height);
    return { (int) (h * aspectRatio), h };
}

// Leaves about a seventh of the usable height free: 1040 pixels allow an editor of 894, unless
// minimumHeight is greater.
int KwPluginAudioProcessorEditor::maximumHeightFor (int usableHeight)
{
    // Below the minimum the constrainer would push the size straight back up: keep the minimum instead.
    return juce::jmax (minimumHeight, (int) (0.86f * (float) usableHeight));
}

int KwPluginAudioProcessorEditor::getMaximumHeight() const
{
    // Asks about the whole window rather than the editor alone; without a parent, the top-level
    // component is the editor itself.
    const auto* top = getTopLevelComponent();
    const auto area = usableDisplayArea != nullptr ? usableDisplayArea (top->getScreenBounds())
                                                   : juce::Rectangle<int>();
    if (area.isEmpty())
        return maximumHeight; // no display known: nothing to keep the editor within
    return maximumHeightFor (area.getHeight());
}

void KwPluginAudioProcessorEditor::requestNativeTitleBar (int attempt)
{
    // The standalone window may not exist yet while the editor is being constructed. Attempts 1
    // and 2 each schedule another try 5 ms later; the third gives up and leaves the title bar as
    // it is.
    if (auto* window = juce::TopLevelWindow::getTopLevelWindow (0))
    {
        window->setUsingNativeTitleBar (true);
        return;
    }
    if (attempt >= 3)
        return;
    // The editor may be deleted before the delay has passed; the safe pointer then turns null and
    // the call is dropped.
    juce::Timer::callAfterDelay (5, [safe = juce::Component::SafePointer<KwPluginAudioProcessorEditor> (this), attempt] {
        if (safe != nullptr)
            safe->requestNativeTitleBar (attempt + 1);
    });
}

void KwPluginAudioProcessorEditor::timerCallback()
{
    // Moving the window to a smaller display changes the limit without any resize callback. This
    // check notices it within about a second, and resized() then shrinks the editor.
    if (getMaximumHeight() < getHeight())
        resized();
}

//======================================================================================================================
void KwPluginAudioProcessorEditor::resized()
{
    // When the editor is too tall, setBounds() re-enters this method with the height already at
    // the limit. The outer call must return then, since the nested one has done the layout.
    const int m = getMaximumHeight();
    if (getHeight() > m)
    {
        // Runs this layout again at the new size.
        setBounds (getX(), getY(), (int) (m * aspectRatio), m);
        return;
    }

    layout = EditorLayout::compute (getWidth(), getHeight());
    placePanels();
}

void KwPluginAudioProcessorEditor::placePanels()
{
    // Each panel takes its rectangle of `layout`; the cards only when their page is shown, the overlays always.
    topBar.setBounds (layout.topBar);
    ioSettingsOverlay.setBounds (layout.ioSettingsOverlay);
    ampPanel.setBounds (layout.ampPanel);
    bottomBar.setBounds (layout.bottomBar);
    stageModeOverlay.setBounds (layout.stageModeOverlay);
    dynControlOverlay.setBounds (layout.dynControlOverlay);
    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i].setBounds (layout.tabAreas[i]);
    // Cards of hidden pages keep their old bounds through a window resize, which is why
    // sliderValueChanged() calls resized() when the page changes.
    switch (getPage())
    {
        case pageMod:
            chorusCard.setBounds (layout.chorusCard);
            phaserCard.setBounds (layout.phaserCard);
            break;
        case pageEcho:
            delayCard.setBounds (layout.delayCard);
            reverbCard.setBounds (layout.reverbCard);
            break;
        case pageHome:
            compCard.setBounds (layout.compCard);
            overdriveCard.setBounds (layout.overdriveCard);
            cabCard.setBounds (layout.cabCard);
            break;
        default: tunerPage.setBounds (layout.tunerPage); break;
    }
}

void KwPluginAudioProcessorEditor::updatePageVisibility()
{
    // Cards of page 1 visible exactly on page 1, of page 2 on 2, of page 3 on 3; the tuner page on page 0.
    const int page = getPage();
    for (auto* card : std::initializer_list<juce::Component*> { &compCard, &overdriveCard, &cabCard })
        card->setVisible (page == pageHome);
    chorusCard.setVisible (page == pageMod);
    phaserCard.setVisible (page == pageMod);
    delayCard.setVisible (page == pageEcho);
    reverbCard.setVisible (page == pageEcho);
    tunerPage.setVisible (page == pageTuner);
}

//======================================================================================================================
void KwPluginAudioProcessorEditor::paintPlate (juce::Graphics& g, juce::Rectangle<int> area, bool switchedOn)
{
    // The shadow goes first, so that the plate covers the part of it lying inside the rectangle.
    panelShadow.drawForRectangle (g, area);
    g.setColour (switchedOn ? UiPalette::panel : offPlateColour());
    g.fillRoundedRectangle (area.toFloat(), layout.margin);
}

void KwPluginAudioProcessorEditor::paintPlinthShadow (juce::Graphics& g, const juce::Path& plinths)
{
    // The framework blurs a shadow in logical pixels and draws the result through the context's transform, so an
    // image of the same logical size drawn at the same place gives the same picture at any scale.
    const auto bounds = plinths.getBounds();
    // The blur is redone only when the bounds of the path change. The cache knows nothing else
    // about its input: a different shape with equal bounds, or a changed plinthShadow, would still
    // get the old image.
    if (plinthShadowImage.isNull() || bounds != plinthShadowFor)
    {
        const int spread = plinthShadow.radius + 1;
        // The image must hold the shifted shadow and its blurred rim; radius + 1 on each side
        // keeps the rim from being cut off.
        plinthShadowArea = (bounds.getSmallestIntegerContainer() + plinthShadow.offset).expanded (spread);
        plinthShadowImage = juce::Image (juce::Image::ARGB, plinthShadowArea.getWidth(), plinthShadowArea.getHeight(),
                                         true, juce::SoftwareImageType());
        juce::Graphics shadow (plinthShadowImage);
        // Moves the origin so that the path, given in editor coordinates, falls inside the image,
        // whose own corner is at 0, 0.
        shadow.setOrigin (-plinthShadowArea.getPosition());
        plinthShadow.drawForPath (shadow, plinths);
        plinthShadowFor = bounds;
    }
    g.drawImageAt (plinthShadowImage, plinthShadowArea.getX(), plinthShadowArea.getY());
}

void KwPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (UiPalette::panel.darker (0.12f));

    paintPlate (g, layout.leftPanelArea, true);
    paintPlate (g, layout.rightPanelArea, true);

    const int page = getPage();
    // Power states are read during painting, so a plate changes its shade at the next repaint
    // after its parameter changes.
    const auto isOn = [this] (const char* id) { return params::value (processor.apvts.getRawParameterValue (id)) != 0.0f; };
    if (page == pageTuner)
    {
        panelShadow.drawForRectangle (g, layout.tunerPage);
        g.setColour (UiPalette::panel);
        g.fillRoundedRectangle (layout.tunerPage.toFloat(), layout.margin);
    }
    else if (page == pageMod)
    {
        paintPlate (g, layout.chorusCard, isOn (modPowerIds[0]));
        paintPlate (g, layout.phaserCard, isOn (modPowerIds[1]));
    }
    else if (page == pageEcho)
    {
        paintPlate (g, layout.delayCard, isOn (echoPowerIds[0]));
        paintPlate (g, layout.reverbCard, isOn (echoPowerIds[1]));
    }
    else
    {
        paintPlate (g, layout.compCard, isOn (homePowerIds[0]));
        paintPlate (g, layout.overdriveCard, isOn (homePowerIds[1]));
        paintPlate (g, layout.cabCard, isOn (homePowerIds[2]));
    }

    juce::Path plinths;
    plinths.addEllipse (layout.channelPlinthArea);
    plinths.addEllipse (layout.powerPlinthArea);
    paintPlinthShadow (g, plinths);
    g.setColour (UiPalette::panel);
    g.fillPath (plinths);

    const auto& tabs = layout.tabAreas;
    // The tab strip is one rounded bar from the first tab to the last, with half-circle ends. For
    // tabs of 50 pixels the corner radius is 25, the glyph height 39 and the current tab's disc is
    // inset by 2.5.
    const auto tabSize = (float) tabs[0].getHeight();
    g.setFont (tabFont.withHeight (0.78f * tabSize));
    g.setColour (UiPalette::dark);
    g.fillRoundedRectangle (juce::Rectangle<int> (tabs.front().getTopLeft(), tabs.back().getBottomRight()).toFloat(),
                            tabSize * 0.5f);
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        const bool current = (int) i == page;
        if (current)
        {
            g.setColour (UiPalette::light);
            g.fillEllipse (tabs[i].toFloat().reduced (0.05f * tabSize));
        }
        g.setColour (current ? UiPalette::dark : UiPalette::light);
        g.drawFittedText (tabGlyphs[i], tabs[i], juce::Justification::centred, 1);
    }
}

//======================================================================================================================
void KwPluginAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &pageSlider)
        return;
    // Stored before the layout and repaint below, so that code reading the processor's page during
    // them sees the new one.
    processor.currentPage = (int) pageSlider.getValue();
    resized();
    repaint();
    updatePageVisibility();
}

void KwPluginAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // The tab's index is the page number. Setting the slider, rather than switching the page here,
    // also updates the parameter through the attachment. Clicking the current tab leaves the value
    // unchanged, so no callback follows.
    for (size_t i = 0; i < tabButtons.size(); ++i)
        if (button == &tabButtons[i])
            pageSlider.setValue ((double) i, juce::sendNotificationAsync);
}

//======================================================================================================================
void KwPluginAudioProcessorEditor::showDynamicControl()
{
    dynControlOverlay.setVisible (true);
    repaint();
}

void KwPluginAudioProcessorEditor::showStageMode()
{
    stageModeOverlay.refreshAndShow();
    repaint();
}

void KwPluginAudioProcessorEditor::showAudioSettings()
{
    // A fresh selector every time, so that it shows the devices as they are now.
    if (auto selector = createDeviceSelector (processor))
        ioSettingsOverlay.showContent (std::move (selector));
    repaint();
}

juce::AudioProcessorEditor* createProcessorEditor (KwPluginAudioProcessor& processor)
{
    return new KwPluginAudioProcessorEditor (processor);
}
