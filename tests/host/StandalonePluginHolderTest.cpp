#include "host/StandalonePluginHolder.h"

#include "engine/KwPluginAudioProcessor.h"
#include "host/DisplayTest.h"
#include "host/FakeAudioDevice.h"
#include "host/StandaloneSettingsFile.h"
#include "state/StateFormat.h"
#include "support/AudioTestUtils.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using juce::StandalonePluginHolder;
using Keys = juce::StandaloneSettingsFile;

// The block size the fake device is opened with. A callback may still bring more samples than
// this, which one of the tests below does on purpose.
constexpr int announcedBlock = 256;

KwPluginAudioProcessor& processorOf (StandalonePluginHolder& holder)
{
    return *dynamic_cast<KwPluginAudioProcessor*> (holder.processor.get());
}

float outputGainDb (StandalonePluginHolder& holder)
{
    // The raw value is in the parameter's own unit, here decibels, and not in the 0 to 1 range
    // that hosts use.
    return processorOf (holder).apvts.getRawParameterValue ("outputGaindB")->load();
}

void setOutputGainDb (StandalonePluginHolder& holder, float dB)
{
    auto* parameter = processorOf (holder).apvts.getParameter ("outputGaindB");
    // setValueNotifyingHost expects the 0 to 1 range, so the decibels are converted first;
    // outputGainDb reads them back unconverted.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (dB));
}

float inputLevel (StandalonePluginHolder& holder)
{
    return processorOf (holder).meters.getLevel (KwLevelMeters::inputLeft);
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

TEST (StandalonePluginHolder, InputStaysMutedUntilUnmutedAndTheChoiceIsKept)
{
    // Declared outside the scope below, because the holder writes its mute choice and device
    // set-up here and the checks read them after it is gone.
    juce::PropertySet settings;
    {
        StandalonePluginHolder holder (&settings, false);
        EXPECT_EQ (StandalonePluginHolder::getInstance(), &holder);
        auto* device = testutil::openFakeDevice (holder.deviceManager, announcedBlock);
        ASSERT_NE (device, nullptr);

        const auto tone = testutil::sine (440.0, 48000.0, announcedBlock, 0.5f);
        EXPECT_TRUE ((bool) holder.getMuteInputValue().getValue());
        device->deliver (tone);
        EXPECT_EQ (inputLevel (holder), 0.0f) << "a first start hears nothing of the input";

        holder.getMuteInputValue() = false;
        // Listeners of a juce::Value are told asynchronously, so without pumping the next block
        // could still be treated as muted.
        testutil::pumpMessages (20);
        device->deliver (tone);
        // A sine of amplitude 0.5 has an RMS of about 0.35, so 0.4 is passed only by a reading
        // near the peak. The 256 samples hold more than two cycles of 440 Hz, so the peak is in
        // the block.
        EXPECT_GT (inputLevel (holder), 0.4f) << "live input reaches the processor at once";
    }
    EXPECT_EQ (StandalonePluginHolder::getInstance(), nullptr);
    EXPECT_FALSE (settings.getBoolValue (Keys::shouldMuteInput, true));
    auto setup = Keys::parseAudioSetup (settings.getValue (Keys::audioSetup));
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "Fake");

    StandalonePluginHolder again (&settings, false);
    auto* device = testutil::openFakeDevice (again.deviceManager, announcedBlock);
    ASSERT_NE (device, nullptr);
    // No messages are pumped before this block, so the unmuted state must already come from the
    // settings when the holder is built.
    device->deliver (testutil::sine (440.0, 48000.0, announcedBlock, 0.5f));
    EXPECT_GT (inputLevel (again), 0.4f) << "the next start is live from its first block";
}

