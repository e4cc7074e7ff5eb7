/*
 * Drives the effect cards against a real processor. A table of cards is walked to check each
 * control in both directions, control to parameter and parameter to control, and further tests pin
 * page visibility, layout, colours, captions and the delay card's tempo handling. Clicks and
 * changes from another thread take effect only once messages are dispatched, so those checks wait
 * in pumpUntil; a slider set with sendNotificationSync is read back at once. Colour checks first
 * take a component snapshot, which runs the paint code without a window.
 */
#include "CardTestSupport.h"
#include "ui/KwPluginAudioProcessorEditor.h"

#include <functional>
#include <vector>

namespace
{
using cardtest::ProcessorFixture;
using testutil::pumpUntil;

// One row per card. The id lists are matched by index with the card's knobs, toggles and
// modeSliders, so their order must be the order in which the card holds those controls. A null
// spilloverId says that the spillover switch must not sit on the card.
struct CardCase
{
    const char* name;
    // Returns a shared_ptr so that a card built on its own and one borrowed from an editor can be
    // held in the same way.
    std::function<std::shared_ptr<CardComponent> (KwPluginAudioProcessor&)> make;
    std::vector<const char*> knobIds;
    const char* powerId;
    const char* spilloverId;
    std::vector<const char*> toggleIds;
    std::vector<const char*> modeIds;
};

template <typename Card>
std::shared_ptr<CardComponent> make (KwPluginAudioProcessor& p)
{
    return std::make_shared<Card> (p);
}

// Looks at direct children only and returns the first whose dynamic type fits, or null when there
// is none; a card nested deeper would not be found.
template <typename Card>
Card* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* card = dynamic_cast<Card*> (child))
            return card;
    return nullptr;
}

// The compressor and reverb cards are configured by the editor: they are taken from one, which they keep alive.
template <typename Card>
std::shared_ptr<CardComponent> fromEditor (KwPluginAudioProcessor& p)
{
    auto editor = std::make_shared<KwPluginAudioProcessorEditor> (p);
    // The aliasing constructor shares ownership of the editor but points at the card, so releasing
    // the last copy destroys the editor and its card together. If no such card is found the
    // pointer compares equal to null, which the table test asserts against.
    return std::shared_ptr<CardComponent> (editor, findChild<Card> (*editor));
}

const std::vector<CardCase>& cardCases()
{
    // Built on the first call and kept for the whole run. It holds factories and ids, not
    // components, so nothing in it is tied to one test's processor.
    static const std::vector<CardCase> cases {
        { "compressor", fromEditor<CompComponent>, { "compCompression" }, "isCompOn", nullptr, {}, {} },
        { "reverb", fromEditor<ReverbComponent>, { "reverbLevel" }, "isReverbOn", "isReverbSpillOverOn", {}, {} },
        { "overdrive", make<OverdriveComponent>, { "odDrive", "odTone", "odLevel" }, "isOverdriveOn", nullptr, {}, {} },
        { "chorus", make<ChorusComponent>, { "chorusLevel", "chorusRate", "chorusDepth" }, "isChorusOn", nullptr, {},
          { "isChorusMonoStereo" } },
        { "phaser", make<PhaserComponent>, { "phaserLevel", "phaserRate", "phaserDepth" }, "isPhaserOn", nullptr, {},
          { "isPhaserMonoStereo" } },
        { "delay", make<DelayComponent>, { "delayLevel", "delayFeedback", "delayTimeDivision", "delayBpm" }, "isDelayOn",
          "isDelaySpillOverOn", { "isDelayDigitalAnalog", "isDelayMonoStereo", "isDelaySyncOn" }, {} },
        { "cabinet", make<CabComponent>, {}, "isCabOn", nullptr, {}, {} },
    };
    return cases;
}

