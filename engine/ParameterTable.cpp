/*
 * Defines the plugin's parameters with their ranges and defaults, and connects the processor's
 * units to them. Small helpers add switches and numbers to a layout, one group per effect, and
 * bindParameters later looks values up in the state by ID. An ID is therefore a contract: its
 * spelling here must match the one used in the units' bind functions and in the dynamic-control
 * target list.
 */
#include "engine/KwPluginAudioProcessor.h"

namespace parameters
{
// The order is shared with the slots table in addDynamicControlParameters: entry 1, "volume_1",
// goes with row 1 and its range of -12 to 12. Moving an entry means moving its row too.
const char* const dynamicTargets[dynamicSlotCount] = { "gain_1",  "volume_1", "gain_2",      "volume_2",    "odDrive",
                                                       "odLevel", "chorusLevel", "phaserLevel", "delayLevel", "reverbLevel" };

juce::String displayName (const juce::String& id)
{
    // "dynBal" becomes "DynBal"; an empty ID gives an empty name.
    return id.substring (0, 1).toUpperCase() + id.substring (1);
}
} // namespace parameters

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addSwitch (Layout& layout, const juce::String& id, bool defaultValue)
{
    // The 1 is JUCE's version hint for the ID, which Audio Unit hosts use when ordering
    // parameters.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 },
                                                            parameters::displayName (id), defaultValue));
}

void addNumber (Layout& layout, const juce::String& id, float min, float max, float defaultValue)
{
    // Values snap to steps of 0.01 on a linear scale (skew 1). Parameters read by their integer
    // part can thus hold fractions: 1.99 still counts as 1.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                             parameters::displayName (id),
                                                             juce::NormalisableRange<float> (min, max, 0.01f, 1.0f),
                                                             defaultValue));
}

void addTunerParameters (Layout& layout)
{
    addSwitch (layout, "isTunerMuted", true);
    addNumber (layout, "tunerPitch", 432.0f, 445.0f, 440.0f);
}

void addDynamicControlParameters (Layout& layout)
{
    // Both values of a slot share one range, which is that of the parameter the slot drives;
    // rhythm and lead are only defaults.
    struct Slot
    {
        float min, max, rhythm, lead;
    };
    static constexpr Slot slots[parameters::dynamicSlotCount] = {
        { 0, 1, 0.25f, 0.75f }, { -12, 12, -3, 1 }, { 0, 1, 0.25f, 0.75f }, { -12, 12, -3, 1 },
        { 0, 1, 0.25f, 0.75f }, { 0, 1, 0.5f, 0.8f }, { 0, 1, 0.2f, 0.9f },  { 0, 1, 0.2f, 0.9f },
        { 0, 1, 0.1f, 0.5f },   { 0, 1, 0.1f, 0.5f },
    };

    addSwitch (layout, "isDynControlOn", true);
    addNumber (layout, "dynBal", 0.0f, 1.0f, 0.5f);
    addNumber (layout, "dynSmooth", 0.0f, 1.0f, 0.5f);
    for (int i = 0; i < parameters::dynamicSlotCount; ++i)
    {
        // The index becomes the ID suffix, so slot 0 owns "isDynOn_0", "dynRhytmVal_0" and
        // "dynLeadVal_0". Saved states and host automation find parameters by these exact strings.
        const auto& s = slots[i];
        addSwitch (layout, "isDynOn_" + juce::String (i), false);
        addNumber (layout, "dynRhytmVal_" + juce::String (i), s.min, s.max, s.rhythm);
        addNumber (layout, "dynLeadVal_" + juce::String (i), s.min, s.max, s.lead);
    }
}

void addLowHighCutParameters (Layout& layout)
{
    addSwitch (layout, "isLowCutOn", false);
    addNumber (layout, "lowCutFreq", 50.0f, 150.0f, 60.0f);
    addSwitch (layout, "isHighCutOn", false);
    addNumber (layout, "highCutFreq", 6000.0f, 20000.0f, 16000.0f);
}

void addOverdriveParameters (Layout& layout)
{
    addSwitch (layout, "isOverdriveOn", false);
    addNumber (layout, "odDrive", 0.0f, 1.0f, 0.5f);
    addNumber (layout, "odTone", 0.0f, 1.0f, 0.5f);
    addNumber (layout, "odLevel", 0.0f, 1.0f, 0.5f);
}

void addAmpParameters (Layout& layout)
{
    addSwitch (layout, "isAmpOn", false);
    // Off selects channel 1, on selects channel 2.
    addSwitch (layout, "ch1orCh2", false);
    // KwAmp picks the channel from this suffix and strips its two characters to find the control.
    for (const char* channel : { "_1", "_2" })
    {
        addNumber (layout, juce::String ("gain") + channel, 0.0f, 1.0f, 0.5f);
        addNumber (layout, juce::String ("volume") + channel, -12.0f, 12.0f, 0.0f);
        addNumber (layout, juce::String ("treble") + channel, -9.0f, 9.0f, 0.0f);
        addNumber (layout, juce::String ("middle") + channel, -9.0f, 9.0f, 0.0f);
        addNumber (layout, juce::String ("bass") + channel, -9.0f, 9.0f, 0.0f);
    }
}