TEST (StandalonePluginHolder, BlocksLongerThanAnnouncedAreProcessedWhole)
{
    juce::PropertySet settings;
    for (const bool muted : { true, false })
    {
        SCOPED_TRACE (muted ? "muted" : "live");
        StandalonePluginHolder holder (&settings, false);
        // Set in both passes, since they share the settings and the second would otherwise start
        // with the choice left by the first.
        holder.getMuteInputValue() = muted;
        testutil::pumpMessages (20);
        auto* device = testutil::openFakeDevice (holder.deviceManager, announcedBlock);
        ASSERT_NE (device, nullptr);

        // Several periods in one callback, not a multiple of the announced size.
        const int length = announcedBlock * 4 + 37;
        const auto tone = testutil::sine (220.0, 48000.0, length, 0.5f);
        std::vector<std::vector<float>> out;
        // The same tone is sent 20 times, about 0.44 seconds in total, and only the last output is
        // kept, so the chain has had time to respond before it is judged.
        for (int i = 0; i < 20; ++i)
            out = device->deliver (tone);
        for (const auto& channel : out)
        {
            ASSERT_TRUE (allFinite (channel));
            // Every slice was written: the device's -1 fill is gone from the tail.
            EXPECT_TRUE (std::none_of (channel.end() - 37, channel.end(), [] (float v) { return v == -1.0f; }));
        }
        if (muted)
            EXPECT_EQ (inputLevel (holder), 0.0f);
        else
            EXPECT_GT (testutil::rms (out[0].data() + length - 37, 37), 1.0e-3);
    }
}

TEST (StandalonePluginHolder, SavedStateComesBackAtTheNextStart)
{
    juce::PropertySet settings;
    {
        StandalonePluginHolder holder (&settings, false);
        setOutputGainDb (holder, -6.0f);
        // Written while the holder is alive; the second holder can only know the -6 dB from the
        // settings.
        holder.savePluginState();
    }
    EXPECT_TRUE (settings.getValue (Keys::filterState).isNotEmpty());

    StandalonePluginHolder again (&settings, false);
    EXPECT_FLOAT_EQ (outputGainDb (again), -6.0f);
}

TEST (StandalonePluginHolder, DamagedSavedStateLeavesTheConstructedState)
{
    // Sizes the framework's decoder would allocate blindly, prefixes the payload cannot fill, foreign characters.
    for (const char* text : { "-1.x", "-1.", "4294967295.AAAA", "99999999999.AB", "20000000.AAAA", "100.AB",
                              "3.AAAA", "4.AAA!AA", "no dot at all", ".AAAA", "1e3.AAAA" })
    {
        SCOPED_TRACE (text);
        juce::PropertySet settings;
        settings.setValue (Keys::filterState, text);
        StandalonePluginHolder holder (&settings, false);
        EXPECT_FLOAT_EQ (outputGainDb (holder), 0.0f);
    }
}

// The "outputGaindB" of the state saved in the settings file on disk, or NaN.
float outputGainDbOnDisk (const juce::File& file)
{
    const juce::PropertiesFile onDisk (file, Keys::makeOptions ("VESKA"));
    juce::MemoryBlock blob;
    if (Keys::decodeFilterState (onDisk.getValue (Keys::filterState), blob))
        if (const auto state = stateformat::decodeState (blob.getData(), blob.getSize()))
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == "outputGaindB")
                    return (float) param->getDoubleAttribute ("value");
    return std::nanf ("");
}

TEST (StandalonePluginHolder, SessionReachesTheDiskSecondsAfterAChangeEvenWhileItKeepsChanging)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("holder-session");
    folder.deleteRecursively();
    const auto file = folder.getChildFile ("VESKA.settings");
    juce::PropertiesFile settings (file, Keys::makeOptions ("VESKA"));
    StandalonePluginHolder holder (&settings, false);

    // Moved every 400 ms for 7 s: the settings file's own save, 3 s after the last change, never comes.
    for (int step = 0; step < 18; ++step)
    {
        setOutputGainDb (holder, -20.0f + (float) step);
        testutil::pumpMessages (400);
    }
    const float saved = outputGainDbOnDisk (file);
    EXPECT_GE (saved, -20.0f) << "saved while it still moved";
    EXPECT_LE (saved, -3.0f);

    holder.getMuteInputValue() = false;
    EXPECT_TRUE (testutil::pumpUntil (
        [&] {
            return outputGainDbOnDisk (file) == -3.0f
                   && ! juce::PropertiesFile (file, Keys::makeOptions ("VESKA")).getBoolValue (Keys::shouldMuteInput, true);
        },
        6000))
        << "the last value and the unmuted input, a few seconds after they were set";
    folder.deleteRecursively();
}

TEST (StandalonePluginHolder, StateFilesRoundTripAndRememberTheirFolder)
{
    juce::PropertySet settings;
    StandalonePluginHolder holder (&settings, false);
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("holder-states");
    const auto file = folder.getChildFile ("Live.state");

    setOutputGainDb (holder, 4.0f);
    ASSERT_TRUE (holder.saveStateToFile (file));
    EXPECT_EQ (holder.getLastFile(), file);
    setOutputGainDb (holder, -3.0f);
    ASSERT_TRUE (holder.loadStateFromFile (file));
    EXPECT_FLOAT_EQ (outputGainDb (holder), 4.0f);
    EXPECT_EQ (holder.getLastFile().getParentDirectory(), folder);
    folder.deleteRecursively();
}

