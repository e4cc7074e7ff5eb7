#include "engine/dsp/KwCabIR.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// The rates whose level is matched exactly; any other takes the square-root law below.
constexpr double commonRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

// Matches within half a hertz, so a rate of 44099.9 still counts as 44100. A rate outside the
// table gives -1, which must be tested before it is used as an index.
int commonRateIndex (double rate) noexcept
{
    for (int i = 0; i < (int) std::size (commonRates); ++i)
        if (std::abs (commonRates[i] - rate) < 0.5)
            return i;
    return -1;
}

// A one-channel response resampled to `rate` as the framework's convolution resamples: through a
// ResamplingAudioSource to the length the rates' ratio gives.
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& response, double responseRate, double rate)
{
    if (responseRate == rate)
        return response;
    juce::AudioBuffer<float> source (response);
    juce::MemoryAudioSource memory (source, false);
    juce::ResamplingAudioSource resampler (&memory, false, 1);
    const double ratio = responseRate / rate;
    const int length = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, responseRate);
    juce::AudioBuffer<float> result (1, length);
    resampler.getNextAudioBlock ({ &result, 0, length });
    return result;
}

// The L2 norm of a one-channel response resampled to `rate`.
double resampledNorm (const juce::AudioBuffer<float>& response, double responseRate, double rate)
{
    const auto r = resampled (response, responseRate, rate);
    double sum = 0.0;
    for (int i = 0; i < r.getNumSamples(); ++i)
        sum += (double) r.getSample (0, i) * r.getSample (0, i);
    return std::sqrt (sum);
}

// Scales to an L2 norm of 0.125, summing in single precision as the framework's convolution does, so the level
// is that response's to the last bit.
void normalise (juce::AudioBuffer<float>& response)
{
    const float* x = response.getReadPointer (0);
    const float energy = std::accumulate (x, x + response.getNumSamples(), 0.0f,
                                          [] (float sum, float sample) { return sum + sample * sample; });
    if (energy >= 1.0e-8f)
        response.applyGain (0.125f / std::sqrt (energy));
}

// Bounds beyond which a file is no cabinet response. The reader copies a frame through a buffer of its own, which
// holds a frame of 64 channels easily; with more (up to 65535 in a header) it would never advance.
constexpr unsigned int maxChannels = 64;
constexpr double maxSampleRate = 768000.0;
// RIFF, fmt and data chunk headers: no WAV file holds audio in its first 44 bytes.
constexpr juce::int64 minimalHeaderBytes = 44;

// Reads the first channel of a WAV file, only as far as the file really holds samples (the reader takes the data
// chunk's declared size as the length, whatever the file's size) and never past the longest response taken.
// Returns why the file is refused, empty when `samples` and `rate` hold its response.
juce::String readFirstChannel (const juce::File& file, juce::AudioBuffer<float>& samples, double& rate)
{
    const auto name = file.getFileName();
    const auto notReadable = name + " is not a readable WAV file.";
    std::unique_ptr<juce::InputStream> stream (file.createInputStream());
    if (stream == nullptr)
        return name + " cannot be opened.";
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0.0)
        return notReadable;
    const auto bits = reader->bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return notReadable; // the reader has no conversion for other depths and would leave the samples unset
    if (reader->numChannels > maxChannels)
        return name + " has " + juce::String (reader->numChannels) + " channels, more than the "
               + juce::String (maxChannels) + " a response is read with.";
    if (reader->sampleRate > maxSampleRate)
        return name + " claims a sample rate of " + juce::String ((juce::int64) reader->sampleRate) + " Hz.";

    const auto bytesPerFrame = (juce::int64) reader->numChannels * bits / 8;
    const auto held = juce::jmax ((juce::int64) 0, file.getSize() - minimalHeaderBytes) / bytesPerFrame;
    const auto length = juce::jmin (reader->lengthInSamples, held);
    if (length < 1)
        return name + " holds no samples.";
    if ((double) length > KwCabIR::maxResponseSeconds * reader->sampleRate)
        return name + " is " + juce::String ((double) length / reader->sampleRate, 2)
               + " s long; a cabinet response may be at most " + juce::String (KwCabIR::maxResponseSeconds)
               + " s.";

    samples.setSize (1, (int) length);
    if (! reader->read (&samples, 0, (int) length, 0, true, false))
        return notReadable;
    const float* x = samples.getReadPointer (0);
    if (! std::all_of (x, x + length, [] (float s) { return std::isfinite (s); }))
        return name + " holds samples that are not numbers.";
    rate = reader->sampleRate;
    return {};
}
} // namespace

KwCabIR::KwCabIR() = default;

KwCabIR::~KwCabIR() = default;

