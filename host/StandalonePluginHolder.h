#pragma once

#include "host/AudioDeviceWatch.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
// Owns the one processor, the audio device manager and the player that runs the processor from the device
// callback. Opens the devices from the saved set-up, restores the saved processor state, keeps the audio input
// muted until the user lets it through (a guitar amplifier played through speakers beside the microphone would
// howl), and saves and loads the state to files the user chooses. Message thread, except the device callbacks.
class StandalonePluginHolder : private AudioIODeviceCallback,
                               private Timer,
                               private Value::Listener
{
public:
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    // The files a user may load as a state are capped: a state is a few kilobytes.
    static constexpr int64 maxStateFileBytes = 16 << 20;

    StandalonePluginHolder (PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings = true,
                            const String& preferredDefaultDeviceName = {},
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const Array<PluginInOuts>& channels = {},
                            bool shouldAutoOpenMidiDevices = false);
    ~StandalonePluginHolder() override;

    // The holder that exists now, or null.
    static StandalonePluginHolder* getInstance() noexcept;

    virtual void createPlugin();
    virtual void deletePlugin();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    Value& getMuteInputValue() { return shouldMuteInput; }
    bool getProcessorHasPotentialFeedbackLoop() const { return processorHasPotentialFeedbackLoop; }

    void startPlaying();
    void stopPlaying();

    // "filterState" in the settings: written on close and quit, read at start-up.
    void savePluginState();
    void reloadPluginState();

    // The state-file choosers and the work they hand on when the user has picked a file. The file is remembered
    // as "lastStateFile" only when the save or load worked.
    void askUserToSaveState (const String& fileSuffix = {});
    void askUserToLoadState (const String& fileSuffix = {});
    bool saveStateToFile (const File& file);
    bool loadStateFromFile (const File& file);
    static String getFilePatterns (const String& fileSuffix);
    File getLastFile() const;
    void setLastFile (const File& file);

    void showAudioSettingsDialog();

    // What the notification bar says about the audio device: empty while it plays or none is chosen.
    Value& getAudioDeviceStatusText() { return deviceWatch->getStatusText(); }
    AudioDeviceWatch& getDeviceWatch() noexcept { return *deviceWatch; }

    //==================================================================================================================
    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    Value shouldMuteInput;
    AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices = false;
    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> options;
    Array<MidiDeviceInfo> lastMidiDevices;
    std::unique_ptr<FileChooser> stateFileChooser;
    Component::SafePointer<Component> messageBox;

private:
    class SettingsComponent;

    void init (bool enableAudioInput, const String& preferredDefaultDeviceName);
    String openAudioDevices (const XmlElement* savedSetup, bool fallBackToDefaultDevices);
    void startDeviceWatch();
    void reopenAudioDevices (const XmlElement* setup);
    void silenceMeters();
    void nameADriverWhenNoneHasDevices();
    void saveAudioDeviceState();
    void showErrorBox (const String& title, const String& message);

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const String& message) override;

    void timerCallback() override;
    void valueChanged (Value& value) override;

    // A crash should lose only the last seconds of a session: the state, the device set-up and the mute choice
    // are written into the settings a moment after they change, and the settings file saves itself a few seconds
    // after that. Message thread only; nothing here touches the audio thread.
    class SessionSaver;
    void storeSession();
    void removeStaleTemporaryFiles() const;
    std::unique_ptr<SessionSaver> sessionSaver;

    // The longest block the player and the processor were prepared for, and the channel pointers of one slice of
    // a longer block. Sized only while no callback runs.
    int preparedBlockSize = 0;
    std::vector<const float*> inputSlice;
    std::vector<float*> outputSlice;

    // How the devices were first opened, for reopening them the same way after the device went away.
    bool audioInputEnabled = true;
    String preferredDeviceName;
    std::unique_ptr<AudioDeviceWatch> deviceWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};
} // namespace juce
