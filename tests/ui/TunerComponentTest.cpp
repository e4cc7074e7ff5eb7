/*
 * Feeds frequencies to the tuner page and checks the note, the cents, the colours and the position
 * of the moving sphere. Most tests write the detected frequency into the processor and run one
 * timer tick by hand, which makes the result immediate. Those on the buttons, the mute switch and
 * the timer pump messages instead, because there the change travels through the message loop.
 */
#include "CardTestSupport.h"
#include "ui/TunerComponent.h"

#include <limits>

namespace
{
using cardtest::ProcessorFixture;

struct Tuner : public ProcessorFixture
{
    TunerComponent tuner { processor };

    // The layout and sphere tests rely on this size for their pixel numbers.
    Tuner() { tuner.setSize (1000, 160); }

    // What the page shows for a detected frequency, after one tick.
    void show (double frequency)
    {
        processor.tuner.detectedFrequency = frequency;
        tuner.timerCallback();
    }
};

// Distance from the reference is 1200 * log2 (f / reference) cents, split into the nearest
// semitone and a remainder. For 453 Hz at 440 it is 50.4, just past the halfway point, so the note
// is A sharp and the remainder -49.6. For 25 Hz it is about -4965: semitone -50 plus 35 cents, and
// -50 wraps to 10 steps above A, which is G. The rows at 3 and 3.01 cents both read "+3.0" but
// differ in colour, so being in tune is judged before rounding, with 3 included.
TEST_F (Tuner, NoteAndCentsForATableOfFrequencies)
{
    struct Case
    {
        float reference;
        double frequency;
        const char* note;
        bool sharp;
        const char* cents;
        bool inTune;
    };
    const Case cases[] {
        { 440, 440.0, "A", false, "+0.0", true },
        { 440, 466.16, "A", true, "-0.0", true },
        { 440, 445.0, "A", false, "+19.6", false },
        { 440, 453.0, "A", true, "-49.6", false },
        { 440, 220.0, "A", false, "+0.0", true },
        { 440, 261.63, "C", false, "+0.0", true },
        { 440, 82.41, "E", false, "+0.1", true },
        { 440, 440.0 * std::pow (2.0, 3.0 / 1200.0), "A", false, "+3.0", true },
        { 440, 440.0 * std::pow (2.0, -3.0 / 1200.0), "A", false, "-3.0", true },
        { 440, 440.0 * std::pow (2.0, 3.01 / 1200.0), "A", false, "+3.0", false },
        { 440, 25.0, "G", false, "+35.0", false }, // far below the reference: the semitone index wraps upwards
        { 432, 432.0, "A", false, "+0.0", true },
        { 432, 440.0, "A", false, "+31.8", false },
        { 432, 256.87, "C", false, "+0.0", true },
        { 432, 1400.0, "F", false, "+35.6", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.reference) + " Hz reference, " + juce::String (c.frequency, 3) + " Hz");
        // The reference has to be in place before the tick, which works out the note from it.
        tuner.pitchSlider.setValue (c.reference, juce::sendNotificationSync);
        show (c.frequency);
        EXPECT_EQ (tuner.sphere.noteLabel.getText(), c.note);
        EXPECT_EQ (tuner.sphere.sharpLabel.getText(), c.sharp ? "#" : "");
        EXPECT_EQ (tuner.centsLabel.getText(), c.cents);
        EXPECT_EQ (tuner.sphere.sphereColour, c.inTune ? UiPalette::green : UiPalette::accent);
        EXPECT_EQ (tuner.sphere.ringColour, c.inTune ? UiPalette::green : UiPalette::light);
    }
}

TEST_F (Tuner, SphereMovesByTheDeviation)
{
    show (440.0);
    EXPECT_FLOAT_EQ (tuner.sphere.sphereArea.getCentreX(), 410.0f);
    show (445.0); // +19.56 cents at 5.478 pixels per cent
    // The resting centre 410 is half the sphere component's width of 820. At 445 Hz the centre
    // moves right by about 107 pixels, to about 517.
    EXPECT_NEAR (tuner.sphere.sphereArea.getCentreX(), 410.0f + 19.56f * 5.478f, 0.05f);
}

