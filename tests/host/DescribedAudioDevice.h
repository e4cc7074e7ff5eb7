/*
 * Stands in for real audio hardware when a device manager is under test. The manager creates one
 * type per description, the type creates devices by name, and each device answers queries from its
 * own copy of the description. Opening checks the described refusals, then settles channels, rate
 * and buffer size; starting needs an open device, and closing stops it first. No audio flows, so a
 * callback hears only that it is about to start or has stopped.
 */
#pragma once

// A device type the tests describe in full: its devices, channels, sample rates and buffer sizes, whether it has a
// control panel and a rate it refuses to open at. Its devices run no thread; starting one only tells the callback it
// is about to start, which is where a player prepares its processor.

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace testutil
{
// The defaults describe a two-in, two-out interface without refusals, so a test sets just the
// fields it is about.
struct DeviceDescription
{
    juce::String typeName = "TEST";
    bool separateInputsAndOutputs = true;
    juce::StringArray deviceNames { "Test Interface" };
    int numInputs = 2, numOutputs = 2;
    juce::Array<double> sampleRates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    juce::Array<int> bufferSizes { 16, 32, 48, 64, 128, 256, 500, 512, 1024, 2048 };
    double defaultSampleRate = 48000.0;
    int defaultBufferSize = 256;
    bool controlPanel = false;
    // 0 turns this refusal off.
    double refusedSampleRate = 0.0; // open fails at this rate
    // Counted from 0, and -1 turns the refusal off.
    int refusedOutputChannel = -1;  // open fails with this output on
};

// A function of its own, so that a test can build the exact text open returns: 96000.0 gives "The
// interface cannot run at 96000 Hz".
inline juce::String refusalText (double rate)
{
    return "The interface cannot run at " + juce::String (juce::roundToInt (rate)) + " Hz";
}

class DescribedDevice : public juce::AudioIODevice
{
public:
    // The device takes the output's name and falls back to the input's when it has no output side.
    DescribedDevice (const DeviceDescription& s, const juce::String& outName, const juce::String& inName)
        : AudioIODevice (outName.isNotEmpty() ? outName : inName, s.typeName)
        , outputName (outName)
        , inputName (inName)
        , spec (s)
    {
    }
    // A callback that is still attached hears audioDeviceStopped before the device goes away.
    ~DescribedDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return names ("out", spec.numOutputs); }
    juce::StringArray getInputChannelNames() override { return names ("in", spec.numInputs); }
    juce::Array<double> getAvailableSampleRates() override { return spec.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.defaultBufferSize; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        // Closing comes before the checks, so a refused open leaves the device closed, even if it
        // was open before.
        close();
        if (spec.refusedSampleRate > 0 && juce::approximatelyEqual (rate, spec.refusedSampleRate))
            return refusalText (rate);
        // The channel is counted from 0 but shown from 1: channel 2 gives "Output 3 is in use".
        if (spec.refusedOutputChannel >= 0 && outs[spec.refusedOutputChannel])
            return "Output " + juce::String (spec.refusedOutputChannel + 1) + " is in use";
        inputs = ins;
        outputs = outs;
        // Drops requested channels the device does not have: with two inputs, a request for
        // channels 0 to 2 keeps 0 and 1. Callers then see only real channels as active.
        inputs.setRange (spec.numInputs, 256, false);
        outputs.setRange (spec.numOutputs, 256, false);
        // A rate or size of 0 means no preference and takes the described default.
        sampleRate = rate > 0 ? rate : spec.defaultSampleRate;
        bufferSize = size > 0 ? size : spec.defaultBufferSize;
        isOpenNow = true;
        ++openCount;
        return {};
    }
    void close() override
    {
        // Stops while the device still counts as open, so the callback is told before the state
        // changes.
        stop();
        isOpenNow = false;
    }
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A closed device or a null callback is ignored without an error, and isPlaying stays
        // false.
        if (! isOpenNow || cb == nullptr)
            return;
        // Stored before the call, so the device already reports that it is playing inside
        // audioDeviceAboutToStart.
        callback = cb;
        callback->audioDeviceAboutToStart (this);
    }
    void stop() override
    {
        // The pointer is cleared before the call, so stopping twice, or closing from within the
        // callback, notifies it once.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    // Refusals are reported through the return value of open, not here.
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return spec.controlPanel; }
    bool showControlPanel() override { return false; }

    // Counts successful opens over all devices of the process and is not reset here, so compare it
    // with an earlier value.
    static inline int openCount = 0;
    const juce::String outputName, inputName;

private:
    // Numbers from 1: "out" and 2 give "out 1" and "out 2".
    static juce::StringArray names (const juce::String& prefix, int n)
    {
        juce::StringArray result;
        for (int i = 1; i <= n; ++i)
            result.add (prefix + " " + juce::String (i));
        return result;
    }

    // A copy, so the device does not depend on the type that created it.
    const DeviceDescription spec;
    juce::BigInteger inputs, outputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
    bool isOpenNow = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class DescribedDeviceType : public juce::AudioIODeviceType
{
public:
    explicit DescribedDeviceType (const DeviceDescription& s) : AudioIODeviceType (s.typeName), spec (s) {}

    // Nothing to scan: the names are fixed by the description.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return spec.deviceNames; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // Gives -1 for a device of another type or one without a name on the side asked for. When
    // inputs and outputs are not separate, the output name stands for both sides.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* fake = dynamic_cast<DescribedDevice*> (device);
        if (fake == nullptr || device->getTypeName() != spec.typeName)
            return -1;
        const auto& name = asInput && spec.separateInputsAndOutputs ? fake->inputName : fake->outputName;
        return name.isEmpty() ? -1 : spec.deviceNames.indexOf (name);
    }
    bool hasSeparateInputsAndOutputs() const override { return spec.separateInputsAndOutputs; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // An empty name means that side is unused and is accepted; an unknown one gives no device.
        // The caller owns the result.
        for (const auto& name : { outputName, inputName })
            if (name.isNotEmpty() && ! spec.deviceNames.contains (name))
                return nullptr;
        return new DescribedDevice (spec, outputName, inputName);
    }

private:
    const DeviceDescription spec;
};

// A device manager that offers only the fake types it is given, never the system's drivers.
class DescribedDeviceManager : public juce::AudioDeviceManager
{
public:
    explicit DescribedDeviceManager (std::vector<DeviceDescription> typeSpecs) : specs (std::move (typeSpecs)) {}
    explicit DescribedDeviceManager (const DeviceDescription& spec = {}) : specs { spec } {}

    // Opens the first type's first device with two inputs and two outputs, as the holder asks for.
    juce::String openDefault() { return initialise (2, 2, nullptr, true); }

    // Leaving out the base class version is what keeps the system's drivers away. The array takes
    // ownership of the types.
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        for (const auto& spec : specs)
            types.add (new DescribedDeviceType (spec));
    }

private:
    std::vector<DeviceDescription> specs;
};
} // namespace testutil