// A value a fraction of the way through the slider's range, on its interval.
double valueAt (juce::Slider& s, double fraction)
{
    // The fraction is linear in value, whatever skew the slider has: on a range of 40 to 180, 0.3
    // gives 40 + 0.3 * 140 = 82 and 0.7 gives 138.
    return s.snapValue (s.getMinimum() + fraction * (s.getMaximum() - s.getMinimum()), juce::Slider::notDragging);
}

struct Cards : public ProcessorFixture
{
    // Checks one slider against one parameter, both ways. The slider needs a non-zero interval,
    // because the target values are divided by it; the rounding counts steps from zero, so it
    // suits ranges whose minimum is itself a multiple of the interval.
    void checkSlider (const char* card, juce::Slider& slider, const char* id)
    {
        SCOPED_TRACE (juce::String (card) + " " + id);
        // The control moves the parameter...
        const double mine = std::round (valueAt (slider, 0.3) / slider.getInterval()) * slider.getInterval();
        // The synchronous notification runs the listeners inside this call, so the parameter can
        // be read on the next line without pumping messages.
        slider.setValue (mine, juce::sendNotificationSync);
        EXPECT_NEAR (raw (id), mine, 1.0e-4);
        // ...and follows a change made on another thread once the message thread has run.
        const double theirs = std::round (valueAt (slider, 0.7) / slider.getInterval()) * slider.getInterval();
        // The helper thread is joined before this returns, so the parameter already holds the new
        // value here; only the slider may still lag behind.
        setParameterFromAnotherThread (id, (float) theirs);
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (slider.getValue() - theirs) < 1.0e-4; }))
            << slider.getValue() << " instead of " << theirs;
    }

    // Starts from whatever state the parameter is in, flips it by a click and has the other thread
    // put the old value back, so the parameter ends as it began.
    void checkToggle (const char* card, juce::Button& button, const char* id)
    {
        SCOPED_TRACE (juce::String (card) + " " + id);
        const bool before = raw (id) != 0.0f;
        EXPECT_EQ (button.getToggleState(), before);
        // triggerClick only posts a message. The click happens while pumpUntil dispatches it, so
        // reading the parameter straight away would still give the old value.
        button.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return (raw (id) != 0.0f) != before; }));
        setParameterFromAnotherThread (id, before ? 1.0f : 0.0f);
        EXPECT_TRUE (pumpUntil ([&] { return button.getToggleState() == before; }));
    }
};

TEST_F (Cards, EveryControlMovesItsParameterAndFollowsIt)
{
    for (const auto& c : cardCases())
    {
        // Each card lives for one pass of the loop, so its controls are detached from the
        // processor before the next card is made.
        auto card = c.make (processor);
        ASSERT_NE (card, nullptr) << c.name;
        // The size checks are assertions because the loops below index the card's controls by the
        // table's count; going on after a mismatch could read past the end.
        ASSERT_EQ (card->knobs.size(), (int) c.knobIds.size()) << c.name;
        for (size_t i = 0; i < c.knobIds.size(); ++i)
            checkSlider (c.name, *card->knobs[(int) i], c.knobIds[i]);
        checkToggle (c.name, card->powerToggle, c.powerId);
        // The switch is a member of the card class, present whether used or not, so what is
        // compared is whether it has been added to this card.
        EXPECT_EQ (card->spilloverToggle.getParentComponent() == card.get(), c.spilloverId != nullptr) << c.name;
        if (c.spilloverId != nullptr)
            checkToggle (c.name, card->spilloverToggle, c.spilloverId);
        ASSERT_EQ (card->toggles.size(), (int) c.toggleIds.size()) << c.name;
        for (size_t i = 0; i < c.toggleIds.size(); ++i)
            checkToggle (c.name, *card->toggles[(int) i], c.toggleIds[i]);
        // Mode sliders go through the slider check rather than the toggle check because a
        // placement has more than two positions.
        ASSERT_EQ (card->modeSliders.size(), (int) c.modeIds.size()) << c.name;
        for (size_t i = 0; i < c.modeIds.size(); ++i)
            checkSlider (c.name, *card->modeSliders[(int) i], c.modeIds[i]);
    }
}

