/*
 * Opens the stage-mode and dynamic-control overlays through the preset bar's buttons and closes
 * them again by Escape or the close button, checking that the preset lists are refilled on each
 * opening. The onClick handlers are called directly, so their effect is visible without pumping
 * messages.
 */
#include "UiTestSupport.h"

namespace
{
struct EditorOverlays : uitest::EditorFixture
{
};

const juce::KeyPress escape (juce::KeyPress::escapeKey);

TEST_F (EditorOverlays, PresetBarButtonsOpenTheOverlaysAndEscapeClosesThem)
{
    openEditor();
    auto& bar = editor->getTopBar();
    auto& stage = editor->getStageModeOverlay();
    auto& dyn = editor->getDynControlOverlay();
    EXPECT_FALSE (stage.isVisible());
    EXPECT_FALSE (dyn.isVisible());
    EXPECT_EQ (stage.getBounds(), editor->getLayout().stageModeOverlay);

    bar.stageModeButton.onClick();
    EXPECT_TRUE (stage.isVisible());
    const int listed = stage.slotPresetBoxes[0].getNumItems();
    EXPECT_EQ (listed, 1 + stage.factoryPresetCount + stage.userPresetCount);
    EXPECT_TRUE (stage.keyPressed (escape));
    EXPECT_FALSE (stage.isVisible());

    // A preset saved in between is listed the next time the page opens.
    ASSERT_TRUE (processor.savePresetToFile (processor.presetsFolder.getChildFile ("User/Added.xml")));
    bar.stageModeButton.onClick();
    // Box 5 is measured against the count taken from box 0, so this also expects the slots to list
    // the same presets.
    EXPECT_EQ (stage.slotPresetBoxes[5].getNumItems(), listed + 1);
    stage.closeButton.onClick();
    EXPECT_FALSE (stage.isVisible());

    bar.dynamicControlButton.onClick();
    EXPECT_TRUE (dyn.isVisible());
    EXPECT_TRUE (dyn.keyPressed (escape));
    EXPECT_FALSE (dyn.isVisible());
}
} // namespace
