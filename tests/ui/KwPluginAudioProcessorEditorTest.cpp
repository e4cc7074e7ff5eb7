/*
 * Checks the plugin editor from its layout arithmetic up to its behaviour as a live component. The
 * layout and size tests mostly call functions with plain numbers; the others put an editor on a
 * processor and look at bounds, parameters or snapshot pixels. Page changes and the display watch
 * take effect on later turns of the message loop, so those tests pump messages until the new state
 * arrives. The pixel positions are derived from the default 910 x 700 layout, and the limits 806 x
 * 620 and 1560 x 1200 with their ratio of 1.3 recur in many expectations, so a change to any of
 * them reaches several tests.
 */
#include "UiTestSupport.h"

namespace
{
using juce::Rectangle;
using uitest::EditorFixture;

// Expected bounds worked out by hand from the layout factors, truncating each product: at 1560 x 1200 the margin
// is 17.999 and so 17 pixels, at 806 x 620 the card height 136.4 is 136.
struct LayoutCase
{
    // The table rows fill these members by position and nearly all of them have the same type, so
    // reordering members here would still compile and would compare the wrong panels.
    int w, h;
    int mi;
    Rectangle<int> topBar, ampPanel, leftPanel, rightPanel;
    // These areas share one strip: comp, chorus, delay and tuner start at the same corner. At 910
    // wide the delay card covers the comp and overdrive cards with the gap between them, 210 + 10
    // + 450 = 670.
    Rectangle<int> comp, overdrive, cab, chorus, phaser, delay, reverb, tuner;
    Rectangle<int> bottomBar, firstTab, lastTab, overlay;
};

// Each row adds up vertically: at 910 x 700 the amplifier panel ends at 85 + 329 = 414, a margin
// of 10 puts the cards at 424, and 424 + 154 = 578 starts the bottom bar. The bar takes the
// remaining 122 pixels, so what truncation loses further up ends there and no gap opens at the
// lower edge.
const LayoutCase layoutCases[] = {
    { 910, 700, 10, { 0, 0, 910, 85 }, { 10, 85, 890, 329 }, { 10, 85, 437, 329 }, { 463, 85, 437, 329 },
      { 10, 424, 210, 154 }, { 230, 424, 450, 154 }, { 690, 424, 210, 154 }, { 10, 424, 437, 154 },
      { 463, 424, 437, 154 }, { 10, 424, 670, 154 }, { 690, 424, 210, 154 }, { 10, 424, 890, 154 },
      { 0, 578, 910, 122 }, { 359, 589, 45, 45 }, { 506, 589, 45, 45 }, { 10, 10, 890, 404 } },
    { 806, 620, 9, { 0, 0, 806, 75 }, { 9, 75, 788, 291 }, { 9, 75, 387, 291 }, { 410, 75, 387, 291 },
      { 9, 375, 186, 136 }, { 204, 375, 398, 136 }, { 611, 375, 186, 136 }, { 9, 375, 387, 136 },
      { 410, 375, 387, 136 }, { 9, 375, 593, 136 }, { 611, 375, 186, 136 }, { 9, 375, 788, 136 },
      { 0, 511, 806, 109 }, { 318, 521, 40, 40 }, { 447, 521, 40, 40 }, { 9, 9, 788, 357 } },
    { 1560, 1200, 17, { 0, 0, 1560, 147 }, { 17, 147, 1526, 564 }, { 17, 147, 750, 564 }, { 793, 147, 750, 564 },
      { 17, 728, 360, 264 }, { 394, 728, 772, 264 }, { 1183, 728, 360, 264 }, { 17, 728, 750, 264 },
      { 793, 728, 750, 264 }, { 17, 728, 1149, 264 }, { 1183, 728, 360, 264 }, { 17, 728, 1526, 264 },
      { 0, 992, 1560, 208 }, { 613, 1011, 78, 78 }, { 868, 1011, 78, 78 }, { 17, 17, 1526, 694 } },
};

TEST (EditorLayout, PanelsAtDefaultMinimumAndMaximumSize)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto l = EditorLayout::compute (c.w, c.h);
        EXPECT_EQ ((int) l.margin, c.mi);
        // This overlay covers the whole editor, margins included, so its expectation comes from
        // the size itself and needs no column in the table.
        EXPECT_EQ (l.ioSettingsOverlay, Rectangle<int> (0, 0, c.w, c.h));
        EXPECT_EQ (l.topBar, c.topBar);
        EXPECT_EQ (l.ampPanel, c.ampPanel);
        EXPECT_EQ (l.leftPanelArea, c.leftPanel);
        EXPECT_EQ (l.rightPanelArea, c.rightPanel);
        EXPECT_EQ (l.compCard, c.comp);
        EXPECT_EQ (l.overdriveCard, c.overdrive);
        EXPECT_EQ (l.cabCard, c.cab);
        EXPECT_EQ (l.chorusCard, c.chorus);
        EXPECT_EQ (l.phaserCard, c.phaser);
        EXPECT_EQ (l.delayCard, c.delay);
        EXPECT_EQ (l.reverbCard, c.reverb);
        EXPECT_EQ (l.tunerPage, c.tuner);
        EXPECT_EQ (l.bottomBar, c.bottomBar);
        // The row of tabs is centred: at 910 wide it runs from 359 to 506 + 45 = 551, and the
        // middle of that is 455.
        EXPECT_EQ (l.tabAreas.front(), c.firstTab);
        EXPECT_EQ (l.tabAreas.back(), c.lastTab);
        EXPECT_EQ (l.stageModeOverlay, c.overlay);
        EXPECT_EQ (l.dynControlOverlay, c.overlay);
        // The plinths are centred on the editor, where the amplifier panel puts its two round switches.
        EXPECT_NEAR (l.channelPlinthArea.getCentreX(), c.w * 0.5f, 1.0e-3f);
        EXPECT_NEAR (l.powerPlinthArea.getCentreX(), c.w * 0.5f, 1.0e-3f);
    }
}