// Walks the four pages and checks eight components on each, so a card left visible on a foreign
// page fails just as a missing one does.
TEST_F (Cards, EachPageShowsItsCardsInTheirPlates)
{
    KwPluginAudioProcessorEditor editor (processor);
    const auto& l = editor.getLayout();
    CardComponent* comp = findChild<CompComponent> (editor);
    CardComponent* overdrive = findChild<OverdriveComponent> (editor);
    CardComponent* cab = findChild<CabComponent> (editor);
    CardComponent* chorus = findChild<ChorusComponent> (editor);
    CardComponent* phaser = findChild<PhaserComponent> (editor);
    CardComponent* delay = findChild<DelayComponent> (editor);
    CardComponent* reverb = findChild<ReverbComponent> (editor);
    juce::Component* tuner = findChild<TunerComponent> (editor);
    struct Case
    {
        int page;
        // Pairs each component expected on the page with the bounds the layout gives it; a
        // component absent from the list must be hidden.
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> shown;
    };
    for (const auto& c : { Case { pageTuner, { { tuner, l.tunerPage } } },
                           Case { pageHome, { { comp, l.compCard }, { overdrive, l.overdriveCard }, { cab, l.cabCard } } },
                           Case { pageMod, { { chorus, l.chorusCard }, { phaser, l.phaserCard } } },
                           Case { pageEcho, { { delay, l.delayCard }, { reverb, l.reverbCard } } } })
    {
        // The page is itself a parameter, and the editor's switch to it is awaited before
        // visibility is read.
        setParameter ("fxVisible", (float) c.page);
        ASSERT_TRUE (pumpUntil ([&] { return editor.getPage() == c.page; })) << c.page;
        // The element type is spelled out because the tuner is held as a plain component and the
        // others as CardComponent pointers, which would not deduce to one type.
        for (auto* card : std::initializer_list<juce::Component*> { comp, overdrive, cab, chorus, phaser, delay, reverb, tuner })
        {
            const auto shown = std::find_if (c.shown.begin(), c.shown.end(), [card] (auto& s) { return s.first == card; });
            EXPECT_EQ (card->isVisible(), shown != c.shown.end()) << c.page;
            if (shown != c.shown.end())
                EXPECT_EQ (card->getBounds(), shown->second) << c.page;
        }
    }
    // Title and colour are read from the editor's own cards, since these two cards get their
    // configuration from the editor.
    EXPECT_EQ (comp->titleLabel.getText(), "COMPRESSOR");
    EXPECT_EQ (comp->cardColour, UiPalette::blue);
    EXPECT_EQ (reverb->titleLabel.getText(), "REVERB");
    EXPECT_EQ (reverb->cardColour, UiPalette::teal);
}

TEST_F (Cards, PercentKnobsShowPercentInTheirPopUp)
{
    OverdriveComponent card (processor);
    for (auto* knob : card.knobs)
    {
        // The knob's value runs as a fraction and is shown times one hundred, so 0.5 reads "50 %".
        EXPECT_EQ (knob->getTextFromValue (0.5), "50 %");
        EXPECT_EQ (knob->getTextFromValue (0.0), "0 %");
    }
}

TEST_F (Cards, ThreeKnobLayout)
{
    OverdriveComponent card (processor);
    // At 300 wide the three columns are 100 each, and a 50 pixel knob centred in one starts (100 -
    // 50) / 2 = 25 from its left edge: 25, 125, 225. The power switch is a 25 pixel square against
    // the right edge, at 300 - 25 = 275. Fonts are 0.7 of their label's height: 17.5 of 25 and 14
    // of 20.
    card.setSize (300, 100);
    EXPECT_EQ (card.titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 300, 25));
    EXPECT_FLOAT_EQ (card.titleLabel.getFont().getHeight(), 17.5f);
    EXPECT_EQ (card.powerToggle.getBounds(), juce::Rectangle<int> (275, 0, 25, 25));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (card.captions[i]->getBounds(), juce::Rectangle<int> (100 * i, 78, 100, 20)) << i;
        EXPECT_FLOAT_EQ (card.captions[i]->getFont().getHeight(), 14.0f);
        EXPECT_EQ (card.knobs[i]->getBounds(), juce::Rectangle<int> (25 + 100 * i, 27, 50, 50)) << i;
    }
}