TEST_F (Tuner, NoNoteWithoutAUsablePitch)
{
    for (double f : { 0.0, 1.0, 19.99, -440.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        // A valid note is shown first, so each bad value has to clear the labels and colours and
        // cannot pass on a page that was empty anyway.
        show (440.0);
        show (f);
        SCOPED_TRACE (f);
        EXPECT_EQ (tuner.sphere.noteLabel.getText(), "");
        EXPECT_EQ (tuner.sphere.sharpLabel.getText(), "");
        EXPECT_EQ (tuner.centsLabel.getText(), "");
        EXPECT_EQ (tuner.sphere.sphereColour, UiPalette::transparent);
        EXPECT_EQ (tuner.sphere.ringColour, UiPalette::light);
    }
    // The largest frequencies still give a note, with no overflow on the way.
    show (std::numeric_limits<double>::max());
    EXPECT_NE (tuner.sphere.noteLabel.getText(), "");
}

TEST_F (Tuner, ReferenceButtonsStopAtTheRangeEnds)
{
    // Each button starts one step from its end and is clicked twice: 433 goes to 432 and stays
    // there, and 444 goes to 445 and stays.
    for (auto [button, start, end] : { std::tuple { &tuner.lowerButton, 433.0f, 432.0f },
                                       std::tuple { &tuner.higherButton, 444.0f, 445.0f } })
    {
        setParameter ("tunerPitch", start);
        for (int click = 0; click < 2; ++click)
        {
            button->triggerClick();
            // triggerClick() posts the click, so messages must run before the parameter can
            // change.
            testutil::pumpMessages (30);
        }
        EXPECT_EQ (raw ("tunerPitch"), end);
        tuner.createComponentSnapshot (tuner.getLocalBounds()); // the label follows at the next repaint
        EXPECT_EQ (tuner.referenceLabel.getText(), juce::String ((int) end));
    }
}

TEST_F (Tuner, MuteSwitchIsBound)
{
    const bool before = raw ("isTunerMuted") != 0.0f;
    tuner.muteToggle.triggerClick();
    // First direction: a click on the switch reaches the parameter.
    EXPECT_TRUE (testutil::pumpUntil ([&] { return (raw ("isTunerMuted") != 0.0f) != before; }));
    // Second direction: setting the parameter back, from a thread other than the message thread,
    // must reach the switch.
    setParameterFromAnotherThread ("isTunerMuted", before ? 1.0f : 0.0f);
    EXPECT_TRUE (testutil::pumpUntil ([&] { return tuner.muteToggle.getToggleState() == before; }));
}

TEST_F (Tuner, LayoutOfAWidePage)
{
    EXPECT_EQ (tuner.scaleBar, juce::Rectangle<float> (90, 84, 820, 3));
    EXPECT_EQ (tuner.minusLabel.getBounds(), juce::Rectangle<int> (0, 39, 90, 90));
    EXPECT_EQ (tuner.plusLabel.getBounds(), juce::Rectangle<int> (910, 39, 90, 90));
    EXPECT_EQ (tuner.sphere.getBounds(), juce::Rectangle<int> (90, 45, 820, 80));
    EXPECT_EQ (tuner.centreDisc, juce::Rectangle<float> (460, 45, 80, 80));
    // The sizes are shares of the 80 pixel height: 0.96 for the ring, 0.04 for its thickness and
    // 0.84 for the sphere.
    EXPECT_NEAR (tuner.sphere.ringArea.getWidth(), 76.8f, 1.0e-4f);
    EXPECT_NEAR (tuner.sphere.ringThickness, 3.2f, 1.0e-4f);
    EXPECT_NEAR (tuner.sphere.sphereArea.getWidth(), 67.2f, 1.0e-4f);
    // At the largest deviation of 50 cents the sphere's centre is 273.9 pixels from the middle, so
    // its edge ends near 717 and stays inside the width of 820.
    EXPECT_NEAR (tuner.sphere.centsScale, 5.478f, 1.0e-4f);
}

TEST_F (Tuner, TimerRunsOnlyWhileVisible)
{
    juce::Component page;
    // addChildComponent() leaves the tuner invisible. The frequency is set directly and not with
    // show(), which would run a tick itself.
    page.addChildComponent (tuner);
    processor.tuner.detectedFrequency = 440.0;
    testutil::pumpMessages (120);
    EXPECT_EQ (tuner.centsLabel.getText(), "");
    tuner.setVisible (true);
    EXPECT_TRUE (testutil::pumpUntil ([&] { return tuner.centsLabel.getText() == "+0.0"; }, 500));
    tuner.setVisible (false);
    processor.tuner.detectedFrequency = 445.0;
    // Long enough for several ticks. A timer still running would change the label to "+19.6".
    testutil::pumpMessages (120);
    EXPECT_EQ (tuner.centsLabel.getText(), "+0.0");
}
} // namespace
