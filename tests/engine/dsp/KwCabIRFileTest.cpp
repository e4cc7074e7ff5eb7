#include "engine/dsp/KwCabIR.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
const juce::File americanClassic =
    juce::File (VESKA_SOURCE_DIR).getChildFile ("resources/irs").getChildFile ("ZVR_AmericanClassic.wav");

// A PCM WAV file byte by byte, with a header whose fields say what they are given, true or not.
struct WavHeader
{
    int channels = 1, rate = 48000, bits = 16;
    juce::uint32 declaredDataBytes = 0;
};

void writeCraftedWav (const juce::File& file, const WavHeader& h, const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream m;
    m.write ("RIFF", 4);
    m.writeInt (36 + (int) data.getSize());
    m.write ("WAVEfmt ", 8);
    m.writeInt (16);
    m.writeShort (1); // PCM
    m.writeShort ((short) h.channels);
    m.writeInt (h.rate);
    // The byte rate wraps as the 32-bit field it is written to, whatever rate the header claims.
    m.writeInt ((int) (juce::uint32) ((juce::int64) h.rate * h.channels * h.bits / 8));
    m.writeShort ((short) (h.channels * h.bits / 8));
    m.writeShort ((short) h.bits);
    m.write ("data", 4);
    m.writeInt ((int) h.declaredDataBytes);
    m.write (data.getData(), data.getSize());
    ASSERT_TRUE (file.replaceWithData (m.getData(), m.getDataSize()));
}

// A decaying 16-bit response of `samples` samples.
juce::MemoryBlock decay16 (int samples)
{
    juce::MemoryOutputStream m;
    for (int i = 0; i < samples; ++i)
        m.writeShort ((short) (20000.0 * std::pow (0.9, i)));
    return m.getMemoryBlock();
}

void writeWav (const juce::File& file, double rate, int samples)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> b (1, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample (0, i, 0.5f * std::pow (0.999f, (float) i));
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, samples));
}

class CabIRFileReading : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder;
    KwCabIR cab;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        cab.setDefaultIRFile (americanClassic);
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Runs blocks until engine 0 convolves with a response of `length` samples.
    bool engineTakes (int length)
    {
        cab.prepare (48000.0, 128);
        cab.reset();
        juce::AudioBuffer<float> buffer (1, 128);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (cab.getCurrentIRSize (0) != length && std::chrono::steady_clock::now() < deadline)
        {
            buffer.clear();
            juce::dsp::AudioBlock<float> block (buffer);
            cab.process (block, 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return cab.getCurrentIRSize (0) == length;
    }
};

// 172 bytes whose data chunk claims 0x7FFFFFF0 samples: what is read is the 64 samples the file holds.
TEST_F (CabIRFileReading, TakesOnlyTheSamplesADamagedHeaderedFileHolds)
{
    const auto file = folder.getChildFile ("lying.wav");
    writeCraftedWav (file, { 1, 48000, 16, 0x7FFFFFF0u * 2u }, decay16 (64));
    ASSERT_EQ (file.getSize(), 172);

    EXPECT_EQ (KwCabIR::whyUnusable (file), juce::String());
    cab.setIRFile (file.getFullPathName());
    EXPECT_EQ (cab.currentIRPath, file.getFullPathName());
    EXPECT_EQ (cab.takeRefusal(), juce::String());
    EXPECT_TRUE (engineTakes (64));
}

TEST_F (CabIRFileReading, TakesAResponseUpToTheLongestAllowedAtItsOwnRate)
{
    ASSERT_EQ (KwCabIR::maxResponseSeconds, 3.0);
    const auto file = folder.getChildFile ("long but allowed.wav");
    writeWav (file, 8000.0, 23900); // 2.99 s at 8 kHz, more samples than 0.4 s at 48 kHz
    EXPECT_EQ (KwCabIR::whyUnusable (file), juce::String());
    cab.setIRFile (file.getFullPathName());
    EXPECT_EQ (cab.currentIRPath, file.getFullPathName());
    EXPECT_EQ (cab.takeRefusal(), juce::String());
}

// Each file is refused before its samples are read: the default stays in use and the reason is told once.
TEST_F (CabIRFileReading, RefusesWhatIsNoUsableResponse)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        const char* reason;
    };
    const Case cases[] {
        { "photo.wav", [] (const juce::File& f) { f.replaceWithText ("a holiday picture, honestly"); },
          "photo.wav is not a readable WAV file." },
        { "long.wav", [] (const juce::File& f) { writeWav (f, 192000.0, 614400); },
          "long.wav is 3.20 s long; a cabinet response may be at most 3 s." },
        { "slow.wav", [] (const juce::File& f) { writeWav (f, 8000.0, 24100); },
          "slow.wav is 3.01 s long; a cabinet response may be at most 3 s." },
        // A frame wider than the reader's own buffer would never advance its reading.
        { "channels.wav",
          [] (const juce::File& f) { writeCraftedWav (f, { 2000, 48000, 32, 8000 }, juce::MemoryBlock (8000, true)); },
          "channels.wav has 2000 channels, more than the 64 a response is read with." },
        // The reader converts 8, 16, 24 and 32 bits only; other depths would leave the samples unset.
        { "twelve.wav", [] (const juce::File& f) { writeCraftedWav (f, { 1, 48000, 12, 64 }, decay16 (32)); },
          "twelve.wav is not a readable WAV file." },
        { "fast.wav", [] (const juce::File& f) { writeCraftedWav (f, { 1, 1 << 30, 16, 128 }, decay16 (64)); },
          "fast.wav claims a sample rate of 1073741824 Hz." },
        { "hollow.wav", [] (const juce::File& f) { writeCraftedWav (f, { 1, 48000, 16, 4096 }, {}); },
          "hollow.wav holds no samples." },
    };
    int calls = 0; // outlives the loop: the callback stays set for the falls-back cases below
    cab.changeCallback = [&calls] { ++calls; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        c.write (file);
        EXPECT_EQ (KwCabIR::whyUnusable (file), c.reason);

        calls = 0;
        cab.setIRFile (file.getFullPathName());
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (cab.currentIRPath, americanClassic.getFullPathName());
        EXPECT_EQ (cab.takeRefusal(), juce::String (c.reason) + " The default IR is used instead.");
        EXPECT_EQ (cab.takeRefusal(), juce::String());
    }
    // A file that names nothing falls back without a refusal to tell.
    cab.setIRFile (folder.getChildFile ("long.wav").getFullPathName());
    cab.setIRFile (folder.getChildFile ("missing.wav").getFullPathName());
    EXPECT_EQ (cab.takeRefusal(), juce::String());
}
} // namespace
