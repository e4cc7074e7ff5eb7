#pragma once

// Stereo plate reverb: input low-passes (2860 Hz), two multi-tap early-reflection lines, a four-stage all-pass
// input diffuser on the mono sum, then two cross-coupled tanks (modulated all-pass, delay, 9300 Hz damping,
// decay diffuser, delay; cross feedback 0.2435) read by seven output taps per side. The dry signal always passes:
// out = (wet send + dry) gain, send = 0.7 level, gain = 10^(-2.65 send / 20).
// Filters are Chamberlin state-variable low-passes run four times per sample (input held), Q 1.
// Lengths and taps are whole samples of (float) fs * seconds, so at every rate the network keeps its times; the
// line capacities grow with the rate where the fixed ones would not hold a line.

#include "engine/dsp/KwAudioFx.h"
#include "engine/dsp/KwDelayLine.h"
#include "engine/dsp/KwLfo.h"

#include <array>
#include <vector>

template <typename Sample>
class KwPlateReverb : public KwAudioFx<Sample>
{
public:
    KwPlateReverb();

    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (Sample** channels, int numSamples, int numChannels) override;
    void applySetting (const std::string& controlId, const FxJson& value) override;
    bool isStereo() override { return true; }

    // The network over a block; with tailOnly the network hears silence while the dry signal still passes.
    void render (Sample** channels, int numSamples, int numChannels, bool tailOnly);
    template <typename Block>
    void renderBlock (Block& block, bool tailOnly)
    {
        this->withChannels (block, [this, tailOnly] (Sample** channels, int numSamples, int numChannels) {
            render (channels, numSamples, numChannels, tailOnly);
        });
    }
    void setLevel (float x);

    // A line of length L with a write position p and up to six taps, all stepping together and wrapping at L.
    // Before the step, p holds the value written L samples ago and a tap t ahead of p the one written L - t ago.
    // Taps keep their offsets ahead of p (each below L) and are found from p when read, so a step moves p alone.
    struct TappedLine
    {
        std::vector<float> buffer;
        int length = 1;
        int position = 0;
        std::array<int, 6> taps {};
        int tapCount = 0;
        float gain = 0.0f;

        float oldest() const noexcept { return buffer[(size_t) position]; }
        float tap (int i) const noexcept
        {
            const int at = position + taps[(size_t) i];
            return buffer[(size_t) (at >= length ? at - length : at)];
        }
        void write (float x) noexcept { buffer[(size_t) position] = x; }
        void step() noexcept { position = position + 1 >= length ? 0 : position + 1; }
        // All-pass diffuser: v = u - g o, out = g v + o, o the oldest value.
        float diffuse (float u) noexcept;
    };

    struct LineDesign
    {
        int capacity;
        float seconds;
        float gain;
        std::vector<float> tapSeconds;
    };

    struct ModulatedAllPass
    {
        float gain = 0.8f;
        float baseDelay = 0.0f;
        KwDelayLine line;
        KwLfo lfo;

        float process (float x) noexcept;
    };

    struct ModulationDesign
    {
        float seconds;
        float rateHz;
    };

    // Chamberlin state-variable filter, low-pass output, run four times per sample. With the input held the four
    // passes are one linear map of (low, band, input, 1), so a sample costs one step of that map: the four passes'
    // chain of dependent operations bound the whole reverb's speed.
    struct StateVariableFilter
    {
        float rate = 192000.0f;
        float frequency = 1000.0f;
        float q = 1.0f;
        float damping = 2.0f;
        float f = 0.0f;
        float low = 0.0f, band = 0.0f, high = 0.0f;
        // low' = lowFromLow low + lowFromBand band + lowFromInput u + lowOffset, and band' alike.
        float lowFromLow = 1.0f, lowFromBand = 0.0f, lowFromInput = 0.0f, lowOffset = 0.0f;
        float bandFromLow = 0.0f, bandFromBand = 1.0f, bandFromInput = 0.0f, bandOffset = 0.0f;

        void prepare (double sampleRate, float hz) noexcept;
        float process (float u) noexcept;
        void reset() noexcept { low = band = high = 0.0f; }
    };

    KwRelaxed<float> levelKnob { 0.0f };
    KwRelaxed<float> send { 0.0f };
    KwRelaxed<float> gain { 1.0f };
    float feedbackA = 0.0f, feedbackB = 0.0f;
    StateVariableFilter inputLeft, inputRight, dampingA, dampingB;
    std::array<TappedLine, 4> tankDelays;
    std::array<LineDesign, 4> tankDelayDesigns;
    std::array<TappedLine, 2> earlyLines;
    std::array<LineDesign, 2> earlyDesigns;
    std::array<TappedLine, 4> inputDiffusers;
    std::array<LineDesign, 4> inputDiffuserDesigns;
    std::array<TappedLine, 2> decayDiffusers;
    std::array<LineDesign, 2> decayDiffuserDesigns;
    std::array<ModulatedAllPass, 2> modulatedAllPasses;
    std::array<ModulationDesign, 2> modulationDesigns;
};

extern template class KwPlateReverb<float>;
