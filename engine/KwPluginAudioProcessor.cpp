#include "engine/KwPluginAudioProcessor.h"

#include "engine/ConsoleLog.h"
#include "engine/EditorFactory.h"

namespace
{
juce::File documentsFolder (const char* child)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (child);
}

// The framework's standalone application installs its application factory; a plug-in build never does.
bool runsStandalone()
{
    return juce::JUCEApplicationBase::isStandaloneApp();
}
} // namespace

KwPluginAudioProcessor::KwPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "STATE", createParameterLayout())
    , dataFolder (documentsFolder ("VESKA"))
    , irFolder (dataFolder.getChildFile ("IRs"))
    , presetsFolder (dataFolder.getChildFile ("Presets"))
    , stageModeFile (presetsFolder.getChildFile ("StageMode.json"))
    , commandIds ({ "next_scene", "prev_scene", "slot_1", "slot_2", "slot_3", "slot_4", "slot_5",
                    "slot_6", "next_slot", "prev_slot", "tuner", "compressor", "overdrive", "amp_ch",
                    "delay", "reverb", "chorus", "phaser", "dyn_control", "tap_tempo" })
    , commandNames ({ "Next Scene", "Prev Scene", "Slot 1", "Slot 2", "Slot 3", "Slot 4", "Slot 5",
                      "Slot 6", "Next Slot", "Prev Slot", "Tuner", "Compressor", "Overdrive", "Amp Ch",
                      "Delay", "Reverb", "Chorus", "Phaser", "Dyn Control", "Tap Tempo" })
    , runningStandalone (runsStandalone())
{
    installFactoryContent();
    loadStageModeSettings();

    // The parameter tree's root becomes "VESKA_STATE". Replacing the tree by an empty one of another type would
    // leave the PARAM children without their values, so the new root takes over the current children whole.
    {
        juce::ValueTree renamed ("VESKA_STATE");
        renamed.copyPropertiesAndChildrenFrom (apvts.copyState(), nullptr);
        apvts.replaceState (renamed);
    }

    bindParameters();
    apvts.addParameterListener ("inputGaindB", this);
    apvts.addParameterListener ("outputGaindB", this);
    dynamicControl.setParameterState (&apvts);
    cabIR.setDefaultIRFile (irFolder.getChildFile ("ZVR_AmericanClassic.wav"));
    setActivePresetFile (getDefaultPresetFile(), true, true);

    juce::Logger::setCurrentLogger (this);
    juce::Logger::writeToLog ("Starting VESKA");
}

KwPluginAudioProcessor::~KwPluginAudioProcessor()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        messageThreadHeldForDestruction.emplace();
    // The receiver thread stops before the command tables it serves are destroyed.
    oscReceiver.disconnect();
    cancelPendingUpdate();
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
}

juce::AudioProcessorEditor* KwPluginAudioProcessor::createEditor()
{
    return createProcessorEditor (*this);
}

void KwPluginAudioProcessor::setCurrentProgram (int index)
{
    if (index != 0)
        executeStageCommand (index - 1);
}

const juce::String KwPluginAudioProcessor::getProgramName (int index)
{
    if (index == 0)
        return "Default";
    if (index >= 1 && index <= commandNames.size())
        return commandNames[index - 1];
    return {};
}

bool KwPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return in >= 1 && in <= 2 && out >= 1 && out <= 2 && out >= in;
}

float KwPluginAudioProcessor::decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

void KwPluginAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "inputGaindB")
        inputGain = decibelsToGain (newValue);
    else if (parameterID == "outputGaindB")
        outputGain = decibelsToGain (newValue);
}

void KwPluginAudioProcessor::handleAsyncUpdate()
{
    if (! pendingMidi.take (handledMidi))
    {
        // The audio thread held the hand-off for an instant; look again on the next turn of the message loop.
        triggerAsyncUpdate();
        return;
    }
    for (int i = 0; i < handledMidi.count; ++i)
        handleMidiMessage (handledMidi.items[(size_t) i].toMessage());
}
