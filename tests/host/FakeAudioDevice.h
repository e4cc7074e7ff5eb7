/*
 * Lets a test push sample blocks by hand through whatever callback an AudioDeviceManager has
 * installed. openFakeDevice registers the type and selects it, the manager creates, opens and
 * starts the device, and deliver then calls the callback directly on the test's own thread. The
 * manager owns both type and device, so the pointer a test gets back is good only until the
 * manager closes or replaces that device.
 */
#pragma once

// A device type of one stereo device whose callback the test drives, so that the holder's audio path runs through a
// real AudioDeviceManager without a sound card. Blocks may be longer than the announced buffer size, as a JACK
// period change delivers them.

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace testutil
{
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    explicit FakeAudioDevice (int announcedBlockSize) : AudioIODevice ("Fake", "Fake"), announced (announcedBlockSize) {}
    // Closing here means a callback that is still installed hears audioDeviceStopped before the
    // device goes.
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { announced }; }
    int getDefaultBufferSize() override { return announced; }

    // Ignores the requested rate and buffer size and reports success with an empty string. Only
    // the channel masks are kept, because deliver takes its channel counts from them.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // The callback is prepared before it is stored, so isPlaying turns true only once it is
        // ready for blocks.
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }
    void stop() override
    {
        // Clearing the member before the call makes a repeated stop harmless: close after an
        // earlier stop finds null and notifies nobody twice.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return announced; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs one callback of `input.size()` samples with the same signal on both inputs; returns both outputs.
    std::vector<std::vector<float>> deliver (const std::vector<float>& input)
    {
        const int n = (int) input.size();
        // The -1 fill marks samples the callback did not write; without a callback both outputs
        // come back as all -1.
        std::vector<std::vector<float>> outputs (2, std::vector<float> ((size_t) n, -1.0f));
        // Two entries per direction match the two channel names, so the masks passed to open may
        // have at most two bits set.
        const float* ins[] = { input.data(), input.data() };
        float* outs[] = { outputs[0].data(), outputs[1].data() };
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (ins, activeIns.countNumberOfSetBits(), outs,
                                                        activeOuts.countNumberOfSetBits(), n, {});
        return outputs;
    }

private:
    int announced;
    juce::BigInteger activeIns, activeOuts;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (int announcedBlockSize) : AudioIODeviceType ("Fake"), announced (announcedBlockSize) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        // The caller takes ownership; lastDevice merely observes and is overwritten by the next
        // creation.
        lastDevice = new FakeAudioDevice (announced);
        return lastDevice;
    }

    FakeAudioDevice* lastDevice = nullptr;

private:
    int announced;
};

// Makes the fake device the manager's current device; the device it opened.
inline FakeAudioDevice* openFakeDevice (juce::AudioDeviceManager& manager, int announcedBlockSize)
{
    auto type = std::make_unique<FakeAudioDeviceType> (announcedBlockSize);
    // Taken before the move, since the unique_ptr is empty afterwards.
    auto* typePointer = type.get();
    manager.addAudioDeviceType (std::move (type));
    manager.setCurrentAudioDeviceType ("Fake", true);
    // Null when the manager ended up with no device or with one this type did not create last.
    return manager.getCurrentAudioDevice() == typePointer->lastDevice ? typePointer->lastDevice : nullptr;
}
} // namespace testutil