TEST_F (Cards, SwitchedOffCardIsGrey)
{
    OverdriveComponent card (processor);
    card.setSize (300, 100);
    const auto paintAndCheck = [&] (bool on) {
        // The image is dropped; the call is made so that the card paints, because the colours
        // below are read back from its child components afterwards.
        card.createComponentSnapshot (card.getLocalBounds());
        const auto text = on ? UiPalette::light : UiPalette::grey;
        EXPECT_EQ (card.titleLabel.findColour (juce::Label::textColourId), text) << on;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (card.captions[i]->findColour (juce::Label::textColourId), text);
            EXPECT_EQ (card.knobs[i]->findColour (juce::Slider::rotarySliderFillColourId), text);
            EXPECT_EQ (card.knobs[i]->findColour (juce::Slider::thumbColourId), on ? UiPalette::orange : UiPalette::dark);
        }
    };
    setParameter ("isOverdriveOn", 0.0f);
    paintAndCheck (false);
    setParameter ("isOverdriveOn", 1.0f);
    paintAndCheck (true);
    EXPECT_EQ (card.powerToggle.findColour (juce::ToggleButton::tickColourId), UiPalette::orange);
    EXPECT_EQ (card.powerToggle.findColour (juce::ToggleButton::tickDisabledColourId), juce::Colour (0x80fa9500));
}

TEST_F (Cards, ModeButtonCyclesThePlacementAndFollowsIt)
{
    // Set before the card exists, so the first check shows that the constructor reads the
    // parameter instead of waiting for a change.
    setParameter ("isChorusMonoStereo", 2.0f);
    ChorusComponent card (processor);
    // The placement value indexes both arrays, so their order has to follow the values: 0 is pre,
    // 1 is mono post, 2 is stereo post.
    const auto expectShows = [&] (int placement) {
        const char* tooltips[] { "Mono-Pre", "Mono-Post", "Stereo-Post" };
        const juce::String glyphs[] { IconGlyph::mod_pre, IconGlyph::mod_post, IconGlyph::delay_stereo };
        EXPECT_EQ (card.modeButton.getTooltip(), tooltips[placement]);
        EXPECT_EQ (card.modeButton.getButtonText(), glyphs[placement]);
    };
    expectShows (stereoPost); // at construction already
    // Starting from 2, the first click has to wrap round to 0, and the next two step to 1 and back
    // to 2. Each step is awaited before the following click.
    for (int next : { monoPre, monoPost, stereoPost })
    {
        card.modeButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return (int) raw ("isChorusMonoStereo") == next; })) << next;
        expectShows (next);
    }
    setParameterFromAnotherThread ("isChorusMonoStereo", 1.0f);
    // Waits on the button's text, not the parameter: the parameter already holds 1 when the other
    // thread has been joined, so waiting for it would prove nothing about the button.
    ASSERT_TRUE (pumpUntil ([&] { return card.modeButton.getButtonText() == IconGlyph::mod_post; }));
    expectShows (monoPost);

    card.setSize (400, 100);
    EXPECT_EQ (card.modeButton.getBounds(), juce::Rectangle<int> (0, 0, 25, 25));
    setParameter ("isChorusOn", 0.0f);
    card.createComponentSnapshot (card.getLocalBounds());
    EXPECT_EQ (card.modeButton.findColour (juce::TextButton::textColourOffId), UiPalette::skyBlue.withAlpha ((juce::uint8) 0x80));
}

