#include "engine/dsp/KwAmp.h"

#include "engine/ConsoleLog.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// Used for both adding and removing the listener, so the two stay matched. "isAmpOn" is absent
// because no setting is derived from it here.
constexpr const char* listenedIds[] = { "ch1orCh2", "gain_1", "volume_1", "treble_1", "middle_1", "bass_1",
                                        "gain_2", "volume_2", "treble_2", "middle_2", "bass_2" };

void loadEmbedded (KwAmpModel& model, const char* resourceName)
{
    int size = 0;
    const char* text = BinaryData::getNamedResource (resourceName, size);
    if (text == nullptr)
    {
        consoleLog (LogLevel::error, "Amp model %s is not embedded: the channel plays without its network",
                    resourceName);
        return;
    }
    if (! model.loadFromJson (text, (size_t) size))
        consoleLog (LogLevel::error, "Amp model %s not loaded (%s): the channel plays without its network",
                    resourceName, model.getLoadError().c_str());
}
} // namespace

KwAmp::KwAmp()
{
    loadEmbedded (model1, "VESKA_CH_1_json");
    loadEmbedded (model2, "VESKA_CH_2_json");
}

KwAmp::~KwAmp()
{
    // Null if bind never ran. Otherwise the state must outlive this object, since it is used here.
    if (boundState != nullptr)
        for (const auto* id : listenedIds)
            boundState->removeParameterListener (id, this);
}

void KwAmp::bind (juce::AudioProcessorValueTreeState& state)
{
    isAmpOn = params::raw (state, "isAmpOn");
    channelSwitch = params::raw (state, "ch1orCh2");
    for (int c = 0; c < 2; ++c)
    {
        const juce::String suffix = "_" + juce::String (c + 1);
        auto& p = channelParameters[(size_t) c];
        p.gain = params::raw (state, "gain" + suffix);
        p.volume = params::raw (state, "volume" + suffix);
        p.treble = params::raw (state, "treble" + suffix);
        p.middle = params::raw (state, "middle" + suffix);
        p.bass = params::raw (state, "bass" + suffix);
    }
    boundState = &state;
    for (const auto* id : listenedIds)
        state.addParameterListener (id, this);
}

void KwAmp::parameterChanged (const juce::String& id, float newValue)
{
    if (id == "ch1orCh2")
    {
        ch1orCh2 = newValue != 0.0f;
        return;
    }
    // Per-channel IDs end in "_1" or "_2".
    const int channel = id.endsWith ("_1") ? 1 : id.endsWith ("_2") ? 2 : 0;
    // Other IDs stop here, which keeps the index below from becoming -1.
    if (channel == 0)
        return;
    auto& tone = *toneStacks[(size_t) channel - 1];
    // "treble_2" becomes "treble", with channel 2 already taken from the suffix.
    const auto name = id.dropLastCharacters (2);
    if (name == "gain")
        setConditioningGain (newValue, channel);
    else if (name == "volume")
        tone.setVolume (newValue);
    else if (name == "treble")
        tone.setTreble (newValue);
    else if (name == "middle")
        tone.setMiddle (newValue);
    else if (name == "bass")
        tone.setBass (newValue);
}

void KwAmp::setConditioningGain (float value, int channel)
{
    if (! std::isfinite (value))
        return;
    consoleLog (LogLevel::info, "Setting RNN Cond Param: %i Idx | %.2f Value", 0, (double) value);
    if (channel == 1 || channel == 2)
        models[(size_t) channel - 1]->setConditioningTarget (value);
}

void KwAmp::applyChannelParameters (int channel)
{
    const auto& p = channelParameters[(size_t) channel - 1];
    auto& tone = *toneStacks[(size_t) channel - 1];
    // Channels count from 1 here, array indices from 0. The fallbacks, 0.5 and 0, equal the
    // table's defaults.
    setConditioningGain (params::value (p.gain, 0.5f), channel);
    tone.setVolume (params::value (p.volume));
    tone.setTreble (params::value (p.treble));
    tone.setMiddle (params::value (p.middle));
    tone.setBass (params::value (p.bass));
}

void KwAmp::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    // Both channels are prepared although only one plays, so a switch needs no preparation on the
    // audio thread.
    for (size_t c = 0; c < 2; ++c)
    {
        toneStacks[c]->prepare (sampleRate);
        models[c]->prepare (sampleRate);
    }
    ch1orCh2 = params::isOn (channelSwitch);
    applyChannelParameters (1);
    applyChannelParameters (2);
}

void KwAmp::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int numChannels = (int) std::min<size_t> (block.getNumChannels(), 2);
    // Channel 0 is fetched unconditionally, so the block needs at least one channel; for mono the
    // second pointer is null.
    float* channels[2] = { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    const int n = (int) block.getNumSamples();
    // Read once, so a switch during the block cannot pair one channel's tone stack with the
    // other's model.
    const size_t selected = ch1orCh2 ? 1 : 0;
    toneStacks[selected]->processPre (channels, n, numChannels);
    models[selected]->process (channels, n, numChannels);
    toneStacks[selected]->processPost (channels, n, numChannels);
}

void KwAmp::reset (bool clearNetworkState) noexcept
{
    // The idle channel is reset too, so it holds no old sound when selected later. The flag
    // concerns the models only.
    for (size_t c = 0; c < 2; ++c)
    {
        toneStacks[c]->reset();
        models[c]->reset (clearNetworkState);
    }
}
