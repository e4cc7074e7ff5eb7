/*
 * Drives the command table through its cell, click and key methods, with no real mouse or
 * keyboard. Each test works on its own processor and table, and the stage mode file on disk is the
 * second thing checked: a MIDI text shown in a cell has to match the text stored there. Learning
 * runs from a click that arms one row, through a MIDI message sent to the processor, back to both
 * the cell and the file.
 */
#include "PanelTestSupport.h"
#include "state/StageMode.h"
#include "ui/StageModeSettingsComponent.h"

#include <gtest/gtest.h>

namespace
{
using namespace paneltest;

juce::String fileMidiText (const char* key)
{
    // Read from disk on each call, so a test sees what was really written and not a copy held in
    // memory.
    juce::MemoryBlock bytes;
    stageModeFile().loadFileAsData (bytes);
    return stagemode::parseDocument (bytes.getData(), bytes.getSize()).document["MIDI"][key].toString();
}

struct CommandTable : ::testing::Test
{
    // Declared before the table, which refers to it: members are destroyed in reverse order, so
    // the table goes first.
    std::unique_ptr<KwPluginAudioProcessor> processor = makeProcessor();
    StageModeSettingsComponent table { *processor };
    Shown shown { table };
    juce::MouseEvent click()
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &table, &table, juce::Time(), {}, juce::Time(), 1, false);
    }
};

TEST_F (CommandTable, TwentyRowsWithTheTextsOfTheStageModeFile)
{
    EXPECT_EQ (table.getNumRows(), 20);
    const auto keys = stagemode::commandKeys();
    for (int row = 0; row < 20; ++row)
    {
        EXPECT_EQ (table.cellText (row, 1), processor->commandNames[row]);
        EXPECT_EQ (table.cellText (row, 2), "/VESKA/" + keys[row] + " 1");
        EXPECT_EQ (table.cellText (row, 3), fileMidiText (keys[row].toRawUTF8())) << row;
        EXPECT_EQ (table.cellText (row, 4), "LEARN");
    }
    // A note is not shown as a controller.
    EXPECT_EQ (table.cellText (19, 3), "CC ON 64");
}

TEST_F (CommandTable, LearnCellTeachesTheNextMidiMessage)
{
    table.cellClicked (5, 4, click());
    table.cellClicked (11, 4, click()); // only the last one clicked stays armed
    EXPECT_EQ (table.cellText (5, 4), "LEARN");
    EXPECT_EQ (table.cellText (11, 4), "LEARNING");

    // One message ends the learning. Row 11 takes controller 20 and its button text returns to
    // "LEARN", while row 5, armed earlier and then replaced, keeps "PC 6".
    sendMidi (*processor, { juce::MidiMessage::controllerEvent (1, 20, 127) });
    EXPECT_EQ (table.cellText (11, 4), "LEARN");
    EXPECT_EQ (table.cellText (11, 3), "CC CTRL 20");
    EXPECT_EQ (fileMidiText ("compressor"), "CC CTRL 20");
    EXPECT_EQ (table.cellText (5, 3), "PC 6");

    table.cellClicked (3, 2, click()); // other columns arm nothing
    EXPECT_EQ (processor->midiLearnCommand, -1);
}

TEST_F (CommandTable, EscapeClosesUnlessAModifierIsHeld)
{
    // With a modifier held the key is reported as unused and the table stays open.
    for (auto modifier : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier,
                           juce::ModifierKeys::shiftModifier })
        EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
    EXPECT_TRUE (table.isVisible());
    EXPECT_FALSE (table.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (table.isVisible());
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); // hidden: not used

    table.setVisible (true);
    table.closeButton.onClick();
    EXPECT_FALSE (table.isVisible());
}
} // namespace
