#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
// Notices when the audio device stops without the user asking (a JACK server killed, an interface unplugged, a
// driver error) or when none opened at start-up, says so, and keeps trying the chosen set-up until it opens again.
//
// Whether the device is back is asked off the message thread: opening a JACK client against a server that hangs
// blocks without limit. Only once the device is seen does the message thread reopen it, where the device manager
// needs that done. Choosing "no device" in the settings ends the retries; choosing a device that opens ends them too.
class AudioDeviceWatch : private ChangeListener,
                         private Timer,
                         private AsyncUpdater
{
public:
    enum class DeviceState
    {
        running, // a device plays
        idle,    // the user chose no device: nothing to tell, nothing to retry
        missing, // none opened since the start; retrying
        lost     // the device stopped by itself; retrying
    };

    struct Actions
    {
        // Closes what is left of the device and opens `setup` (null: the default devices). Message thread.
        std::function<void (const XmlElement* setup)> reopen;
        // Called whenever no device runs, so that nothing shows a level the audio thread no longer updates.
        std::function<void()> silence;
        // Fills a list with fresh device types for the probe to scan on its own thread; when empty, the manager's
        // createAudioDeviceTypes.
        std::function<void (OwnedArray<AudioIODeviceType>&)> makeProbeTypes;
    };

    static constexpr int retryIntervalMs = 2000;
    static constexpr const char* lostText = "AUDIO DEVICE LOST - RETRYING";
    static constexpr const char* missingText = "NO AUDIO DEVICE - RETRYING";

    AudioDeviceWatch (AudioDeviceManager& manager, Actions actions);
    ~AudioDeviceWatch() override;

    // Looks at the device now and follows what it finds. Message thread.
    void check();

    // From the device's thread: the device reported an error, so it is treated as lost at the next check.
    void reportError() noexcept { errorReported = true; }

    DeviceState getStatus() const noexcept { return status; }

    // Replaces the probe's source of device types; only before the first retry, when the probe is made.
    void setProbeTypes (std::function<void (OwnedArray<AudioIODeviceType>&)> makeTypes)
    {
        actions.makeProbeTypes = std::move (makeTypes);
    }

    // The notification text: empty while nothing needs telling. Its listeners hear of every change.
    Value& getStatusText() noexcept { return statusText; }

    // True for a chosen set-up that opens nothing: no device named, or no channel of either direction wanted.
    static bool namesNoDevice (const XmlElement& setup);

private:
    class Probe;

    void changeListenerCallback (ChangeBroadcaster*) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    bool deviceRuns() const;
    void setStatus (DeviceState newStatus);
    void askProbe();

    AudioDeviceManager& deviceManager;
    Actions actions;
    DeviceState status = DeviceState::running;
    bool hasRun = false;
    std::atomic<bool> errorReported { false };
    std::unique_ptr<XmlElement> wanted;
    Value statusText;
    std::unique_ptr<Probe> probe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceWatch)
};
} // namespace juce
