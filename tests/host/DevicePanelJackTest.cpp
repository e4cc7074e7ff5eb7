// The device panel on real drivers: a JACK dummy server that the test starts under a name of its own (and stops by
// its process id), and ALSA as this machine has it.

#include "host/DevicePanelTestUtils.h"
#include "host/KwAudioDeviceSelectorComponent.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration to the program. Passing it on hands the server this process's
// environment.
extern char** environ;

namespace
{
using testutil::itemIds;
using testutil::itemTexts;

// jackd -d dummy with two capture and four playback ports at 48000 Hz and 256 samples. Clients of this process reach
// it through JACK_DEFAULT_SERVER, restored when the server goes.
class JackDummyServer
{
public:
    JackDummyServer()
    {
        // The process id keeps test processes that run side by side on separate servers: process
        // 4242 uses "veska-devices-4242".
        name = "veska-devices-" + std::to_string (::getpid());
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv ("JACK_DEFAULT_SERVER"))
            previousServer = old;
        ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Sends the server's output to /dev/null, so that it does not mix with the test's.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The options after "dummy" belong to that driver and fix what the tests expect: 48000 Hz,
        // 256 samples, 2 capture and 4 playback ports. The null pointer ends the list.
        const char* argv[] = { "jackd", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                               "-C", "2", "-P", "4", nullptr };
        // After a failed spawn the value of pid is not specified, so -1 marks that there is no
        // process.
        if (posix_spawnp (&pid, "jackd", &actions, nullptr, const_cast<char**> (argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~JackDummyServer()
    {
        // The check matters beyond skipping work: kill with -1 would signal every process this
        // user may signal.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            // Allows 300 * 10 ms, about 3 seconds, for an orderly exit, and reaps the process as
            // soon as it has ended.
            for (int i = 0; i < 300 && ::waitpid (pid, &status, WNOHANG) == 0; ++i)
                juce::Thread::sleep (10);
            // 0 means the server is still running and has to be killed. If the loop has already
            // reaped it, waitpid returns -1 and nothing is signalled.
            if (::waitpid (pid, &status, WNOHANG) == 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
            }
        }
        // An empty string stands for a variable that was not set, so it is removed again.
        if (previousServer.empty())
            ::unsetenv ("JACK_DEFAULT_SERVER");
        else
            ::setenv ("JACK_DEFAULT_SERVER", previousServer.c_str(), 1);
    }

    // True once the server's own ports are visible to a client.
    bool waitUntilUp() const
    {
        if (pid <= 0)
            return false;
        std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        // Null when this build has no JACK support.
        if (jack == nullptr)
            return false;
        // Up to 100 tries with 50 ms between them, so about 5 seconds plus the scans. The list has
        // to be scanned again each time, as the ports appear only when the server is ready.
        for (int i = 0; i < 100; ++i)
        {
            jack->scanForDevices();
            if (jack->getDeviceNames (false).contains ("system"))
                return true;
            juce::Thread::sleep (50);
        }
        return false;
    }

private:
    std::string name, previousServer;
    pid_t pid = -1;
};

// Returns 0 when no item has this text. A combo box uses 0 for "nothing selected", so no real item
// can have that id.
int idOfItem (juce::ComboBox& combo, const juce::String& text)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText (i) == text)
            return combo.getItemId (i);
    return 0;
}

// Skips its tests where no server can be started. The order matters: the server runs before the
// manager looks for devices, and the manager is initialised before the selector is built on it.
struct JackPanel : ::testing::Test
{
    void SetUp() override
    {
        server = std::make_unique<JackDummyServer>();
        // The skip leaves SetUp here, but TearDown still runs, so it has to cope with a selector
        // that was never made.
        if (! server->waitUntilUp())
            GTEST_SKIP() << "no JACK server could be started (jackd2 and libjack needed)";
        manager.initialise (2, 2, nullptr, true);
        selector = std::make_unique<KwAudioDeviceSelectorComponent> (manager, nullptr,
                                                                      std::make_unique<juce::LookAndFeel_V4>());
        selector->setSize (1000, 600);
    }

    void TearDown() override
    {
        // The selector refers to the manager, so it goes first; the device is then closed while
        // the server is still running.
        selector.reset();
        manager.closeAudioDevice();
    }

