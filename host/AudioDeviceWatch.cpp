#include "host/AudioDeviceWatch.h"

#include "engine/ConsoleLog.h"

#include <cstdio>

namespace juce
{
namespace
{
// A probe caught in a hung driver is given this long at shutdown before it is abandoned.
constexpr int probeStopTimeoutMs = 2000;

struct SetupNames
{
    String type, output, input;
};

SetupNames namesOf (const XmlElement& setup)
{
    SetupNames names { setup.getStringAttribute ("deviceType"), {}, {} };
    const auto shared = setup.getStringAttribute ("audioDeviceName");
    names.output = shared.isNotEmpty() ? shared : setup.getStringAttribute ("audioOutputDeviceName");
    names.input = shared.isNotEmpty() ? shared : setup.getStringAttribute ("audioInputDeviceName");
    return names;
}

bool noChannelsIn (const XmlElement& setup, const char* attribute)
{
    if (! setup.hasAttribute (attribute))
        return false;
    BigInteger channels;
    channels.parseString (setup.getStringAttribute (attribute), 2);
    return channels.isZero();
}

// Whether the devices `setup` names are listed again (null: whether any device is), after a fresh scan.
bool devicesPresent (OwnedArray<AudioIODeviceType>& types, const XmlElement* setup)
{
    const auto names = setup != nullptr ? namesOf (*setup) : SetupNames {};
    for (auto* type : types)
    {
        if (names.type.isNotEmpty() && type->getTypeName() != names.type)
            continue;
        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false);
        const auto inputs = type->getDeviceNames (true);
        if (setup == nullptr)
        {
            if (! outputs.isEmpty() || ! inputs.isEmpty())
                return true;
            continue;
        }
        return (names.output.isEmpty() || outputs.contains (names.output))
               && (names.input.isEmpty() || inputs.contains (names.input));
    }
    return false;
}
} // namespace

//======================================================================================================================
// Scans device types of its own on its own thread, one look per request, and tells the watch when it found them.
class AudioDeviceWatch::Probe : private Thread
{
public:
    Probe (const std::function<void (OwnedArray<AudioIODeviceType>&)>& makeTypes, AsyncUpdater& whenFound)
        : Thread ("Audio device probe"), onFound (whenFound)
    {
        // Only creates the type objects; no scan happens here.
        makeTypes (types);
        startThread();
    }

    ~Probe() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (probeStopTimeoutMs);
    }

    // Starts a look for the devices of `setup` unless one is still under way.
    void ask (const XmlElement* setup)
    {
        if (busy.load())
            return;
        {
            const ScopedLock sl (requestLock);
            request = setup != nullptr ? std::make_unique<XmlElement> (*setup) : nullptr;
        }
        found = false;
        busy = true;
        notify();
    }

    bool takeFound() noexcept { return found.exchange (false); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            wait (-1);
            if (threadShouldExit() || ! busy.load())
                continue;

            std::unique_ptr<XmlElement> setup;
            {
                const ScopedLock sl (requestLock);
                setup = std::move (request);
            }
            const bool present = devicesPresent (types, setup.get());
            found = present;
            busy = false;
            if (present)
                onFound.triggerAsyncUpdate();
        }
    }

    AsyncUpdater& onFound;
    OwnedArray<AudioIODeviceType> types;
    CriticalSection requestLock;
    std::unique_ptr<XmlElement> request;
    std::atomic<bool> busy { false }, found { false };
};

//======================================================================================================================
AudioDeviceWatch::AudioDeviceWatch (AudioDeviceManager& manager, Actions actionsToUse)
    : deviceManager (manager), actions (std::move (actionsToUse)), statusText (String())
{
    deviceManager.addChangeListener (this);
    startTimer (retryIntervalMs);
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    stopTimer();
    deviceManager.removeChangeListener (this);
    probe = nullptr;
    cancelPendingUpdate();
}

bool AudioDeviceWatch::namesNoDevice (const XmlElement& setup)
{
    const auto names = namesOf (setup);
    return (names.output.isEmpty() && names.input.isEmpty())
           || (noChannelsIn (setup, "audioDeviceInChans") && noChannelsIn (setup, "audioDeviceOutChans"));
}

bool AudioDeviceWatch::deviceRuns() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying() && ! errorReported.load();
}

void AudioDeviceWatch::check()
{
    if (deviceRuns())
    {
        hasRun = true;
        setStatus (DeviceState::running);
        return;
    }

    if (actions.silence)
        actions.silence();

    // The manager keeps the set-up the user chose even while that device is gone; no such set-up (a first start)
    // means the default devices.
    wanted = deviceManager.createStateXml();
    if (wanted != nullptr && namesNoDevice (*wanted))
        setStatus (DeviceState::idle);
    else
        setStatus (hasRun ? DeviceState::lost : DeviceState::missing);
}

void AudioDeviceWatch::setStatus (DeviceState newStatus)
{
    if (newStatus == status)
        return;
    status = newStatus;

    const String text = status == DeviceState::lost ? lostText : status == DeviceState::missing ? missingText : "";
    statusText = text;
    if (text.isNotEmpty())
        consoleLog (LogLevel::warning, "Audio device: %s", text.toRawUTF8());
    else
        consoleLog (LogLevel::info, "Audio device: %s", status == DeviceState::running ? "running" : "none chosen");
    // Whoever follows the log through a pipe or a file hears of it now, not when the buffer fills.
    std::fflush (stdout);
}

void AudioDeviceWatch::askProbe()
{
    if (probe == nullptr)
    {
        auto makeTypes = actions.makeProbeTypes;
        if (! makeTypes)
            makeTypes = [this] (OwnedArray<AudioIODeviceType>& types) { deviceManager.createAudioDeviceTypes (types); };
        probe = std::make_unique<Probe> (makeTypes, static_cast<AsyncUpdater&> (*this));
    }
    probe->ask (wanted.get());
}

void AudioDeviceWatch::changeListenerCallback (ChangeBroadcaster*)
{
    check();
}

void AudioDeviceWatch::timerCallback()
{
    check();
    if (status == DeviceState::lost || status == DeviceState::missing)
        askProbe();
}

void AudioDeviceWatch::handleAsyncUpdate()
{
    if (probe == nullptr || ! probe->takeFound() || status == DeviceState::running || status == DeviceState::idle)
        return;

    consoleLog (LogLevel::info, "Audio device: found again, reopening");
    errorReported = false;
    const auto setup = wanted != nullptr ? std::make_unique<XmlElement> (*wanted) : nullptr;
    if (actions.reopen)
        actions.reopen (setup.get());
    check();
}
} // namespace juce
