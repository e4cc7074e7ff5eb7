#include "engine/dsp/KwCabIR.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
const juce::File factoryIRs = juce::File (VESKA_SOURCE_DIR).getChildFile ("resources/irs");
const juce::File americanClassic = factoryIRs.getChildFile ("ZVR_AmericanClassic.wav");
const juce::File britClassic = factoryIRs.getChildFile ("ZVR_BritClassic.wav");

std::vector<double> readFirstChannel (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b (1, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, false);
    return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
}

void writeFloatWav (const juce::File& file, const std::vector<double>& samples)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> b (1, (int) samples.size());
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, (float) samples[(size_t) i]);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
}

// What the cabinet stage must give: the signal convolved with the response scaled to an L2 norm of 0.125, times
// the output gain.
std::vector<double> directConvolution (const std::vector<float>& x, std::vector<double> ir, double gain, int length)
{
    double energy = 0.0;
    for (double h : ir)
        energy += h * h;
    for (double& h : ir)
        h *= 0.125 / std::sqrt (energy) * gain;
    std::vector<double> y ((size_t) length, 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < ir.size() && n + k < y.size(); ++k)
            y[n + k] += x[n] * ir[k];
    return y;
}

double errorDb (const std::vector<float>& actual, const std::vector<double>& expected, size_t from = 0)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = from; i < expected.size(); ++i)
    {
        err += (actual[i] - expected[i]) * (actual[i] - expected[i]);
        ref += expected[i] * expected[i];
    }
    return 10.0 * std::log10 (std::max (err, 1.0e-300) / ref);
}

// A short guitar-like test signal: a decaying two-partial tone over a noise burst, then silence for the tail.
std::vector<float> testSignal (int active, int total)
{
    std::vector<float> x ((size_t) total, 0.0f);
    juce::Random random (1234);
    for (int i = 0; i < active; ++i)
    {
        const double t = i / 48000.0;
        const double tone = std::sin (2.0 * testutil::pi * 196.0 * t) + 0.4 * std::sin (2.0 * testutil::pi * 587.0 * t);
        x[(size_t) i] = (float) (0.5 * std::exp (-t * 30.0) * tone + 0.05 * (random.nextFloat() - 0.5f));
    }
    return x;
}

// Runs `signal` through channel 0 of the cabinet in blocks, mono.
std::vector<float> runMono (KwCabIR& cab, std::vector<float> signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const auto n = std::min ((size_t) blockSize, signal.size() - start);
        float* channels[] = { signal.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 1, n);
        cab.process (block, 1);
    }
    return signal;
}

void processSilence (KwCabIR& cab, int samples, int blockSize)
{
    runMono (cab, std::vector<float> ((size_t) samples, 0.0f), blockSize);
}

class CabIRFiles : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // The first `length` samples of the British response, written to `name` in the folder, and that response.
    std::vector<double> writeShortBrit (const char* name, int length)
    {
        auto response = readFirstChannel (britClassic);
        response.resize ((size_t) length);
        writeFloatWav (folder.getChildFile (name), response);
        return response;
    }
};

struct BlockCase
{
    int maximumBlockSize, blockSize;
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << "blocks of " << c.blockSize << " prepared for " << c.maximumBlockSize;
}

class CabConvolution : public ::testing::TestWithParam<BlockCase>
{
};

// The default response is loaded before the engines are prepared: the very first block is already convolved.
TEST_P (CabConvolution, MatchesADirectConvolutionFromTheFirstBlock)
{
    const auto [maximumBlockSize, blockSize] = GetParam();
    KwCabIR cab;
    cab.setDefaultIRFile (americanClassic);
    EXPECT_EQ (cab.currentIRPath, americanClassic.getFullPathName());
    cab.prepare (48000.0, maximumBlockSize);
    cab.reset();

    const auto ir = readFirstChannel (americanClassic);
    ASSERT_EQ (ir.size(), 9600u);
    const int total = 2048 + (int) ir.size();
    const auto x = testSignal (2048, total);
    const auto y = runMono (cab, x, blockSize);
    EXPECT_LT (errorDb (y, directConvolution (x, ir, 2.8, total)), -60.0);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, CabConvolution,
                          ::testing::Values (BlockCase { 128, 128 }, BlockCase { 512, 512 }, BlockCase { 256, 100 },
                                             BlockCase { 1024, 1024 }));

