#include "engine/dsp/KwCabIR.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rates whose level is matched exactly; any other takes the square-root law below.
constexpr double commonRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

int commonRateIndex (double rate) noexcept
{
    for (int i = 0; i < (int) std::size (commonRates); ++i)
        if (std::abs (commonRates[i] - rate) < 0.5)
            return i;
    return -1;
}

// The L2 norm of a one-channel response resampled to `rate` the way the engines resample it.
double resampledNorm (const juce::AudioBuffer<float>& response, double responseRate, double rate)
{
    juce::AudioBuffer<float> resampled (response);
    if (responseRate != rate)
    {
        juce::AudioBuffer<float> source (response);
        juce::MemoryAudioSource memory (source, false);
        juce::ResamplingAudioSource resampler (&memory, false, 1);
        const double ratio = responseRate / rate;
        const int length = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / ratio));
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (length, responseRate);
        resampled.setSize (1, length);
        resampler.getNextAudioBlock ({ &resampled, 0, length });
    }
    double sum = 0.0;
    for (int i = 0; i < resampled.getNumSamples(); ++i)
        sum += (double) resampled.getSample (0, i) * resampled.getSample (0, i);
    return std::sqrt (sum);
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

KwCabIR::KwCabIR()
{
    for (auto& e : engines)
        e = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize });
}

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
    whyNot = readFirstChannel (file, response->samples[0], response->sampleRate);
    if (whyNot.isNotEmpty())
        return nullptr;
    response->samples[1].makeCopyOf (response->samples[0]);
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
    for (auto& s : response->samples)
    {
        s.setSize (1, 1);
        s.setSample (0, 0, 1.0f);
    }
    response->sampleRate = 48000.0;
    measure (*response);
    return response;
}

void KwCabIR::measure (Response& response)
{
    for (size_t i = 0; i < response.resampledNorms.size(); ++i)
        response.resampledNorms[i] = resampledNorm (response.samples[0], response.sampleRate, commonRates[i]);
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

void KwCabIR::handOver (std::unique_ptr<Response> response)
{
    const auto forget = [this] (auto&& shouldGo) {
        handedOver.erase (std::remove_if (handedOver.begin(), handedOver.end(), shouldGo), handedOver.end());
    };
    forget ([] (const std::unique_ptr<Response>& r) { return r->taken.load(); });

    auto* next = response.get();
    handedOver.push_back (std::move (response));
    // A response replaced before the audio thread took it never reached that thread.
    if (auto* replaced = pending.exchange (next))
        forget ([replaced] (const std::unique_ptr<Response>& r) { return r.get() == replaced; });
}

void KwCabIR::setDefaultIRFile (const juce::File& file)
{
    defaultIRPath = file.getFullPathName();
    use (defaultIRPath);
}

void KwCabIR::setIRFile (const juce::String& path)
{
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

void KwCabIR::loadPendingIR() noexcept
{
    auto* response = pending.exchange (nullptr);
    if (response == nullptr)
        return;
    // Moving a buffer in hands its memory to the engine's loader thread, which frees it there.
    for (size_t e = 0; e < engines.size(); ++e)
        engines[e]->loadImpulseResponse (std::move (response->samples[e]), response->sampleRate,
                                         juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no,
                                         juce::dsp::Convolution::Normalise::yes);
    currentNorms = response->resampledNorms;
    response->taken = true;
    updateGain();
}

void KwCabIR::updateGain() noexcept
{
    // The engines normalise the response after resampling it, so its level follows rate / norm at that rate;
    // the gain makes every rate play as 48 kHz does with 2.8 (below 96 kHz) or 96 kHz with 2.0 (from there).
    const bool high = preparedRate >= 96000.0;
    const double referenceRate = high ? 96000.0 : 48000.0;
    const double referenceGain = high ? 2.0 : 2.8;
    const int at = commonRateIndex (preparedRate);
    const int reference = commonRateIndex (referenceRate);
    const double normRatio = at >= 0 && currentNorms[(size_t) at] > 0.0 && currentNorms[(size_t) reference] > 0.0
                                 ? currentNorms[(size_t) at] / currentNorms[(size_t) reference]
                                 : std::sqrt (preparedRate / referenceRate);
    gain = (float) (referenceGain * referenceRate / preparedRate * normRatio);
}

void KwCabIR::prepare (double sampleRate, int maximumBlockSize)
{
    // Loading first lets each engine's preparation run the queued load itself, so the first block is convolved.
    loadPendingIR();
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 1 };
    for (auto& e : engines)
        e->prepare (spec);
    preparedRate = sampleRate;
    updateGain();
}

void KwCabIR::reset() noexcept
{
    for (auto& e : engines)
        e->reset();
}

void KwCabIR::process (juce::dsp::AudioBlock<float>& block, int processedChannels) noexcept
{
    loadPendingIR();
    const auto channels = juce::jmin ((size_t) juce::jmax (0, processedChannels), block.getNumChannels(), engines.size());
    for (size_t c = 0; c < channels; ++c)
    {
        auto channel = block.getSingleChannelBlock (c);
        engines[c]->process (juce::dsp::ProcessContextReplacing<float> (channel));
    }
    block.multiplyBy (gain);
}
