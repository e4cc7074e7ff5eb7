/*
 * Drives scene and slot selection on a processor and checks the current scene and slot, the path
 * of the active preset and the number of listener calls. Each test registers a CountingListener on
 * a processor from makeProcessor and unregisters it before the listener goes out of scope. Preset
 * files are written after the processor exists, so slot loading has to look at the folder as it is
 * at that moment.
 */
#include "StageTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace stagetest;

TEST (StageScenes, ScenesWrapAtSixtyFourAndClearTheSlot)
{
    auto processor = makeProcessor (documentText());
    CountingListener listener;
    processor->addStageModeListener (&listener);

    processor->loadSceneSlot (2);
    processor->previousScene();
    EXPECT_EQ (processor->currentScene, 63);
    EXPECT_EQ (processor->currentSlot, -1);
    processor->loadSceneSlot (4);
    processor->nextScene();
    EXPECT_EQ (processor->currentScene, 0);
    EXPECT_EQ (processor->currentSlot, -1);
    for (int i = 0; i < 64; ++i)
        processor->nextScene();
    EXPECT_EQ (processor->currentScene, 0);
    // Two slot loads, one step back, one step forward and the 64 steps of the loop make 68, one
    // call for each change.
    EXPECT_EQ (listener.calls, 68);
    processor->removeStageModeListener (&listener);
}

TEST (StageScenes, ListenersAreToldOnceEachAndNullIsIgnored)
{
    auto processor = makeProcessor (documentText());
    CountingListener listener;
    processor->addStageModeListener (&listener);
    // Adding the same listener twice must not double its calls, and one removal is enough to
    // silence it.
    processor->addStageModeListener (&listener);
    processor->addStageModeListener (nullptr);
    processor->nextScene();
    EXPECT_EQ (listener.calls, 1);
    processor->removeStageModeListener (&listener);
    processor->nextScene();
    EXPECT_EQ (listener.calls, 1);
}

struct SlotCase
{
    const char* name;
    const char* slotPreset;
    const char* expectedFile; // relative to the presets folder; empty: nothing is loaded
};

// Files present: Default.xml and Factory/Default.xml, Funky_Clean in Factory and in User, Gig_Clean only in
// User, Gig_Metal as Factory/gig_metal.xml, Deep.xml in a sub-folder of Factory.
TEST (StageScenes, SlotLoadsThePresetItNames)
{
    // Gig_Metal must find nothing even where the file system ignores letter case, so the names
    // themselves have to match exactly; a check that the file exists would not do.
    for (const auto& c : { SlotCase { "default preset", "Default", "Default.xml" },
                           SlotCase { "factory first", "Funky_Clean", "Factory/Funky_Clean.xml" },
                           SlotCase { "then user", "Gig_Clean", "User/Gig_Clean.xml" },
                           SlotCase { "case differs", "Gig_Metal", "" },
                           SlotCase { "sub-folders are not searched", "Deep", "" },
                           SlotCase { "no such preset", "Nowhere", "" }, SlotCase { "empty", "", "" } })
    {
        auto processor = makeProcessor (documentText());
        for (const char* file : { "Default.xml", "Factory/Default.xml", "Factory/Funky_Clean.xml",
                                  "User/Funky_Clean.xml", "User/Gig_Clean.xml", "Factory/gig_metal.xml",
                                  "Factory/Sub/Deep.xml" })
            writeBytes (presetsFolder().getChildFile (file), "<VESKA_STATE/>");
        ASSERT_TRUE (processor->setSlotPreset (c.slotPreset, 3));
        // Cleared so that a path found afterwards can only come from loadSceneSlot.
        processor->activePresetPath = {};
        CountingListener listener;
        processor->addStageModeListener (&listener);

        processor->loadSceneSlot (3);
        // The slot is marked and listeners are told once even when no preset was found.
        EXPECT_EQ (processor->currentSlot, 3) << c.name;
        EXPECT_EQ (listener.calls, 1) << c.name;
        const juce::String expected = *c.expectedFile == 0 ? juce::String()
                                                           : presetsFolder().getChildFile (c.expectedFile).getFullPathName();
        EXPECT_EQ (processor->activePresetPath, expected) << c.name;
        processor->removeStageModeListener (&listener);
    }
}

TEST (StageScenes, SlotMinusOneUnmarksAndLoadsNothing)
{
    auto processor = makeProcessor (documentText());
    writeBytes (presetsFolder().getChildFile ("Factory/Funky_Clean.xml"), "<VESKA_STATE/>");
    CountingListener listener;
    processor->addStageModeListener (&listener);
    processor->loadSceneSlot (0);
    // Slot 0 names Funky_Clean by default, and that file exists here. With the path cleared, it
    // stays empty only if -1 loads nothing.
    processor->activePresetPath = {};
    processor->loadSceneSlot (-1);
    EXPECT_EQ (processor->currentSlot, -1);
    EXPECT_TRUE (processor->activePresetPath.isEmpty());
    EXPECT_EQ (listener.calls, 2);
    processor->removeStageModeListener (&listener);
}
} // namespace