std::unique_ptr<KwCabIR::Response> KwCabIR::readResponse (const juce::String& path, juce::String& whyNot)
{
    whyNot = {};
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return nullptr;
    const juce::File file (path);
    if (! file.existsAsFile())
        return nullptr;

    auto response = std::make_unique<Response>();
    whyNot = readFirstChannel (file, response->samples, response->sampleRate);
    if (whyNot.isNotEmpty())
        return nullptr;
    measure (*response);
    return response;
}

juce::String KwCabIR::whyUnusable (const juce::File& file)
{
    if (! file.existsAsFile())
        return file.getFileName() + " is not a file.";
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    return readFirstChannel (file, samples, rate);
}

std::unique_ptr<KwCabIR::Response> KwCabIR::unitImpulse()
{
    auto response = std::make_unique<Response>();
    response->samples.setSize (1, 1);
    response->samples.setSample (0, 0, 1.0f);
    response->sampleRate = 48000.0;
    measure (*response);
    return response;
}

void KwCabIR::measure (Response& response)
{
    for (size_t i = 0; i < response.resampledNorms.size(); ++i)
        response.resampledNorms[i] = resampledNorm (response.samples, response.sampleRate, commonRates[i]);
}

void KwCabIR::use (const juce::String& path)
{
    auto response = readResponse (path, refusal);
    if (response != nullptr)
    {
        currentIRPath = path;
    }
    else
    {
        juce::String defaultRefusal;
        response = readResponse (defaultIRPath, defaultRefusal);
        if (response != nullptr)
        {
            currentIRPath = defaultIRPath;
            if (refusal.isNotEmpty())
                refusal << " The default IR is used instead.";
        }
        else
        {
            consoleLog (LogLevel::warning, "Default cab IR %s cannot be read, the cabinet passes the signal unfiltered",
                        defaultIRPath.toRawUTF8());
            currentIRPath = {};
            response = unitImpulse();
            if (refusal.isNotEmpty())
                refusal << " The cabinet passes the signal unfiltered.";
        }
        if (refusal.isNotEmpty())
            consoleLog (LogLevel::warning, "Cab IR %s: %s", path.toRawUTF8(), refusal.toRawUTF8());
    }
    handOver (std::move (response));
}

void KwCabIR::build (Response& response, double rate, int maximumBlockSize) const
{
    auto r = resampled (response.samples, response.sampleRate, rate);
    normalise (r);
    response.length = r.getNumSamples();
    response.convolution = std::make_unique<KwConvolution> (r.getReadPointer (0), r.getNumSamples(),
                                                            maximumBlockSize, headSize);
}

void KwCabIR::handOver (std::unique_ptr<Response> response)
{
    const auto forget = [this] (auto&& shouldGo) {
        handedOver.erase (std::remove_if (handedOver.begin(), handedOver.end(), shouldGo), handedOver.end());
    };
    forget ([] (const std::unique_ptr<Response>& r) { return r->retired.load (std::memory_order_acquire); });

    // Before the first preparation there is nothing to build for: prepare() builds what it takes.
    const std::lock_guard<std::mutex> lock (buildLock);
    if (buildRate > 0.0)
        build (*response, buildRate, buildBlockSize);
    auto* next = response.get();
    handedOver.push_back (std::move (response));
    // A response replaced before the audio thread took it never reached that thread.
    if (auto* replaced = pending.exchange (next, std::memory_order_acq_rel))
        forget ([replaced] (const std::unique_ptr<Response>& r) { return r.get() == replaced; });
}

// Makes no comparison with currentIRPath, so the default replaces whatever response is in use, and
// changeCallback does not run.
void KwCabIR::setDefaultIRFile (const juce::File& file)
{
    defaultIRPath = file.getFullPathName();
    use (defaultIRPath);
}

void KwCabIR::setIRFile (const juce::String& path)
{
    // After a fallback currentIRPath holds the default's path or nothing, so asking again for the
    // same unreadable file reads it again.
    if (path == currentIRPath)
        return;
    use (path);
    if (changeCallback)
        changeCallback();
}

void KwCabIR::bind (juce::AudioProcessorValueTreeState& state)
{
    isCabOnRaw = params::raw (state, "isCabOn");
}

void KwCabIR::retire (Response*& response) noexcept
{
    if (response != nullptr)
        response->retired.store (true, std::memory_order_release);
    response = nullptr;
}

void KwCabIR::loadPendingIR() noexcept
{
    auto* response = pending.exchange (nullptr, std::memory_order_acq_rel);
    if (response == nullptr)
        return;
    retire (queued);
    queued = response;
    currentNorms = response->resampledNorms;
    updateGain();
}

