// Reference snapshots of the four pages, the overlays and the stage pages at the default size. After a deliberate
// change of the design, regenerate them (and look at every one before committing):
//     VESKA_UPDATE_UI_SNAPSHOTS=1 build/release/tests/veska_processor_tests --gtest_filter='EditorSnapshot*'
// They are component snapshots in the software renderer with the embedded fonts, so they need no display; the
// comparison allows a small per-pixel difference for anti-aliasing.

#include "UiTestSupport.h"

#include "host/DescribedAudioDevice.h"
#include "host/KwAudioDeviceSelectorComponent.h"
#include "ui/KwAudioSettingsLookAndFeel.h"

#include <cstdlib>

namespace
{
using uitest::EditorFixture;

const juce::File snapshotFolder()
{
    return juce::File (VESKA_TEST_FIXTURES).getChildFile ("ui").getChildFile ("snapshots");
}

constexpr int channelTolerance = 24; // per colour channel, out of 255
constexpr int pixelsAllowedOver = 40; // of 637000: a few anti-aliased edge pixels

struct EditorSnapshot : public EditorFixture
{
    void checkPage (int page, const char* name)
    {
        setParameter ("fxVisible", (float) page);
        ASSERT_TRUE (testutil::pumpUntil ([&] { return editor->getPage() == page; }));
        testutil::pumpMessages (100); // long enough for the tuner page's 41 ms timer to have ticked
        checkImage (uitest::snapshot (*editor), name);
    }

    void checkImage (const juce::Image& image, const char* name)
    {
        ASSERT_EQ (image.getWidth(), 910);
        ASSERT_EQ (image.getHeight(), 700);

        const auto reference = snapshotFolder().getChildFile (juce::String (name) + ".png");
        if (std::getenv ("VESKA_UPDATE_UI_SNAPSHOTS") != nullptr)
        {
            snapshotFolder().createDirectory();
            ASSERT_TRUE (uitest::writePng (image, reference)) << reference.getFullPathName();
            // Skipped, not passed: a run that rewrites the references has compared nothing.
            GTEST_SKIP() << "reference regenerated: " << reference.getFullPathName();
        }
        const auto expected = juce::ImageFileFormat::loadFrom (reference);
        ASSERT_TRUE (expected.isValid()) << "missing reference " << reference.getFullPathName();
        ASSERT_EQ (expected.getBounds(), image.getBounds());
        const auto difference = uitest::compareImages (image, expected, channelTolerance);
        if (difference.pixelsOver > pixelsAllowedOver)
        {
            const auto actual = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile (juce::String ("actual-") + name + ".png");
            uitest::writePng (image, actual);
            ADD_FAILURE() << name << ": " << difference.pixelsOver << " pixels differ by more than "
                          << channelTolerance << " (largest " << difference.largest << "); actual image in "
                          << actual.getFullPathName();
        }
    }
};

TEST_F (EditorSnapshot, EveryPageAtTheDefaultSize)
{
    // Lit and dark sections side by side: amplifier on, one card per page on and one off, meters showing.
    for (const char* id : { "isAmpOn", "isGateOn", "isLowCutOn", "isCompOn", "isCabOn", "isChorusOn", "isReverbOn" })
        setParameter (id, 1.0f);
    processor.meters.levels[0] = 0.1f;
    processor.meters.levels[1] = 0.05f;
    processor.meters.levels[2] = 0.5f;
    processor.meters.levels[3] = 0.4f;
    processor.tuner.detectedFrequency = 445.0; // A, 19.6 cents sharp
    openEditor();
    // The parameters now differ from the active preset: the preset bar's "*" goes on here, not when its timer
    // happens to fire between two pages.
    ASSERT_TRUE (testutil::pumpUntil ([this] { return ! processor.presetLoading; }));
    editor->getTopBar().timerCallback();
    ASSERT_TRUE (editor->getTopBar().isMarked());
    checkPage (pageTuner, "page-tuner");
    checkPage (pageHome, "page-home");
    checkPage (pageMod, "page-mod");
    checkPage (pageEcho, "page-echo");
}

// The preset bar's overlays, the dynamic-control overlay and the stage-mode page with its command table, each
// shown over the home page as the user opens it.
TEST_F (EditorSnapshot, OverlaysAtTheDefaultSize)
{
    openEditor();
    auto& bar = editor->getTopBar();
    const auto shot = [this] (const char* name) {
        testutil::pumpMessages (20);
        checkImage (uitest::snapshot (*editor), name);
    };

    bar.showSaveAs();
    bar.saveAsOverlay.nameEditor.setText ("../Lead");
    testutil::pumpMessages (20); // the field reports the typing before the click
    bar.saveAsOverlay.saveButton.onClick(); // refused: the message shows beside the buttons
    shot ("overlay-save-as");
    bar.saveAsOverlay.setVisible (false);

    bar.confirmOverlay.ask ("DELETE PRESET \"FUNKY_CLEAN\" ?", "DELETE", [] {});
    shot ("overlay-confirm");
    bar.confirmOverlay.setVisible (false);

    bar.dynamicControlButton.onClick();
    shot ("overlay-dynamic-control");
    editor->getDynControlOverlay().setVisible (false);

    bar.stageModeButton.onClick();
    shot ("stage-page");
    auto& stage = editor->getStageModeOverlay();
    stage.settingsButton.onClick();
    // The machine's own address would make the image differ from one machine to the next.
    stage.settingsOverlay.addressLabel.setText ("OSC Address: 192.168.1.20::9093", juce::dontSendNotification);
    shot ("stage-commands");
}

TEST_F (EditorSnapshot, AudioSettingsOverlayOverDescribedDevices)
{
    // Devices the test describes, so the image is the same on every machine: separate input and output devices,
    // four outputs (so the output list shows), two inputs, a control panel, and two stand-in MIDI inputs.
    testutil::DeviceDescription spec;
    spec.deviceNames = { "Studio Interface", "Desk Interface" };
    spec.numOutputs = 4;
    spec.controlPanel = true;
    testutil::DescribedDeviceManager manager (spec);
    ASSERT_EQ (manager.openDefault(), juce::String());
    // The selector works on `manager`: the editor holding it goes first, however the test ends.
    struct EditorGoesFirst
    {
        std::unique_ptr<KwPluginAudioProcessorEditor>& editor;
        ~EditorGoesFirst() { editor.reset(); }
    } editorGoesFirst { editor };
    processor.headphoneCorrection.selectModelByName ("HD600");

    openEditor();
    auto selector = std::make_unique<KwAudioDeviceSelectorComponent> (manager, &processor.headphoneCorrection,
                                                                       std::make_unique<KwAudioSettingsLookAndFeel>());
    selector->midiInputList->availableInputs = [] {
        juce::Array<juce::MidiDeviceInfo> inputs;
        inputs.add ({ "Pedalboard", "pedalboard" });
        inputs.add ({ "Keyboard", "keyboard" });
        return inputs;
    };
    selector->updateAllControls();
    editor->getAudioSettingsOverlay().showContent (std::move (selector));
    testutil::pumpMessages (20);
    checkImage (uitest::snapshot (*editor), "overlay-audio-settings");
    editor.reset(); // the selector listens to `manager`, which goes before the fixture's editor would
}
} // namespace