TEST (EditorLayout, PlinthsAtDefaultSize)
{
    // Unlike the panels, the plinths keep fractional coordinates, hence the tolerance. The power
    // plinth is as wide as it is high: its centre is at 455, so its width is 2 x (455 - 435.732) =
    // 38.536.
    const auto l = EditorLayout::compute (910, 700);
    EXPECT_NEAR (l.channelPlinthArea.getX(), 419.979f, 1.0e-3f);
    EXPECT_NEAR (l.channelPlinthArea.getY(), 231.997f, 1.0e-3f);
    EXPECT_NEAR (l.channelPlinthArea.getWidth(), 70.043f, 1.0e-3f);
    EXPECT_NEAR (l.powerPlinthArea.getX(), 435.732f, 1.0e-3f);
    EXPECT_NEAR (l.powerPlinthArea.getY(), 105.990f, 1.0e-3f);
    EXPECT_NEAR (l.powerPlinthArea.getHeight(), 38.537f, 1.0e-3f);
}

TEST (EditorSize, StoredSizeIsBroughtWithinLimitsAndAspect)
{
    // The height decides and the width follows from it. For 5000 x 10 the height is raised to 620
    // and the width becomes 620 x 1.3 = 806, whatever width was stored; for 910 x 800 the height
    // is kept and the width grows to 1040.
    struct Case
    {
        int w, h, expectedW, expectedH;
    };
    for (const auto& c : { Case { 910, 700, 910, 700 }, Case { 0, 0, 806, 620 }, Case { 5000, 10, 806, 620 },
                           Case { 4000, 3000, 1560, 1200 }, Case { 910, 800, 1040, 800 } })
    {
        const auto size = KwPluginAudioProcessorEditor::constrainedSize (c.w, c.h);
        EXPECT_EQ (size, juce::Point<int> (c.expectedW, c.expectedH)) << c.w << " x " << c.h;
    }
}

TEST (EditorSize, MaximumHeightNeverBelowTheMinimum)
{
    // The limit is 86 percent of the height passed in, 0.86 x 750 = 645, until that falls below
    // the minimum of 620.
    EXPECT_EQ (KwPluginAudioProcessorEditor::maximumHeightFor (1000), 860);
    EXPECT_EQ (KwPluginAudioProcessorEditor::maximumHeightFor (750), 645);
    // 0.86 x 600 = 516 would fight the constrainer's minimum on every check.
    EXPECT_EQ (KwPluginAudioProcessorEditor::maximumHeightFor (600), 620);
    EXPECT_EQ (KwPluginAudioProcessorEditor::maximumHeightFor (0), 620);
}

TEST_F (EditorFixture, OpensAtTheProcessorsSizeAndHandsItBack)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 910);
    EXPECT_EQ (editor->getHeight(), 700);
    EXPECT_EQ (editor->getLayout().bottomBar, Rectangle<int> (0, 578, 910, 122));
    EXPECT_EQ (editor->getTabButton (3).getBounds(), Rectangle<int> (506, 589, 45, 45));

    // The new size is read from the processor once the editor is gone, and the second editor has
    // to open from those values, so both directions of the hand-over are covered.
    editor->setSize (1040, 800);
    editor.reset();
    EXPECT_EQ (processor.editorWidth, 1040);
    EXPECT_EQ (processor.editorHeight, 800);
    openEditor();
    EXPECT_EQ (editor->getBounds(), Rectangle<int> (0, 0, 1040, 800));
}