    // Picks a type through the combo box, as a user would, and checks that both the manager and
    // the rebuilt settings panel have followed.
    void chooseType (const juce::String& typeName)
    {
        ASSERT_NE (selector->deviceTypeComboBox, nullptr);
        const auto id = idOfItem (*selector->deviceTypeComboBox, typeName);
        ASSERT_NE (id, 0) << typeName;
        // The synchronous notification runs the change handler before this call returns; the
        // pumping after it delivers what was posted meanwhile.
        selector->deviceTypeComboBox->setSelectedId (id, juce::sendNotificationSync);
        testutil::pumpMessages (50);
        ASSERT_EQ (manager.getCurrentAudioDeviceType(), typeName);
        ASSERT_NE (selector->settingsPanel, nullptr);
        ASSERT_EQ (selector->settingsPanel->type.getTypeName(), typeName);
    }

    // Declared first and so destroyed last: the manager and the selector are gone before the
    // server stops.
    std::unique_ptr<JackDummyServer> server;
    juce::AudioDeviceManager manager;
    std::unique_ptr<KwAudioDeviceSelectorComponent> selector;
};

// The expected values mirror the server's command line: four playback and two capture ports, 48000
// Hz and 256 samples.
TEST_F (JackPanel, JackFillsDevicesChannelsRateAndSizeFromTheServer)
{
    const auto types = itemTexts (*selector->deviceTypeComboBox);
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");

    chooseType ("JACK");
    auto& panel = *selector->settingsPanel;
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_NE (panel.outputDeviceComboBox, nullptr);
    ASSERT_NE (panel.inputDeviceComboBox, nullptr);
    EXPECT_TRUE (itemTexts (*panel.outputDeviceComboBox).contains ("system"));
    EXPECT_TRUE (itemTexts (*panel.inputDeviceComboBox).contains ("system"));
    EXPECT_EQ (panel.outputDeviceComboBox->getText(), "system");

    ASSERT_NE (panel.outputChannelList, nullptr);
    ASSERT_NE (panel.inputChannelList, nullptr);
    EXPECT_EQ (panel.outputChannelList->items,
               juce::StringArray ({ "playback_1", "playback_2", "playback_3", "playback_4" }));
    EXPECT_EQ (panel.inputChannelList->items, juce::StringArray ({ "capture_1", "capture_2" }));

    // The item ids are the rates and sizes themselves, so a single id of 48000 means that the
    // server's rate is the only choice.
    EXPECT_EQ (itemIds (*panel.sampleRateComboBox), std::vector<int> { 48000 });
    EXPECT_EQ (panel.sampleRateComboBox->getText(), "48000 Hz");
    EXPECT_EQ (itemIds (*panel.bufferSizeComboBox), std::vector<int> { 256 });
    EXPECT_EQ (panel.bufferSizeComboBox->getSelectedId(), 256);
}

TEST_F (JackPanel, JackOutputTicksCannotAllBeCleared)
{
    chooseType ("JACK");
    auto& outputs = *selector->settingsPanel->outputChannelList;
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // A snapshot by value. The clicks may reopen or replace the device, so the manager is asked
    // for it again after them.
    const auto before = device->getActiveOutputChannels();
    ASSERT_EQ (before.countNumberOfSetBits(), 2);

    // Clicks the two rows that were on at the start, going by the snapshot and not by what earlier
    // clicks have changed.
    for (int row = 0; row < outputs.getNumRows(); ++row)
        if (before[row])
            outputs.listBoxItemClicked (row, testutil::clickAt (outputs));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels(), before);

    // Row 3 is "playback_4". Two outputs stay on with row 3 among them, so one of the earlier two
    // has given way.
    outputs.listBoxItemClicked (3, testutil::clickAt (outputs));
    const auto after = manager.getCurrentAudioDevice()->getActiveOutputChannels();
    EXPECT_EQ (after.countNumberOfSetBits(), 2);
    EXPECT_TRUE (after[3]);
}

TEST_F (JackPanel, AlsaAsThisMachineHasItAndMidiWithoutASequencer)
{
    chooseType ("ALSA");
    auto& panel = *selector->settingsPanel;
    ASSERT_NE (panel.outputDeviceComboBox, nullptr);
    // The outcome depends on the machine, so the strict checks apply only when ALSA lists no
    // output device.
    if (panel.type.getDeviceNames (false).isEmpty())
    {
        // No sound card: the device combos say so and nothing else is offered.
        EXPECT_EQ (itemIds (*panel.outputDeviceComboBox), std::vector<int> { -1 });
        EXPECT_EQ (panel.outputDeviceComboBox->getText(), "<< NONE >>");
        EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (panel.sampleRateComboBox, nullptr);
        EXPECT_EQ (panel.outputChannelList, nullptr);
    }

    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_EQ (selector->midiInputList->getNumRows(), 0);
    }
    // Holds with or without a sequencer: the list shows exactly as many rows as JUCE reports MIDI
    // inputs.
    EXPECT_EQ (selector->midiInputList->getNumRows(), juce::MidiInput::getAvailableDevices().size());
}
} // namespace
