#pragma once

// Base of the self-describing effect units (compressor, limiter, phaser, chorus, plate reverb). A unit names
// itself, lists its controls bound to live values inside it, takes settings by control identifier, applies its
// declared defaults at the end of its construction and writes its whole description as one JSON document.
//
// Threads: prepare, reset and process belong to the audio thread. Settings may arrive from another thread; every
// value a setting writes and process reads is a relaxed atomic, so a block sees each value whole.

#include "engine/dsp/KwFxControl.h"
#include "engine/dsp/KwRelaxed.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum FxType : int32_t
{
    fxAmp = 0,
    fxCab = 1,
    fxDrive = 2,
    fxComp = 3,
    fxEq = 4,
    fxMod = 5,
    fxDelay = 6,
    fxReverb = 7,
    fxMisc = 8
};

// The text a description writes for a category ("Amp", "Cab", ...); empty for a value outside the list.
const char* fxTypeText (int32_t type) noexcept;

template <typename Sample>
class KwAudioFx
{
public:
    KwAudioFx();
    virtual ~KwAudioFx() = default;
    // Controls point into the unit itself: a copy would point into the original.
    KwAudioFx (const KwAudioFx&) = delete;
    KwAudioFx& operator= (const KwAudioFx&) = delete;

    virtual void prepare (double sampleRate, int blockSize);
    virtual void reset();
    // In place; every unit returns at once while it is disabled.
    virtual void process (Sample** channels, int numSamples, int numChannels);
    // The description document: compact JSON, members in a fixed order, UTF-8 unescaped.
    virtual std::string describe();
    // "enable" switches the unit (logged); any other identifier is left to the units and otherwise ignored.
    // A value of the wrong JSON type throws the library's type error.
    virtual void applySetting (const std::string& controlId, const FxJson& value);
    virtual bool isStereo();

    // Every control's default through applySetting, in declaration order.
    void applyDefaults();

    // A reset asked for from another thread (a parameter listener, a timer) only sets this flag; the audio
    // thread runs it before the unit's next processing, so it never overlaps a running block.
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_relaxed); }
    void runRequestedReset()
    {
        // A plain load first: the read-modify-write runs only when a reset is pending.
        if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_relaxed))
            reset();
    }

    // process() over the channels of an audio block (anything with getNumChannels, getNumSamples and
    // getChannelPointer); the chain never hands a unit more than two channels.
    template <typename Block>
    void processBlock (Block& block)
    {
        withChannels (block, [this] (Sample** channels, int numSamples, int numChannels) {
            process (channels, numSamples, numChannels);
        });
    }

    KwRelaxed<bool> enabled { true };
    std::string id;
    std::string name;
    std::string nameShort;
    int32_t type = fxMisc;
    std::string description;
    std::string vendor;
    std::string layout;
    std::vector<KwFxControl> controls;

protected:
    // The unit's identity; the vendor is always "KWEL".
    void setIdentity (std::string unitId, std::string unitName, std::string shortName, int32_t category,
                      std::string text);
    // A toggle setting: logs "Setting <name> <label>: 0|1", then sets the flag.
    void applyToggle (const char* label, KwRelaxed<bool>& flag, const FxJson& value);

    // Calls run (channels, numSamples, numChannels) with the block's channel pointers.
    template <typename Block, typename Run>
    static void withChannels (Block& block, Run&& run)
    {
        constexpr size_t maxChannels = 8;
        Sample* pointers[maxChannels];
        const int channels = (int) std::min<size_t> (block.getNumChannels(), maxChannels);
        for (int c = 0; c < channels; ++c)
            pointers[c] = block.getChannelPointer ((size_t) c);
        run (pointers, (int) block.getNumSamples(), channels);
    }

private:
    std::atomic<bool> resetRequested { false };
};

extern template class KwAudioFx<float>;

// The shape the chorus and the phaser share: knobs "level", "rate" and "depth" (0..1) and the toggle "stereo",
// which only isStereo reports.
template <typename Sample>
class KwModulationFx : public KwAudioFx<Sample>
{
public:
    void applySetting (const std::string& controlId, const FxJson& value) override;
    bool isStereo() override { return stereo; }

    virtual void setLevel (float x) = 0;
    virtual void setRate (float x) = 0;
    virtual void setDepth (float x) = 0;

    KwRelaxed<float> levelKnob { 0.0f }, rateKnob { 0.0f }, depthKnob { 0.0f };
    KwRelaxed<bool> stereo { true };

protected:
    // Declares the four controls after "enable", with these defaults and stereo on.
    KwModulationFx (float defaultLevel, float defaultRate, float defaultDepth);
};

extern template class KwModulationFx<float>;