// The chorus and the phaser share one shape: switch, placement, level, rate, depth.
void addModulationParameters (Layout& layout, const juce::String& name, float level, float rate, float depth)
{
    // The name must come with its capital: "Chorus" gives "isChorusOn" and "isChorusMonoStereo"
    // here, then "chorusLevel" from the lower-case form.
    addSwitch (layout, "is" + name + "On", false);
    // A number rather than a switch, because ModPlacement has three positions; 1.5 still means
    // monoPost.
    addNumber (layout, "is" + name + "MonoStereo", 0.0f, 2.0f, 0.0f);
    const auto lower = name.toLowerCase();
    addNumber (layout, lower + "Level", 0.0f, 1.0f, level);
    addNumber (layout, lower + "Rate", 0.0f, 1.0f, rate);
    addNumber (layout, lower + "Depth", 0.0f, 1.0f, depth);
}

void addChorusParameters (Layout& layout) { addModulationParameters (layout, "Chorus", 0.8f, 0.3f, 0.4f); }
void addPhaserParameters (Layout& layout) { addModulationParameters (layout, "Phaser", 0.8f, 0.5f, 0.5f); }

void addDelayParameters (Layout& layout)
{
    addSwitch (layout, "isDelayOn", false);
    addSwitch (layout, "isDelaySyncOn", true);
    addSwitch (layout, "isDelayDigitalAnalog", false);
    // Unlike the chorus and phaser parameters of similar name, this is a plain switch with two
    // states.
    addSwitch (layout, "isDelayMonoStereo", true);
    addSwitch (layout, "isDelaySpillOverOn", false);
    addNumber (layout, "delayLevel", 0.0f, 1.0f, 0.2f);
    addNumber (layout, "delayFeedback", 0.0f, 1.0f, 0.25f);
    addNumber (layout, "delayTimeDivision", 0.0f, 14.0f, 8.0f);
    addNumber (layout, "delayBpm", 40.0f, 180.0f, 80.0f);
}

void addReverbParameters (Layout& layout)
{
    addSwitch (layout, "isReverbOn", false);
    addSwitch (layout, "isReverbSpillOverOn", false);
    addNumber (layout, "reverbLevel", 0.0f, 1.0f, 0.25f);
}
} // namespace

// The calls add 85 parameters, 30 of them from the ten dynamic-control slots, which agrees with
// parameters::count; adding or removing one means changing that constant as well. The host sees
// the parameters in the order they are added here.
juce::AudioProcessorValueTreeState::ParameterLayout KwPluginAudioProcessor::createParameterLayout()
{
    Layout layout;
    addNumber (layout, "inputGaindB", -20.0f, 20.0f, 0.0f);
    addNumber (layout, "outputGaindB", -20.0f, 20.0f, 0.0f);
    addNumber (layout, "fxVisible", 0.0f, 3.0f, 1.0f);
    addTunerParameters (layout);
    addDynamicControlParameters (layout);
    addLowHighCutParameters (layout);
    addSwitch (layout, "isGateOn", false);
    addNumber (layout, "gateThreshold", -90.0f, -40.0f, -80.0f);
    addSwitch (layout, "isCompOn", false);
    addNumber (layout, "compCompression", 0.0f, 1.0f, 0.6f);
    addOverdriveParameters (layout);
    addAmpParameters (layout);
    addSwitch (layout, "isCabOn", false);
    addChorusParameters (layout);
    addPhaserParameters (layout);
    addDelayParameters (layout);
    addReverbParameters (layout);
    return layout;
}

void KwPluginAudioProcessor::bindParameters()
{
    inputGaindBRaw = params::raw (apvts, "inputGaindB");
    outputGaindBRaw = params::raw (apvts, "outputGaindB");
    // Read once here so that the page matches the stored value from the start; the default of 1 is
    // pageHome.
    currentPage = params::integerPart (params::raw (apvts, "fxVisible"));

    // Binding pushes no values, so a unit that derives settings still needs its prepare to pick up
    // the current ones.
    tuner.bind (apvts);
    dynamicControl.bind (apvts);
    prePostEQ.bind (apvts);
    noiseGate.bind (apvts);
    compressor.bind (apvts);
    overdrive.bind (apvts);
    amp.bind (apvts);
    cabIR.bind (apvts);
    chorus.bind (apvts);
    phaser.bind (apvts);
    delay.bind (apvts);
    reverb.bind (apvts);
}