TEST (StandalonePluginHolder, RefusedStateFilesChangeNothing)
{
    // Each refusal opens an error box when there is a display.
    testutil::ignoreXErrors();
    juce::PropertySet settings;
    StandalonePluginHolder holder (&settings, false);
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("holder-refused");
    folder.createDirectory();
    const auto remembered = folder.getChildFile ("Remembered.state");
    holder.setLastFile (remembered);
    setOutputGainDb (holder, 2.0f);

    // Writes that cannot succeed: a folder in the way, a place no file can be made.
    for (const auto& target : { folder, juce::File ("/proc/veska/none.state") })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        EXPECT_FALSE (holder.saveStateToFile (target));
        EXPECT_EQ (holder.getLastFile(), remembered);
    }

    const auto notAState = folder.getChildFile ("notes.txt");
    notAState.replaceWithText ("hello");
    const auto otherXml = folder.getChildFile ("other.xml");
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_STATE"), foreign);
    otherXml.replaceWithData (foreign.getData(), foreign.getSize());
    const auto huge = folder.getChildFile ("huge.state");
    {
        // A real state at the front, so only the size can be the reason.
        juce::MemoryBlock state;
        holder.processor->getStateInformation (state);
        juce::FileOutputStream out (huge);
        out.write (state.getData(), state.getSize());
        out.writeRepeatedByte (0, (size_t) StandalonePluginHolder::maxStateFileBytes);
    }
    for (const auto& source : { folder.getChildFile ("missing.state"), notAState, otherXml, huge })
    {
        SCOPED_TRACE (source.getFileName().toStdString());
        EXPECT_FALSE (holder.loadStateFromFile (source));
        EXPECT_FLOAT_EQ (outputGainDb (holder), 2.0f);
        EXPECT_EQ (holder.getLastFile(), remembered);
    }
    folder.deleteRecursively();
}

TEST (StandalonePluginHolder, FilePatternsAndLastFileFallback)
{
    EXPECT_EQ (StandalonePluginHolder::getFilePatterns (""), "");
    EXPECT_EQ (StandalonePluginHolder::getFilePatterns (".state"), "*.state");
    EXPECT_EQ (StandalonePluginHolder::getFilePatterns ("state"), "*.state");

    juce::PropertySet settings;
    StandalonePluginHolder holder (&settings, false);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (holder.getLastFile(), documents);
    settings.setValue (Keys::lastStateFile, "relative/name.state");
    EXPECT_EQ (holder.getLastFile(), documents);
}
//======================================================================================================================
// A fake device type whose one device can vanish from its list and come back, as a JACK server's "system" does when
// the server dies and starts again. The probe gets a type of its own reading the same switch.
class VanishingDeviceType : public testutil::FakeAudioDeviceType
{
public:
    explicit VanishingDeviceType (std::shared_ptr<std::atomic<bool>> listedSwitch)
        : FakeAudioDeviceType (announcedBlock), listed (std::move (listedSwitch))
    {
    }
    juce::StringArray getDeviceNames (bool) const override
    {
        return listed->load() ? juce::StringArray { "Fake" } : juce::StringArray {};
    }

private:
    std::shared_ptr<std::atomic<bool>> listed;
};

class DeviceLoss : public ::testing::Test
{
protected:
    void SetUp() override
    {
        holder.getMuteInputValue() = false;
        auto ownedType = std::make_unique<VanishingDeviceType> (listed);
        type = ownedType.get();
        holder.deviceManager.addAudioDeviceType (std::move (ownedType));
        holder.deviceManager.setCurrentAudioDeviceType ("Fake", true);
        holder.getDeviceWatch().setProbeTypes (
            [switched = listed] (auto& types) { types.add (new VanishingDeviceType (switched)); });
        ASSERT_TRUE (testutil::pumpUntil ([&] { return statusText().isEmpty() && playingDevice() != nullptr; }));
    }

    juce::String statusText() { return holder.getAudioDeviceStatusText().toString(); }

    testutil::FakeAudioDevice* playingDevice()
    {
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        return device != nullptr && device == type->lastDevice && device->isPlaying() ? type->lastDevice : nullptr;
    }