// A new file takes over through the engines' background load and their cross-fade; after it the output is the new
// response's convolution.
TEST_F (CabIRFiles, ASwitchedResponseTakesOverAfterTheChangeOver)
{
    const auto shortBrit = writeShortBrit ("ShortBrit.wav", 3000);
    const auto newFile = folder.getChildFile ("ShortBrit.wav");

    KwCabIR cab;
    cab.setDefaultIRFile (americanClassic);
    cab.prepare (48000.0, 128);
    cab.reset();
    runMono (cab, testSignal (4800, 4800), 128);

    cab.setIRFile (newFile.getFullPathName());
    EXPECT_EQ (cab.currentIRPath, newFile.getFullPathName());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (cab.getCurrentIRSize (0) != 3000 && std::chrono::steady_clock::now() < deadline)
    {
        processSilence (cab, 128, 128);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_EQ (cab.getCurrentIRSize (0), 3000);
    processSilence (cab, 9600, 128); // the 50 ms cross-fade, and the old tail dies away

    const int total = 2048 + 3000;
    const auto x = testSignal (2048, total);
    EXPECT_LT (errorDb (runMono (cab, x, 128), directConvolution (x, shortBrit, 2.8, total)), -60.0);
}

// A response arriving mid-stream fades in over 50 ms on a linear curve (juce::LinearSmoothedValue's, as the
// framework's convolution fades), starting from silence: until the change-over the old response's convolution, then
// the two mixed on the curve, the new one hearing only the input since the change-over.
TEST_F (CabIRFiles, ANewResponseFadesInOverFiftyMilliseconds)
{
    constexpr int blockSize = 128, changeBlock = 30, total = 12000;
    const int changeAt = changeBlock * blockSize;
    const auto newIR = writeShortBrit ("Brit2500.wav", 2500);
    const auto newFile = folder.getChildFile ("Brit2500.wav");
    KwCabIR cab;
    cab.setDefaultIRFile (americanClassic);
    cab.prepare (48000.0, blockSize);
    cab.reset();

    std::vector<float> x ((size_t) total);
    juce::Random random (99);
    for (auto& s : x)
        s = 0.2f * (random.nextFloat() - 0.5f);
    const auto firstPart = runMono (cab, { x.begin(), x.begin() + changeAt }, blockSize);
    cab.setIRFile (newFile.getFullPathName());
    const auto secondPart = runMono (cab, { x.begin() + changeAt, x.end() }, blockSize);
    EXPECT_EQ (cab.getCurrentIRSize (0), 2500);

    const auto oldResponse = directConvolution (x, readFirstChannel (americanClassic), 2.8, total);
    std::vector<float> sinceChange (x);
    std::fill (sinceChange.begin(), sinceChange.begin() + changeAt, 0.0f);
    const auto newResponse = directConvolution (sinceChange, newIR, 2.8, total);
    juce::LinearSmoothedValue<float> curve;
    curve.reset (48000.0, 0.05);
    curve.setCurrentAndTargetValue (1.0f);
    curve.setTargetValue (0.0f);
    std::vector<double> expected ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        const double w = i < changeAt ? 1.0 : curve.getNextValue();
        expected[(size_t) i] = w * oldResponse[(size_t) i] + (1.0 - w) * newResponse[(size_t) i];
    }

    std::vector<float> y (firstPart);
    y.insert (y.end(), secondPart.begin(), secondPart.end());
    const auto window = [] (const auto& v, int from, int to) {
        return std::vector<typename std::decay_t<decltype (v)>::value_type> (v.begin() + from, v.begin() + to);
    };
    // Before, within and after the fade, each measured on its own.
    const int fadeEnd = changeAt + 2400;
    for (const auto& [from, to] : { std::pair { 0, changeAt }, std::pair { changeAt, fadeEnd },
                                    std::pair { fadeEnd, total } })
        EXPECT_LT (errorDb (window (y, from, to), window (expected, from, to)), -60.0) << from << " to " << to;
}