TEST_F (EditorFixture, DamagedStoredSizeOpensWithinTheLimits)
{
    // The same pair as in the size table, this time taken through the opening of a real editor,
    // which must not use the stored numbers directly.
    processor.editorWidth = 5000;
    processor.editorHeight = 10;
    openEditor();
    EXPECT_EQ (editor->getWidth(), 806);
    EXPECT_EQ (editor->getHeight(), 620);
}

TEST (EditorHeightWatch, ShrinksToTheDisplayAndStopsAtTheMinimum)
{
    struct Case
    {
        int usableHeight, expectedW, expectedH;
    };
    // At 1000 the limit is 860 and the default 700 stays. At 750 it is 645, and 645 x 1.3 = 838.5
    // truncates to 838. At 500 the product 430 is below the minimum, so 620 applies.
    for (const auto& c : { Case { 1000, 910, 700 }, Case { 750, 838, 645 }, Case { 500, 806, 620 } })
    {
        const uitest::ScopedDisplay display (c.usableHeight);
        KwPluginAudioProcessor processor;
        KwPluginAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.expectedW) << c.usableHeight;
        EXPECT_EQ (editor.getHeight(), c.expectedH) << c.usableHeight;
        // The layout has to follow the reduced size too, not just the component's bounds.
        EXPECT_EQ (editor.getLayout().topBar.getWidth(), c.expectedW) << c.usableHeight;
    }
}

TEST (EditorHeightWatch, NoDisplayKnownLeavesTheSize)
{
    // The lookup is a static hook shared by all editors, so it must be put back for later tests.
    // The checks in between use EXPECT, which carries on after a failure and still reaches the
    // restore.
    const auto previous = KwPluginAudioProcessorEditor::usableDisplayArea;
    KwPluginAudioProcessorEditor::usableDisplayArea = [] (Rectangle<int>) { return Rectangle<int>(); };
    {
        // The inner block destroys the editor, and then its processor, while the replacement hook
        // is still in place.
        KwPluginAudioProcessor processor;
        KwPluginAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getHeight(), 700);
    }
    KwPluginAudioProcessorEditor::usableDisplayArea = previous;
}

TEST (EditorHeightWatch, RealDisplayLookupAlwaysAnswers)
{
    // Whatever displays there are (none without an X server, a small one under xvfb-run), the editor opens within
    // its limits.
    KwPluginAudioProcessor processor;
    KwPluginAudioProcessorEditor editor (processor);
    EXPECT_GE (editor.getMaximumHeight(), 620);
    EXPECT_GE (editor.getHeight(), 620);
    // A display can only reduce the opening height, so the default of 700 is the upper bound here.
    EXPECT_LE (editor.getHeight(), 700);
}

TEST (EditorHeightWatch, TimerShrinksAnOpenEditorWhenTheDisplayShrinks)
{
    // Held by pointer so that this display can be ended in the middle of the test, while the
    // editor stays open.
    auto display = std::make_unique<uitest::ScopedDisplay> (1600);
    KwPluginAudioProcessor processor;
    KwPluginAudioProcessorEditor editor (processor);
    ASSERT_EQ (editor.getHeight(), 700);
    // The first override ends before the second begins, so the two never overlap. No messages are
    // pumped in between, so no timer callback can run while neither is set.
    display.reset();
    const uitest::ScopedDisplay smaller (750);
    ASSERT_TRUE (testutil::pumpUntil ([&] { return editor.getHeight() == 645; }, 3000));
    EXPECT_EQ (editor.getWidth(), 838);
}

TEST_F (EditorFixture, CornerResizerIsThereButUnseen)
{
    openEditor();
    ASSERT_NE (editor->resizableCorner, nullptr);
    // The corner must stay visible in JUCE's sense to receive the mouse; full transparency hides
    // it without disabling it, which setVisible (false) would do.
    EXPECT_TRUE (editor->resizableCorner->isVisible());
    EXPECT_EQ (editor->resizableCorner->getAlpha(), 0.0f);
    EXPECT_TRUE (editor->isResizable());
    // Drags go through the constrainer: within the limits, at the fixed aspect ratio.
    auto* constrainer = editor->getConstrainer();
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1.3);
    EXPECT_EQ (constrainer->getMinimumWidth(), 806);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);
}