//======================================================================================================================
struct Delay : public ProcessorFixture
{
    // Initialised after the base fixture and destroyed before it, so the processor outlives the
    // card that refers to it.
    DelayComponent card { processor };
    // Captions share the knobs' order: level, feedback, time division, tempo. Index 2 is therefore
    // the division and 3 the tempo.
    juce::Label& divisionCaption() { return *card.captions[2]; }
    juce::Label& bpmCaption() { return *card.captions[3]; }
    juce::Slider& bpmKnob() { return *card.knobs[3]; }
};

TEST_F (Delay, DivisionCaptionNamesTheNoteValue)
{
    struct Case
    {
        float division;
        const char* name;
    };
    EXPECT_EQ (divisionCaption().getText(), "1/4"); // the default, 8
    // The first case differs from the default, so there is a real change to wait for, and the last
    // one returns to 8 to show that the caption goes back as well.
    for (const auto& c : { Case { 7, "1/8 D" }, Case { 0, "1/16 T" }, Case { 14, "1/1" }, Case { 8, "1/4" } })
    {
        setParameterFromAnotherThread ("delayTimeDivision", c.division);
        EXPECT_TRUE (pumpUntil ([&] { return divisionCaption().getText() == c.name; }))
            << c.division << " shows " << divisionCaption().getText();
    }
}

TEST_F (Delay, TypedTempoWithinTheRangeIsTakenOtherTextIsUndone)
{
    struct Case
    {
        const char* typed;
        int tempo; // what the parameter holds afterwards
    };
    setParameter ("delayBpm", 100.0f);
    // The cases run in order, and a refused text must leave the tempo of the case before it, hence
    // the run of 90s after "  +90". Leading blanks, a plus sign and trailing letters are accepted;
    // the limits 40 and 180 are included. 4294967336 is 2^32 + 40, so a parse that wrapped to 32
    // bits would wrongly yield a valid 40.
    for (const auto& c : { Case { "120", 120 }, Case { "150bpm", 150 }, Case { "  +90", 90 }, Case { "30", 90 },
                           Case { "200", 90 }, Case { "bpm", 90 }, Case { "", 90 }, Case { "-120", 90 },
                           Case { "99999999999999999999120", 90 }, Case { "4294967336", 90 }, Case { "40", 40 },
                           Case { "180", 180 } })
    {
        SCOPED_TRACE (c.typed);
        bpmCaption().setText (c.typed, juce::sendNotificationSync);
        EXPECT_TRUE (pumpUntil ([&] { return (int) raw ("delayBpm") == c.tempo; })) << raw ("delayBpm");
        // For a refused text the parameter check above holds at once, as the value never moved;
        // this one shows that the caption was rewritten. It also shows accepted text being tidied,
        // "150bpm" becoming "150".
        EXPECT_TRUE (pumpUntil ([&] { return bpmCaption().getText() == juce::String (c.tempo); }))
            << bpmCaption().getText();
    }
}

TEST_F (Delay, TempoFollowsTheHostWhileSyncIsOn)
{
    ASSERT_EQ (card.toggles.size(), 3); // a test process is no standalone application
    setParameter ("isDelaySyncOn", 1.0f);
    // 97 passes unchanged, 200 is limited to 180 and 12 to 40, so the parameter stays within its
    // range whatever the host reports.
    for (int host : { 97, 200, 12 })
    {
        processor.hostBpm = host;
        // Called by hand so the test does not depend on when the timer fires. The knob's enabled
        // state is read straight afterwards, so it has to change inside the callback.
        card.timerCallback();
        EXPECT_FALSE (bpmKnob().isEnabled());
        const int expected = juce::jlimit (40, 180, host);
        EXPECT_TRUE (pumpUntil ([&] { return (int) raw ("delayBpm") == expected; })) << host;
        EXPECT_EQ (bpmCaption().getText(), juce::String (expected));
    }
    setParameter ("isDelaySyncOn", 0.0f);
    processor.hostBpm = 120;
    card.timerCallback();
    EXPECT_TRUE (bpmKnob().isEnabled());
    // Nothing is expected to happen, so there is no condition to wait for; messages are pumped for
    // a while to let a mistaken update arrive. The tempo must still be 40, the limited value of
    // the last host tempo, and not 120.
    testutil::pumpMessages (20);
    EXPECT_EQ ((int) raw ("delayBpm"), 40);
}