    // The device goes as a killed server takes its client along: it stops itself and leaves the list.
    void loseTheDevice()
    {
        listed->store (false);
        playingDevice()->close();
        ASSERT_TRUE (testutil::pumpUntil ([&] { return statusText() == juce::AudioDeviceWatch::lostText; }));
    }

    juce::PropertySet settings;
    StandalonePluginHolder holder { &settings, false };
    std::shared_ptr<std::atomic<bool>> listed = std::make_shared<std::atomic<bool>> (true);
    VanishingDeviceType* type = nullptr;
    const std::vector<float> tone = testutil::sine (440.0, 48000.0, announcedBlock, 0.5f);
};

TEST_F (DeviceLoss, IsToldTheMetersFallSilentAndTheDeviceComesBackByItself)
{
    playingDevice()->deliver (tone);
    ASSERT_GT (inputLevel (holder), 0.4f);

    ASSERT_NO_FATAL_FAILURE (loseTheDevice());
    EXPECT_EQ (holder.getDeviceWatch().getStatus(), juce::AudioDeviceWatch::DeviceState::lost);
    for (int meter = 0; meter < 4; ++meter)
        EXPECT_EQ (processorOf (holder).meters.getLevel (meter), 0.0f) << meter;

    // Retries while the device is still gone find nothing.
    testutil::pumpMessages (juce::AudioDeviceWatch::retryIntervalMs + 500);
    EXPECT_EQ (playingDevice(), nullptr);
    EXPECT_EQ (statusText(), juce::AudioDeviceWatch::lostText);

    listed->store (true);
    ASSERT_TRUE (testutil::pumpUntil ([&] { return playingDevice() != nullptr; },
                                      3 * juce::AudioDeviceWatch::retryIntervalMs));
    EXPECT_TRUE (testutil::pumpUntil ([&] { return statusText().isEmpty(); }));
    playingDevice()->deliver (tone);
    EXPECT_GT (inputLevel (holder), 0.4f) << "the guitar reaches the processor again";
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDeviceType(), "Fake");
}

TEST_F (DeviceLoss, ChoosingNoDeviceEndsTheRetries)
{
    ASSERT_NO_FATAL_FAILURE (loseTheDevice());
    holder.deviceManager.setAudioDeviceSetup (juce::AudioDeviceManager::AudioDeviceSetup(), true);
    ASSERT_TRUE (testutil::pumpUntil ([&] { return statusText().isEmpty(); }));
    EXPECT_EQ (holder.getDeviceWatch().getStatus(), juce::AudioDeviceWatch::DeviceState::idle);

    listed->store (true);
    testutil::pumpMessages (juce::AudioDeviceWatch::retryIntervalMs * 2 + 500);
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice(), nullptr) << "the user's choice stands";
    EXPECT_TRUE (statusText().isEmpty());
}

TEST (StandalonePluginHolder, WithNoDeviceAnywhereItSaysSoAndStillNamesADriver)
{
    juce::PropertySet settings;
    StandalonePluginHolder holder (&settings, false);
    if (holder.deviceManager.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has an audio device that opens";
    EXPECT_EQ (holder.getAudioDeviceStatusText().toString(), juce::AudioDeviceWatch::missingText);
    EXPECT_TRUE (holder.deviceManager.getCurrentAudioDeviceType().isNotEmpty()) << "the settings' driver box";
    EXPECT_EQ (holder.deviceManager.createStateXml(), nullptr) << "naming a driver is not the user's choice";
}

TEST (AudioDeviceWatch, ASetUpThatOpensNothingIsNoDevice)
{
    struct Case
    {
        const char* xml;
        bool namesNoDevice;
    };
    for (const auto& c : {
             Case { R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName=""/>)", true },
             Case { R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>)", false },
             Case { R"(<DEVICESETUP deviceType="ASIO" audioDeviceName="Focusrite USB"/>)", false },
             Case { R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:1" audioInputDeviceName="hw:1" )"
                    R"(audioDeviceInChans="0" audioDeviceOutChans="00"/>)", true },
             Case { R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:1" audioInputDeviceName="hw:1" )"
                    R"(audioDeviceInChans="0" audioDeviceOutChans="11"/>)", false },
         })
    {
        SCOPED_TRACE (c.xml);
        const auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (juce::AudioDeviceWatch::namesNoDevice (*xml), c.namesNoDevice);
    }
}
} // namespace
