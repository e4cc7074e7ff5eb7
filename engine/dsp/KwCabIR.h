#pragma once

// Speaker cabinet: each processed channel convolved with the impulse response of a WAV file (its first channel, at
// full length), then every channel multiplied by the output gain: 2.8 at 48 kHz and 2.0 at 96 kHz, and at other
// rates what plays at the level of those two (the normalised response's level grows with the rate).
// Engine 0 convolves the left (or mono) channel, engine 1 the right; both are the framework's partitioned
// convolution (non-uniform, head 1024, no latency) and normalise each response to an L2 norm of 0.125 on loading.
//
// Threads. Files are read on the message thread, where setIRFile decides what is in use: a path that names no
// readable WAV file gives the default, and when the default cannot be read either, a unit impulse with an empty
// currentIRPath. The samples then cross to the audio thread whole, through one atomic pointer; only the audio
// thread (process, prepare, reset) talks to the engines, so each engine's loading queue has a single producer.
// The engines build the new response on their background threads and cross-fade to it.

#include "engine/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KwCabIR
{
public:
    KwCabIR();
    ~KwCabIR();

    // Message thread. The default is read and handed over at once, so the first preparation already has it.
    void setDefaultIRFile (const juce::File& file);
    // Message thread. A path equal to currentIRPath (exact text) does nothing; any other path is read, falls back
    // as described above, is handed over for the next block or preparation, and changeCallback runs.
    void setIRFile (const juce::String& path);

    void bind (juce::AudioProcessorValueTreeState& state);
    bool isOn() const noexcept { return params::isOn (isCabOnRaw); }

    // Audio thread. A response handed over since the last block is passed to the engines first, so that their
    // preparation installs it before any block is played.
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    // Convolves the first `processedChannels` channels, then applies the output gain to every channel.
    void process (juce::dsp::AudioBlock<float>& block, int processedChannels) noexcept;
    // Passes a response handed over by the message thread to both engines.
    void loadPendingIR() noexcept;

    bool isLoadPending() const noexcept { return pending.load() != nullptr; }
    float getGain() const noexcept { return gain; }
    // Audio thread: length in samples of the response engine `index` convolves with now (at the processing rate).
    int getCurrentIRSize (int index) const { return engines[(size_t) index]->getCurrentIRSize(); }

    // The longest response taken, in seconds at the file's own rate: a cabinet rings for well under one, and a
    // longer file costs the message thread its reading and the audio thread its convolution.
    static constexpr double maxResponseSeconds = 3.0;
    // Message thread. Why `file` does not read as a usable response (a sentence naming it); empty when it does.
    static juce::String whyUnusable (const juce::File& file);
    // Message thread. Why the existing file last asked for was not taken, told once: taking it clears it.
    juce::String takeRefusal() { return std::exchange (refusal, {}); }

    // Message thread only: run after every accepted change of file; the cabinet card installs its own.
    std::function<void()> changeCallback;
    juce::String defaultIRPath;
    // The file whose response is in use; empty while a unit impulse stands in for an unreadable default.
    juce::String currentIRPath;
    // The tail's partitions are this long: at 1024 a 0.2 s response costs a fifth less than at 512 (fewer spectra
    // to multiply per block, the same transforms per sample); the head always runs at the block size.
    const int headSize = 1024;

private:
    // One response as the engines receive it: a one-channel copy per engine (each engine takes its own).
    struct Response
    {
        std::array<juce::AudioBuffer<float>, 2> samples;
        double sampleRate = 0.0;
        // The response's L2 norm once the engines have resampled it to each of the common rates.
        std::array<double, 6> resampledNorms {};
        std::atomic<bool> taken { false };
    };

    // Null for a path that names no file, and for a file that is refused, with the reason in `whyNot`.
    static std::unique_ptr<Response> readResponse (const juce::String& path, juce::String& whyNot);
    static void measure (Response& response);
    // Audio thread: the output gain for the prepared rate and the response in use.
    void updateGain() noexcept;
    static std::unique_ptr<Response> unitImpulse();
    // Reads `path`, or the default, or makes a unit impulse; sets currentIRPath and hands the response over.
    void use (const juce::String& path);
    void handOver (std::unique_ptr<Response> response);

    std::array<std::unique_ptr<juce::dsp::Convolution>, 2> engines;
    std::atomic<Response*> pending { nullptr };
    // Every response handed over and not yet known to be finished with; touched by the message thread only.
    std::vector<std::unique_ptr<Response>> handedOver;
    float gain = 2.8f;
    double preparedRate = 48000.0;
    std::array<double, 6> currentNorms {}; // audio thread: resampledNorms of the response in use
    params::Raw isCabOnRaw = nullptr;
    juce::String refusal; // message thread

    JUCE_DECLARE_NON_COPYABLE (KwCabIR)
};