TEST_F (Delay, LayoutInAHost)
{
    // 600 splits into five columns of 120: four for knobs, each centred at (120 - 50) / 2 = 35,
    // and the fifth, from 480, for the two mode switches. The bar fills the gap from 51 to 53
    // between those switches, and the third toggle takes the top left corner.
    card.setSize (600, 100);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (card.captions[i]->getBounds(), juce::Rectangle<int> (120 * i, 78, 120, 20)) << i;
        EXPECT_EQ (card.knobs[i]->getBounds(), juce::Rectangle<int> (35 + 120 * i, 27, 50, 50)) << i;
    }
    EXPECT_EQ (card.modeBar, juce::Rectangle<float> (480.5f, 51.0f, 84.0f, 2.0f));
    EXPECT_EQ (card.toggles[0]->getBounds(), juce::Rectangle<int> (497, 1, 50, 50));
    EXPECT_EQ (card.toggles[1]->getBounds(), juce::Rectangle<int> (497, 53, 50, 50));
    EXPECT_EQ (card.toggles[2]->getBounds(), juce::Rectangle<int> (0, 0, 25, 25));
}

TEST_F (Delay, ModeSwitchesShowTheirStateByGlyphAndTheCardColourByPower)
{
    setParameter ("isDelayDigitalAnalog", 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return card.toggles[0]->getButtonText() == IconGlyph::analog_delay; }));
    card.toggles[1]->triggerClick(); // stereo (the default) to mono
    ASSERT_TRUE (pumpUntil ([&] { return card.toggles[1]->getButtonText() == IconGlyph::delay_mono; }));

    card.setSize (600, 100);
    for (bool on : { false, true })
    {
        setParameter ("isDelayOn", on ? 1.0f : 0.0f);
        card.createComponentSnapshot (card.getLocalBounds());
        // Covers the two mode switches only. They are expected to share one colour although both
        // have been moved from their defaults, since the colour tells power and the glyph tells
        // state.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (card.toggles[i]->findColour (juce::ToggleButton::tickColourId),
                       on ? UiPalette::lilac : UiPalette::dark);
    }
}
} // namespace

// The title's letters stay between the corner squares at every editor size, and whole: "COMPRESSOR" in the narrow
// home-page card would otherwise run under the power switch.
TEST_F (Cards, TitleFitsBetweenTheCornerSquares)
{
    KwPluginAudioProcessorEditor editor (processor);
    CardComponent* comp = findChild<CompComponent> (editor);
    for (const auto& size : { juce::Point<int> (186, 136), juce::Point<int> (210, 154), juce::Point<int> (360, 264) })
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        // Sizes the card directly, bypassing the editor's layout, so narrow cards can be tried
        // without resizing the whole editor.
        comp->setSize (size.x, size.y);
        auto& title = comp->titleLabel;
        title.setColour (juce::Label::textColourId, UiPalette::light);
        // At scale 1 an image pixel is one component unit, and the title spans the card's full
        // width, so the columns found can be compared directly with the switch's width.
        const auto image = title.createComponentSnapshot (title.getLocalBounds(), false, 1.0f);
        const int corner = comp->powerToggle.getWidth();
        // Starting values outside the image let the first inked pixel replace both. If nothing is
        // drawn, right - left stays negative and the width check below fails.
        int left = image.getWidth(), right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }
        EXPECT_GE (left, corner);
        EXPECT_LT (right, image.getWidth() - corner);
        // Whole, not cut to an ellipsis: the ten letters take most of the room between the squares.
        EXPECT_GT (right - left, (image.getWidth() - 2 * corner) * 3 / 4);
        // Compares the empty columns on the left with those on the right; a difference of up to
        // two pixels still counts as centred.
        EXPECT_NEAR (left, image.getWidth() - 1 - right, 2);
    }
}