TEST_F (EditorFixture, TabClickSwitchesThePageOnALaterTurn)
{
    openEditor();
    ASSERT_EQ (editor->getPage(), (int) pageHome);
    // triggerClick only posts the click, so the page is still the old one until the message loop
    // has run.
    editor->getTabButton (3).triggerClick();
    ASSERT_TRUE (testutil::pumpUntil ([&] { return editor->getPage() == pageEcho; }));
    EXPECT_EQ (raw ("fxVisible"), 3.0f);
    // The current tab is a light disc; the others show only their glyph on the dark strip.
    const auto image = uitest::snapshot (*editor);
    // Both points lie 4 pixels inside the left edge of a tab at mid-height: 506 + 4 = 510 for the
    // last tab, 359 + 4 = 363 for the first. There the disc is already present but the glyph is
    // not.
    EXPECT_EQ (image.getPixelAt (510, 611), UiPalette::light);
    EXPECT_EQ (image.getPixelAt (363, 611), UiPalette::dark);

    editor->getTabButton (0).triggerClick();
    ASSERT_TRUE (testutil::pumpUntil ([&] { return editor->getPage() == pageTuner; }));
    EXPECT_EQ (raw ("fxVisible"), 0.0f);
}

TEST_F (EditorFixture, HostChangeOfTheParameterSwitchesThePage)
{
    openEditor();
    // The parameter's value is the page's index in tab order, so 2 means the third tab. Zero is a
    // real page as well, not an absence of one.
    setParameter ("fxVisible", 2.0f);
    ASSERT_TRUE (testutil::pumpUntil ([&] { return editor->getPage() == pageMod; }));
    setParameter ("fxVisible", 0.0f);
    ASSERT_TRUE (testutil::pumpUntil ([&] { return editor->getPage() == pageTuner; }));
}

TEST_F (EditorFixture, CardPlatesShowTheirPowerState)
{
    // Set before the editor opens, so the plates must take their state from the parameters at
    // opening, not from a later change.
    setParameter ("isCompOn", 1.0f);
    setParameter ("isOverdriveOn", 0.0f);
    openEditor();
    const auto image = uitest::snapshot (*editor);
    // Near the bottom-left corner of each plate, where a card draws nothing of its own.
    EXPECT_EQ (image.getPixelAt (30, 572), UiPalette::panel);
    // Both samples are 20 pixels in from their card's left edge, 10 + 20 and 230 + 20, and 6 above
    // the bottom at 578.
    EXPECT_EQ (image.getPixelAt (250, 572), UiPalette::panel.darker (0.2f));
}

TEST_F (EditorFixture, TabsCarryThePageNames)
{
    openEditor();
    const char* names[] = { "Tuner", "Home", "Mod", "Echo" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (editor->getTabButton (i).getTooltip(), juce::String (names[i]));
}
} // namespace

// A preset must not change by being looked at: a loaded state whose values lie between the controls' steps (a tuner
// pitch of 438.8 Hz on a control that moves in whole hertz) and off the parameters' own grid survives opening the
// editor and letting it settle, in the parameters and in the state that is saved.
TEST_F (EditorFixture, OpeningTheEditorWritesNoParameter)
{
    // Iterating a ValueTree yields handles to shared nodes, so setting a property on the loop's
    // copy changes the tree itself. The 0.003 is added after the conversion because
    // convertFrom0to1 snaps its result to the parameter's grid.
    auto state = processor.apvts.copyState();
    for (auto child : state)
        if (auto* p = processor.apvts.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", p->convertFrom0to1 (0.5234f) + 0.003f, nullptr);
    // Whatever loading the state queues must settle before the reference values are taken, or it
    // would be mistaken for a write by the editor.
    processor.apvts.replaceState (state);
    testutil::pumpMessages (100);

    std::vector<std::pair<juce::AudioProcessorParameter*, float>> before;
    for (auto* p : processor.getParameters())
        before.emplace_back (p, p->getValue());
    // The state tree is compared besides the parameters, since it holds its own copy of each value
    // and is what gets saved.
    const auto savedBefore = processor.apvts.copyState().toXmlString();

    openEditor();
    testutil::pumpMessages (300);
    // Closing belongs to the check too, and the pump after it lets late writes arrive. The
    // comparisons are exact, so even a value merely rounded to a control's step fails.
    editor.reset();
    testutil::pumpMessages (100);
    for (const auto& [p, value] : before)
        EXPECT_EQ (p->getValue(), value) << p->getName (64);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), savedBefore);
}
