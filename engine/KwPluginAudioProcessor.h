#pragma once

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/KwChorus_I.h"
#include "engine/KwComp_I.h"
#include "engine/KwDelay_I.h"
#include "engine/KwDelayedCalls.h"
#include "engine/KwDynamicControl_I.h"
#include "engine/KwNoiseGate_I.h"
#include "engine/KwOverdrive_I.h"
#include "engine/KwPhaser_I.h"
#include "engine/KwPrePostEQ_I.h"
#include "engine/KwReverb_I.h"
#include "engine/MidiHandOff.h"
#include "engine/MidiMappingTable.h"
#include "engine/OscCommandReceiver.h"
#include "engine/ParameterBinding.h"
#include "engine/ParameterTable.h"
#include "engine/dsp/KwAmp.h"
#include "engine/dsp/KwCabIR.h"
#include "engine/dsp/KwHeadphoneCorrection.h"
#include "engine/dsp/KwLevelMeters.h"
#include "engine/dsp/KwLimiter.h"
#include "engine/dsp/KwRelaxed.h"
#include "engine/dsp/KwSwitchCrossfade.h"
#include "engine/dsp/KwTuner.h"

#include <atomic>
#include <cstdint>

// The one audio processor: owns the parameter state, every DSP unit, the stage-mode data and the OSC receiver,
// and answers what a host asks of an AudioProcessor. Members are declared in construction order.
class KwPluginAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::AsyncUpdater,
                               public juce::Logger
{
public:
    // Told when the scene or the slot changes (the preset bar and the stage-mode page).
    class StageModeListener
    {
    public:
        virtual ~StageModeListener() = default;
        virtual void stageModeChanged() = 0;
    };

    KwPluginAudioProcessor();
    ~KwPluginAudioProcessor() override;

    //==================================================================================================================
    const juce::String getName() const override { return "VESKA"; }
    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 21; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Gain law of "inputGaindB" and "outputGaindB".
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void logMessage (const juce::String&) override {}

    //==================================================================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void bindParameters();

    // Clears every unit's running state except the tuner's. Called from another thread than the audio thread it
    // only asks for the reset, which the next block runs before it processes anything.
    void resetDsp();
    void resetTimeBasedEffects();

    // Any thread but the audio thread: marks the start and the end of a change of the whole sound (a preset or a
    // state applied). The audio thread fades from what played to the new sound at the block that sees a mark.
    void markSoundSwitch() noexcept { soundSwitches.fetch_add (1, std::memory_order_seq_cst); }

    // Runs stage command `index` (0..19); other indexes are ignored.
    void executeStageCommand (int index);

    // Sets a parameter as a gesture, so a host records the change.
    void setParameterValue (const juce::String& parameterId, float normalisedValue);

    // Data folders and factory content, the stage-mode file, presets.
    void installFactoryContent();
    void loadStageModeSettings();
    // Writes stageModeJson over stageModeFile; false (and a log line) when the file was kept unchanged.
    bool writeStageModeJsonFile();
    juce::File getDefaultPresetFile() const;
    void setActivePresetFile (const juce::File& file, bool loadNow, bool clearSlot);
    // False when the file lies outside the presets folder or could not be written (the old file is then kept).
    bool savePresetToFile (const juce::File& file);
    void loadActivePreset();

    // Scenes and slots of stage mode (message thread).
    bool setSlotPreset (const juce::String& presetName, int slot);
    void nextScene();
    void previousScene();
    void loadSceneSlot (int slot);
    void addStageModeListener (StageModeListener* listener);
    void removeStageModeListener (StageModeListener* listener);

    // 10^(dB / 20) in single precision above -100 dB, exactly 0 at or below it.
    static float decibelsToGain (float dB) noexcept;

    bool isRunningStandalone() const noexcept { return runningStandalone; }

    // What the editor reads of the units and asks of them (message thread).
    bool isDynamicDetectorArmed() const noexcept { return dynamicControl.detector.armed; }
    double getDetectedFrequency() const noexcept { return tuner.detectedFrequency.load(); }
    float getMeterLevel (int meter) const noexcept { return meters.getLevel (meter); }
    const juce::String& getCurrentIRPath() const noexcept { return cabIR.currentIRPath; }
    const juce::String& getDefaultIRPath() const noexcept { return cabIR.defaultIRPath; }
    void setIRFile (const juce::String& path) { cabIR.setIRFile (path); }
    // The reason the last impulse response asked for was not taken, once; empty when there is none.
    juce::String takeIRRefusal() { return cabIR.takeRefusal(); }
    // Runs after every change of the cabinet's impulse response.
    void onIRChange (std::function<void()> callback) { cabIR.changeCallback = std::move (callback); }
    KwHeadphoneCorrection& getHeadphoneCorrection() noexcept { return headphoneCorrection; }

    // Stage mode: sets a text of the current scene (a scene property) and writes the stage-mode file; false (and a
    // log line) when the file was kept unchanged.
    bool setSceneProperty (const juce::Identifier& member, const juce::String& value);
    // The next MIDI message received is mapped to stage command `command` (0..19).
    void learnMidiFor (int command) noexcept { midiLearnCommand = command; }
    bool isLearningMidiFor (int command) const noexcept { return midiLearnCommand == command; }

    //==================================================================================================================
    // A host may delete the processor on a thread of its own (an LV2 host's cleanup, while the plug-in's message
    // thread runs): the message thread is then held off, so that none of the timers and callbacks of the members
    // runs while they go. Declared first, so released last.
    std::optional<juce::MessageManagerLock> messageThreadHeldForDestruction;
    int editorWidth = 910, editorHeight = 700;
    params::Raw inputGaindBRaw = nullptr;
    KwRelaxed<float> inputGain { 1.0f };
    params::Raw outputGaindBRaw = nullptr;
    KwRelaxed<float> outputGain { 1.0f };
    KwRelaxed<int> inputMode { 0 };   // InputMode
    KwRelaxed<int> currentPage { 1 }; // EditorPage
    KwRelaxed<int> hostBpm { 80 };
    juce::AudioProcessorValueTreeState apvts;
    KwTuner tuner;
    KwDynamicControl_I dynamicControl;
    KwPrePostEQ_I prePostEQ;
    KwNoiseGate_I noiseGate;
    KwComp_I compressor;
    KwOverdrive_I overdrive;
    KwChorus_I chorus;
    KwPhaser_I phaser;
    KwAmp amp;
    KwCabIR cabIR;
    KwHeadphoneCorrection headphoneCorrection;
    KwDelay_I delay;
    KwReverb_I reverb;
    KwLevelMeters meters;
    KwSwitchCrossfade switchFade;
    double sampleRate = 48000.0;
    int blockSize = 1;
    bool prepared = false; // the first preparation derives everything, whatever rate and size it names
    KwRelaxed<bool> presetLoading { false };
    juce::File dataFolder;
    juce::File irFolder;
    juce::File presetsFolder;
    juce::File stageModeFile;
    juce::var stageModeJson;
    int currentScene = 0;
    int currentSlot = -1;
    juce::StringArray oscAddresses, commandMappingTexts;
    MidiMappingTable midiMapping;
    // Stage commands by OSC, run here on the message thread.
    OscCommandReceiver oscReceiver { [this] (int command) { executeStageCommand (command); } };
    juce::StringArray commandIds, commandNames;
    juce::ListenerList<StageModeListener> stageModeListeners;
    MidiHandOff pendingMidi;
    int midiLearnCommand = -1;
    juce::String activePresetPath;
    KwLimiter<float> limiter;
    bool hostWasPlaying = false;
    juce::AudioPlayHead::PositionInfo hostPosition;
    juce::StringArray globalParameterIds { "inputGaindB", "outputGaindB", "fxVisible", "isTunerMuted", "tunerPitch" };
    KwDelayedCalls presetLoadingEnd { [this] { presetLoading = false; } };

private:
    // One block of at most blockSize samples through the chain; false when it produced a NaN.
    bool processSubBlock (juce::dsp::AudioBlock<float>& block);
    void resetDspNow();
    // The units the chain switches itself, one bit each (chainSwitch), as their switches stand now.
    std::uint32_t chainSwitches() const noexcept;
    // Before a block: a unit switched on since the last block starts from a clear state instead of the one it
    // stopped in. True when any of the chain's switches changed.
    bool startSwitchedUnits() noexcept;
    void resetRunningStates (bool clearNetworkState);
    void readHostPosition();
    // One message handed over from the audio thread, on the message thread (stage commands and MIDI learn).
    void handleMidiMessage (const juce::MidiMessage& message);
    void learnMidiMapping (int command, const juce::MidiMessage& message);
    void buildCommandTables();
    void tapTempo();
    void notifyStageModeListeners();
    void repaintEditor();

    const bool runningStandalone;
    std::atomic<bool> resetRequested { false };
    std::atomic<std::uint32_t> soundSwitches { 0 };
    std::uint32_t soundSwitchesSeen = 0; // audio thread
    std::uint32_t lastChainSwitches = 0;  // audio thread
    MidiHandOff::Events handledMidi; // message-thread copy of the hand-off, preallocated
    bool stageModeFileKept = false;  // StageMode.json was unreadable at start-up: never overwritten

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KwPluginAudioProcessor)
};