// The framework normalises the response after resampling it to the processing rate; the output gain keeps the
// level of 48 kHz below 96 kHz and of 96 kHz from there (whose gains, 2.8 and 2.0, differ by 0.2 dB in level).
// Higher tones also show the framework resampler's own response, which no gain takes back.
TEST (CabGain, LevelIsTheSameAtEveryRate)
{
    KwCabIR cab;
    cab.setDefaultIRFile (americanClassic);
    const auto levelDb = [&cab] (double rate, double hz) {
        cab.prepare (rate, 256);
        cab.reset();
        std::vector<float> x ((size_t) rate);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.25 * std::sin (2.0 * testutil::pi * hz * (double) i / rate));
        const auto y = runMono (cab, x, 256);
        return testutil::toDb (testutil::rms (y, (int) y.size() / 2));
    };
    for (const double hz : { 200.0, 1000.0 })
    {
        const double at48k = levelDb (48000.0, hz), at96k = levelDb (96000.0, hz);
        EXPECT_NEAR (at96k, at48k, 0.25) << hz << " Hz tone";
        for (const double rate : { 44100.0, 88200.0 })
            EXPECT_NEAR (levelDb (rate, hz), at48k, 0.15) << rate << " Hz rate, " << hz << " Hz tone";
        for (const double rate : { 176400.0, 192000.0 })
            EXPECT_NEAR (levelDb (rate, hz), at96k, 0.15) << rate << " Hz rate, " << hz << " Hz tone";
    }
    cab.prepare (48000.0, 64);
    EXPECT_EQ (cab.getGain(), 2.8f);
    cab.prepare (96000.0, 64);
    EXPECT_EQ (cab.getGain(), 2.0f);
}

TEST_F (CabIRFiles, TheFileInUseNeitherReloadsNorCallsBack)
{
    KwCabIR cab;
    int calls = 0;
    cab.changeCallback = [&] { ++calls; };
    cab.setDefaultIRFile (americanClassic);
    EXPECT_EQ (calls, 0);
    cab.prepare (48000.0, 64);
    EXPECT_FALSE (cab.isLoadPending());

    cab.setIRFile (americanClassic.getFullPathName());
    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (cab.isLoadPending());

    // The text is compared exactly: another spelling of a path is another request.
    cab.setIRFile (britClassic.getFullPathName());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (cab.isLoadPending());
    cab.setIRFile (britClassic.getFullPathName());
    EXPECT_EQ (calls, 1);

    // A path that names nothing while the default is in use reloads the default and still calls back.
    cab.setIRFile (americanClassic.getFullPathName());
    cab.prepare (48000.0, 64);
    cab.setIRFile (folder.getChildFile ("gone.wav").getFullPathName());
    EXPECT_EQ (calls, 3);
    EXPECT_TRUE (cab.isLoadPending());
    EXPECT_EQ (cab.currentIRPath, americanClassic.getFullPathName());
}

// Whatever the request, what is convolved is the file currentIRPath names: the default when the request cannot be
// read.
TEST_F (CabIRFiles, RequestsThatNameNoReadableWavFallBackToTheDefault)
{
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio");
    const auto headerOnly = folder.getChildFile ("header.wav");
    {
        juce::MemoryOutputStream m;
        m.write ("RIFF\x24\0\0\0WAVEfmt ", 16);
        headerOnly.replaceWithData (m.getData(), m.getDataSize());
    }
    const auto empty = folder.getChildFile ("empty.wav");
    empty.create();

    const juce::String requests[] = { "", "relative/name.wav", folder.getChildFile ("missing.wav").getFullPathName(),
                                      folder.getFullPathName(), garbage.getFullPathName(),
                                      headerOnly.getFullPathName(), empty.getFullPathName() };
    const auto ir = readFirstChannel (americanClassic);
    const auto x = testSignal (1024, 1024 + 9600);
    const auto expected = directConvolution (x, ir, 2.8, (int) x.size());

    for (const auto& request : requests)
    {
        KwCabIR cab;
        cab.setDefaultIRFile (americanClassic);
        cab.setIRFile (britClassic.getFullPathName());
        int calls = 0;
        cab.changeCallback = [&] { ++calls; };
        cab.setIRFile (request);
        EXPECT_EQ (calls, 1) << request;
        EXPECT_EQ (cab.currentIRPath, americanClassic.getFullPathName()) << request;
        cab.prepare (48000.0, 128);
        cab.reset();
        EXPECT_LT (errorDb (runMono (cab, x, 128), expected), -60.0) << request;
    }
}

