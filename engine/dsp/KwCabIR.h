#pragma once

// Speaker cabinet: each processed channel convolved with the impulse response of a WAV file (its first channel, at
// full length), then every channel multiplied by the output gain: 2.8 at 48 kHz and 2.0 at 96 kHz, and at other
// rates what plays at the level of those two (the normalised response's level grows with the rate).
// The response is resampled to the processing rate and normalised to an L2 norm of 0.125; both channels run one
// zero-latency partitioned convolution (KwConvolution) of it, each with its own input history.
//
// Threads. Files are read on the message thread, where setIRFile decides what is in use: a path that names no
// readable WAV file gives the default, and when the default cannot be read either, a unit impulse with an empty
// currentIRPath. The message thread also builds the convolution for the prepared rate and block size; the whole
// response then crosses to the audio thread through one atomic pointer. The audio thread fades from the response in
// use to the new one over 50 ms, linearly, the new one starting from silence; a response arriving during a fade
// waits for its end. What the audio thread is done with, the message thread frees. prepare() rebuilds the response
// in use from its kept samples for a new rate or block size.

#include "engine/ParameterBinding.h"
#include "engine/dsp/KwConvolution.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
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

    // Not concurrent with process(). A response handed over since the last block is taken first, so that the
    // first block is already convolved with it.
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    // Convolves the first `processedChannels` channels, then applies the output gain to every channel.
    void process (juce::dsp::AudioBlock<float>& block, int processedChannels) noexcept;
    // Audio thread: takes a response handed over by the message thread, to be faded in once no fade runs.
    void loadPendingIR() noexcept;

    bool isLoadPending() const noexcept { return pending.load() != nullptr; }
    float getGain() const noexcept { return gain; }
    // Audio thread: length in samples of the response channel `index` convolves with now (at the processing rate);
    // both channels convolve with the same one.
    int getCurrentIRSize (int index) const;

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
    // The convolution's tail partition: the head covers two of these in partitions of the block size, the tail the
    // rest of the response in partitions of this length. Measured on a 0.2 s response in 128-sample blocks (mono,
    // BM_CabConvolution and BM_CabConvolutionWorstBlock): 512 costs 1.74 us a block on average and 2.7 us in the
    // slowest block of 16; 1024 costs 1.76 and 3.7, 2048 2.1 and 6.6.
    const int headSize = 512;

private:
    // One response: the file's samples as read, kept for rebuilding, and its convolution at the prepared rate.
    struct Response
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        // The response's L2 norm once resampled to each of the common rates.
        std::array<double, 6> resampledNorms {};
        std::unique_ptr<KwConvolution> convolution;
        int length = 0; // at the processing rate
        // Set by the audio thread once it is done with the response; the message thread frees it then.
        std::atomic<bool> retired { false };
    };

    // Null for a path that names no file, and for a file that is refused, with the reason in `whyNot`.
    static std::unique_ptr<Response> readResponse (const juce::String& path, juce::String& whyNot);
    static void measure (Response& response);
    // Off the audio thread: resamples, normalises and partitions the response for the rate and block size.
    void build (Response& response, double rate, int maximumBlockSize) const;
    // Audio thread: the output gain for the prepared rate and the response in use.
    void updateGain() noexcept;
    static std::unique_ptr<Response> unitImpulse();
    // Reads `path`, or the default, or makes a unit impulse; sets currentIRPath and hands the response over.
    void use (const juce::String& path);
    void handOver (std::unique_ptr<Response> response);
    static void retire (Response*& response) noexcept;
    void convolve (const juce::dsp::AudioBlock<float>& block, int channels) noexcept;

    std::atomic<Response*> pending { nullptr };
    // Every response handed over and not yet known to be finished with; touched by the message thread only.
    std::vector<std::unique_ptr<Response>> handedOver;
    // Keeps a hand-over from building for a rate or block size that prepare() is replacing.
    std::mutex buildLock;
    double buildRate = 0.0; // 0 until prepared; guarded by buildLock
    int buildBlockSize = 0;

    // Audio thread.
    Response* current = nullptr;  // the response faded in, or in use
    Response* previous = nullptr; // the response faded out
    Response* queued = nullptr;   // taken, waiting for the fade to end
    juce::LinearSmoothedValue<float> fade; // the previous response's share, from 1 to 0
    juce::AudioBuffer<float> fadeScratch;  // the previous response's output, and the fade's curve

    float gain = 2.8f;
    double preparedRate = 48000.0;
    std::array<double, 6> currentNorms {}; // audio thread: resampledNorms of the response in use
    params::Raw isCabOnRaw = nullptr;
    juce::String refusal; // message thread

    JUCE_DECLARE_NON_COPYABLE (KwCabIR)
};
