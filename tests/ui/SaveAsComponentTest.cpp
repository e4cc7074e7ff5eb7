/*
 * Exercises two overlays, one that asks for a preset name and one that asks for confirmation, by
 * calling their buttons' and editor's callbacks directly. The overlays only report through
 * callbacks, so the tests count calls and check visibility; no preset is written. Name checking is
 * tested separately as a plain function, then through the save flow, where a refused name must
 * keep the overlay open.
 */
#include "support/MessageLoop.h"
#include "ui/ConfirmComponent.h"
#include "ui/SaveAsComponent.h"

#include <gtest/gtest.h>

namespace
{
TEST (SaveAsComponent, NamesThatAreNoPlainFileNamesAreRefused)
{
    // The label identifies a failing case, since names made of blanks or control characters would
    // be unreadable in the output.
    struct Case
    {
        const char* what;
        juce::String name;
        bool accepted;
    };
    // An empty problem text means the name is accepted. A single dot inside a name passes, while a
    // leading dot or two dots in a row are refused even without a separator.
    for (const auto& c : { Case { "plain", "Lead Tone", true }, Case { "inner dot", "My.Lead", true },
                           Case { "digits and marks", "Solo #2 (live)", true },
                           Case { "slash", "../Factory/Jazz_Clean", false }, Case { "sub-folder", "a/b", false },
                           Case { "backslash", "a\\b", false }, Case { "dot dot", "..", false },
                           Case { "dot dot inside", "a..b", false }, Case { "leading dot", ".hidden", false },
                           Case { "blanks only", "   ", false }, Case { "tab", "a\tb", false },
                           Case { "line end", "a\nb", false },
                           Case { "delete character", juce::String ("a") + juce::String::charToString (0x7f), false } })
        EXPECT_EQ (presetNameProblem (c.name).isEmpty(), c.accepted) << c.what;
}

// GoogleTest builds a new fixture for each test, so the overlay and the counter start fresh every
// time.
struct SaveAsFlow : ::testing::Test
{
    SaveAsComponent overlay;
    int saves = 0;

    void SetUp() override
    {
        overlay.setBounds (0, 0, 900, 86);
        overlay.saveCallback = [this] { ++saves; };
        overlay.showEmpty();
    }
};

TEST_F (SaveAsFlow, ReturnWithANameSavesAndCloses)
{
    overlay.nameEditor.setText ("Lead");
    overlay.nameEditor.onReturnKey();
    EXPECT_EQ (saves, 1);
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (SaveAsFlow, EmptyOrRefusedNamesKeepTheOverlayOpen)
{
    // An empty name is ignored silently: nothing is saved and no message appears, unlike the
    // refused name below, which gives a reason.
    overlay.saveButton.onClick();
    EXPECT_EQ (saves, 0);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.problem.isEmpty());

    overlay.nameEditor.setText ("../Lead");
    overlay.saveButton.onClick();
    EXPECT_EQ (saves, 0);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_FALSE (overlay.problem.isEmpty());

    // Typing again clears the message; showing the overlay again starts empty.
    overlay.nameEditor.insertTextAtCaret ("x");
    // TextEditor posts its change notice instead of delivering it at once, so the message loop has
    // to run before the message is cleared.
    testutil::pumpMessages (20);
    EXPECT_TRUE (overlay.problem.isEmpty());
    overlay.showEmpty();
    EXPECT_TRUE (overlay.nameEditor.isEmpty());
}

TEST_F (SaveAsFlow, BackClosesWithoutSaving)
{
    // The name is a valid one, so only the choice of button can be what prevents the save.
    overlay.nameEditor.setText ("Lead");
    overlay.backButton.onClick();
    EXPECT_EQ (saves, 0);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (ConfirmComponent, ConfirmRunsTheQuestionsCallbackAndBackRunsNothing)
{
    ConfirmComponent overlay;
    overlay.setBounds (0, 0, 900, 86);
    int first = 0, second = 0;

    overlay.ask ("DELETE PRESET \"A\" ?", "DELETE", [&] { ++first; });
    EXPECT_TRUE (overlay.isVisible());
    overlay.backButton.onClick();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (first, 0);

    // The second question replaces the first one's callback as well as the button text; the
    // dismissed callback must stay at zero runs even after this confirmation.
    overlay.ask ("REPLACE PRESET \"B\" ?", "REPLACE", [&] { ++second; });
    EXPECT_EQ (overlay.deleteButton.getButtonText(), "REPLACE");
    overlay.deleteButton.onClick();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);
}

TEST (ConfirmComponent, ButtonsShareTheLowerHalf)
{
    ConfirmComponent overlay;
    overlay.setBounds (0, 0, 1000, 100);
    // The pair is centred with a gap of 20: 340 + 150 = 490, then 510 to 660, whose common middle
    // is 500 of 1000.
    EXPECT_EQ (overlay.deleteButton.getBounds(), juce::Rectangle<int> (340, 50, 150, 38));
    EXPECT_EQ (overlay.backButton.getBounds(), juce::Rectangle<int> (510, 50, 150, 38));
}
} // namespace