TEST_F (CabIRFiles, AnUnreadableDefaultLeavesAUnitImpulseAndNoPath)
{
    const auto garbage = folder.getChildFile ("default.wav");
    garbage.replaceWithText ("RIFF but not really");
    KwCabIR cab;
    cab.setDefaultIRFile (garbage);
    EXPECT_EQ (cab.defaultIRPath, garbage.getFullPathName());
    EXPECT_EQ (cab.currentIRPath, juce::String());
    cab.prepare (48000.0, 64);
    cab.reset();

    auto y = runMono (cab, { 0.5f, -0.25f, 0.0f, 0.0f }, 64);
    EXPECT_NEAR (y[0], 0.5f * 0.125f * 2.8f, 1e-6f);
    EXPECT_NEAR (y[1], -0.25f * 0.125f * 2.8f, 1e-6f);
    EXPECT_NEAR (y[2], 0.0f, 1e-6f);

    // Once the default file can be read, asking for it again brings it in.
    garbage.deleteFile();
    ASSERT_TRUE (americanClassic.copyFileTo (garbage));
    cab.setIRFile (garbage.getFullPathName());
    EXPECT_EQ (cab.currentIRPath, garbage.getFullPathName());
}

// Requests from another thread while blocks run: every response reaches the engines whole and the last request is
// the one that ends up in use. The last file has a length of its own, so its arrival can be seen.
TEST_F (CabIRFiles, RequestsWhileBlocksRunEndWithTheLastOne)
{
    auto finalIR = readFirstChannel (britClassic);
    finalIR.resize (5000);
    const auto last = folder.getChildFile ("Last.wav");
    writeFloatWav (last, finalIR);

    KwCabIR cab;
    cab.setDefaultIRFile (americanClassic);
    cab.prepare (48000.0, 128);
    cab.reset();

    std::atomic<bool> done { false };
    std::thread requester ([&] {
        for (int i = 0; i < 40; ++i)
        {
            cab.setIRFile ((i % 2 == 0 ? britClassic : americanClassic).getFullPathName());
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        cab.setIRFile (last.getFullPathName());
        done = true;
    });
    const auto x = testSignal (128, 128);
    while (! done)
        EXPECT_LT (testutil::rms (runMono (cab, x, 128)), 10.0);
    requester.join();
    EXPECT_EQ (cab.currentIRPath, last.getFullPathName());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (cab.getCurrentIRSize (0) != 5000 && std::chrono::steady_clock::now() < deadline)
    {
        processSilence (cab, 128, 128);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_EQ (cab.getCurrentIRSize (0), 5000);
    EXPECT_FALSE (cab.isLoadPending());
    processSilence (cab, 9600, 128); // the cross-fade, and the old tail dies away

    const int total = 1024 + (int) finalIR.size();
    const auto signal = testSignal (1024, total);
    EXPECT_LT (errorDb (runMono (cab, signal, 128), directConvolution (signal, finalIR, 2.8, total)), -60.0);
}

// Mono: engine 1 never runs, yet the output gain scales every channel of the buffer.
TEST (CabChannels, MonoProcessingRunsEngineZeroOnly)
{
    KwCabIR cab;
    cab.setDefaultIRFile (americanClassic);
    cab.prepare (48000.0, 64);
    cab.reset();

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (1, i, 0.01f * (float) i);
    juce::dsp::AudioBlock<float> block (buffer);
    cab.process (block, 1);
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (1, i), 0.028f * (float) i) << i;

    // Two channels of silence: engine 0 still rings from the impulse, engine 1 has nothing to ring with.
    buffer.clear();
    cab.process (block, 2);
    EXPECT_GT (testutil::rms (buffer.getReadPointer (0), 64), 1.0e-4);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << i;
}
} // namespace