int KwCabIR::getCurrentIRSize (int) const { return current != nullptr ? current->length : 0; }

void KwCabIR::updateGain() noexcept
{
    // The response is normalised after resampling, so its level follows rate / norm at that rate; the gain makes
    // every rate play as 48 kHz does with 2.8 (below 96 kHz) or 96 kHz with 2.0 (from there).
    const bool high = preparedRate >= 96000.0;
    const double referenceRate = high ? 96000.0 : 48000.0;
    const double referenceGain = high ? 2.0 : 2.8;
    const int at = commonRateIndex (preparedRate);
    // Both reference rates are in the table, so this index is never -1.
    const int reference = commonRateIndex (referenceRate);
    // The measured ratio needs a listed rate and non-zero norms; a silent response, or none loaded
    // yet, takes the square root too. At 32 kHz, which is not listed, the ratio is sqrt(32000 /
    // 48000) = 0.816 and the gain 2.8 * 1.5 * 0.816 = 3.43.
    const double normRatio = at >= 0 && currentNorms[(size_t) at] > 0.0 && currentNorms[(size_t) reference] > 0.0
                                 ? currentNorms[(size_t) at] / currentNorms[(size_t) reference]
                                 : std::sqrt (preparedRate / referenceRate);
    gain = (float) (referenceGain * referenceRate / preparedRate * normRatio);
}

void KwCabIR::prepare (double sampleRate, int maximumBlockSize)
{
    const int blockSize = juce::jmax (1, maximumBlockSize);
    const std::lock_guard<std::mutex> lock (buildLock);
    // The latest response is the one to play from the first block; whatever else is in hand is done with.
    loadPendingIR();
    if (queued != nullptr)
    {
        retire (current);
        std::swap (current, queued);
    }
    retire (previous);
    if (current != nullptr && (sampleRate != buildRate || blockSize != buildBlockSize || current->convolution == nullptr))
        build (*current, sampleRate, blockSize);
    buildRate = sampleRate;
    buildBlockSize = blockSize;

    fadeScratch.setSize (KwConvolution::maxChannels + 1, blockSize);
    fade.reset (sampleRate, 0.05);
    fade.setCurrentAndTargetValue (0.0f);
    preparedRate = sampleRate;
    updateGain();
}

void KwCabIR::reset() noexcept
{
    fade.setCurrentAndTargetValue (0.0f);
    retire (previous);
    if (current != nullptr)
        current->convolution->reset();
}

void KwCabIR::process (juce::dsp::AudioBlock<float>& block, int processedChannels) noexcept
{
    loadPendingIR();
    const auto channels = (int) juce::jmin ((size_t) juce::jmax (0, processedChannels), block.getNumChannels(),
                                            (size_t) KwConvolution::maxChannels);
    // Pieces no longer than the block size the convolutions and the fade's scratch were made for.
    const auto most = (size_t) juce::jmax (1, buildBlockSize);
    for (size_t start = 0; start < block.getNumSamples(); start += most)
        convolve (block.getSubBlock (start, juce::jmin (most, block.getNumSamples() - start)), channels);
    block.multiplyBy (gain);
}

void KwCabIR::convolve (const juce::dsp::AudioBlock<float>& block, int channels) noexcept
{
    if (previous == nullptr && queued != nullptr)
    {
        previous = current;
        current = queued;
        queued = nullptr;
        fade.setCurrentAndTargetValue (1.0f);
        fade.setTargetValue (0.0f);
    }
    if (current == nullptr || channels == 0)
        return;

    const int n = (int) block.getNumSamples();
    float* io[KwConvolution::maxChannels] = {};
    for (int c = 0; c < channels; ++c)
        io[c] = block.getChannelPointer ((size_t) c);
    if (! fade.isSmoothing())
    {
        current->convolution->process (io, io, channels, n);
        return;
    }

    // The previous response's output (the dry signal when there was none) times the fade, plus the current one's
    // times its complement.
    float* old[KwConvolution::maxChannels] = {};
    for (int c = 0; c < channels; ++c)
        old[c] = fadeScratch.getWritePointer (c);
    if (previous != nullptr)
        previous->convolution->process (io, old, channels, n);
    else
        for (int c = 0; c < channels; ++c)
            std::copy (io[c], io[c] + n, old[c]);
    float* share = fadeScratch.getWritePointer (KwConvolution::maxChannels);
    for (int i = 0; i < n; ++i)
        share[i] = fade.getNextValue();
    current->convolution->process (io, io, channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            io[c][i] = io[c][i] * (1.0f - share[i]) + old[c][i] * share[i];
    if (! fade.isSmoothing())
        retire (previous);
}
