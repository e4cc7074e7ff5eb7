#include "engine/KwPluginAudioProcessor.h"
#include "support/AudioTestUtils.h"
#include "support/ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Takes the value in the parameter's own units and normalises it for the host call. A failed
// assertion leaves only this helper, so the calling test goes on.
void setParameter (KwPluginAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<KwPluginAudioProcessor> makeProcessor (int inputs, int outputs, int blockSize = 256)
{
    auto p = std::make_unique<KwPluginAudioProcessor>();
    testutil::setParameterDefaults (*p);
    p->setPlayConfigDetails (inputs, outputs, 48000.0, blockSize);
    p->prepareToPlay (48000.0, blockSize);
    return p;
}

struct InputModeCase
{
    int inputs, outputs, mode;
    float expectedLeft, expectedRight; // output per unit of the left (0.25) and right (0.5) input
};

// GoogleTest finds this function by its name and argument type and uses it to print the case when
// a test fails.
void PrintTo (const InputModeCase& c, std::ostream* os)
{
    *os << c.inputs << " in, " << c.outputs << " out, mode " << c.mode;
}

class InputModes : public ::testing::TestWithParam<InputModeCase>
{
};

TEST_P (InputModes, ChannelsEnterTheChainAsTheModeSays)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.inputs, c.outputs);
    p->inputMode = c.mode;
    // Input and output gain show that the whole chain ran: +20 dB in, -6 dB out.
    setParameter (*p, "inputGaindB", 20.0f);
    setParameter (*p, "outputGaindB", -6.0f);

    // One buffer serves as input and output, so it needs the larger channel count. With one input
    // and two outputs, channel 1 belongs to the output alone: the 0.05 written there must be
    // replaced by the left signal, not mixed in.
    const int channels = std::max (c.inputs, c.outputs);
    juce::AudioBuffer<float> buffer (channels, 256);
    juce::MidiBuffer midi;
    // The noise gate fades in over its 100 ms gain smoothing after the preparation's reset: 320 ms of input first.
    for (int block = 0; block < 60; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, 0.025f);
            if (channels > 1)
                buffer.setSample (1, i, 0.05f);
        }
        p->processBlock (buffer, midi);
    }

    // +20 dB is a factor of 10 and -6 dB about 0.501, together 5.012. In the mix case 0.025 + 0.05
    // = 0.075 thus comes out as about 0.376.
    const float gain = 10.0f * KwPluginAudioProcessor::decibelsToGain (-6.0f);
    // The input is constant and the gains have settled, so one sample can stand for the block.
    EXPECT_NEAR (buffer.getSample (0, 100), c.expectedLeft * gain, 1e-5f);
    if (channels > 1)
        EXPECT_NEAR (buffer.getSample (1, 100), c.expectedRight * gain, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (
    ModesAndLayouts, InputModes,
    ::testing::Values (InputModeCase { 2, 2, inputMono, 0.025f, 0.025f },   // left only, copied to both
                       InputModeCase { 2, 2, inputMix, 0.075f, 0.075f },    // sum of both, copied to both
                       InputModeCase { 2, 2, inputStereo, 0.025f, 0.05f },  // both kept
                       InputModeCase { 1, 2, inputStereo, 0.025f, 0.025f }, // a mono input is processed as mono
                       InputModeCase { 1, 2, inputMix, 0.025f, 0.025f },
                       InputModeCase { 1, 1, inputStereo, 0.025f, 0.0f }, // mono out: only channel 0 exists
                       InputModeCase { 1, 1, inputMono, 0.025f, 0.0f }));

TEST (SignalChain, NaNSilencesTheBlockAndInfinityPasses)
{
    auto p = makeProcessor (2, 2, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    // The good sample at index 3 comes before the NaN and must be silenced too, as must the other
    // channel, so the block is judged as a whole.
    buffer.setSample (0, 40, std::numeric_limits<float>::quiet_NaN());
    p->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);

    // The reset closed the noise gate; 400 ms of signal open it again.
    for (int block = 0; block < 300; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 64);
        p->processBlock (buffer, midi);
    }
    buffer.clear();
    buffer.setSample (0, 5, std::numeric_limits<float>::infinity());
    // The sample right after the infinity must come out as exactly 0.5, which shows that the
    // infinity left nothing behind in the chain.
    buffer.setSample (0, 6, 0.5f);
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 5), std::numeric_limits<float>::infinity());
    EXPECT_EQ (buffer.getSample (0, 6), 0.5f);
}

TEST (SignalChain, PreparingAgainAtTheSameIntegerRateKeepsTheDerivedSettings)
{
    auto p = makeProcessor (2, 2, 128);
    EXPECT_EQ (p->sampleRate, 48000.0);
    // The fraction is dropped, so 48000.7 counts as the 48000 already in use.
    p->prepareToPlay (48000.7, 128);
    EXPECT_EQ (p->sampleRate, 48000.0);
    p->prepareToPlay (44100.0, 128);
    EXPECT_EQ (p->sampleRate, 44100.0);
    // The rate is unchanged here, but the new block size still has to be taken over.
    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (p->blockSize, 512);
}

// 48 kHz in blocks of one sample is also what a processor holds before its first preparation.
TEST (SignalChain, TheFirstPreparationPreparesAtAnyRateAndBlockSize)
{
    KwPluginAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 1);
    // Rate and block size equal the values already held, so a comparison with them finds no
    // change; the delay lines and the tuner must be set up all the same.
    p.prepareToPlay (48000.0, 1);
    for (const auto& line : p.delay.engine.lines)
        EXPECT_GT (line.buffer.size(), 48000u); // seconds of echo
    EXPECT_GT (p.tuner.antiAliasFilters.size(), 0);
    EXPECT_GT (p.tuner.maxLag, 0);
}

// A device block longer than the prepared size runs as sub-blocks and gives what shorter blocks would.
TEST (SignalChain, LongBlocksRunAsSubBlocksOfThePreparedSize)
{
    const char* switches[] = { "isLowCutOn", "isGateOn", "isCompOn", "isOverdriveOn", "isAmpOn",
                               "isHighCutOn", "isChorusOn", "isPhaserOn", "isDelayOn", "isReverbOn" };
    // Both processors get identical settings through this one function, since any difference
    // between them would show up as a difference in the audio.
    auto configure = [&] (KwPluginAudioProcessor& p) {
        for (const char* id : switches)
            setParameter (p, id, 1.0f);
        setParameter (p, "isChorusMonoStereo", 2.0f);
        p.inputMode = inputStereo;
    };

    auto shortBlocks = makeProcessor (2, 2, 64);
    auto longBlock = makeProcessor (2, 2, 64);
    configure (*shortBlocks);
    configure (*longBlock);

    // 461 samples make seven full blocks and a remainder of 13, so the shorter last piece is
    // covered too.
    const int total = 64 * 7 + 13;
    const auto left = testutil::sine (220.0, 48000.0, total, 0.3f);
    // The channels differ in pitch and level, so swapped or merged channels would not go
    // unnoticed.
    const auto right = testutil::sine (330.0, 48000.0, total, 0.2f);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> whole (2, total);
    testutil::fill (whole, left, 0);
    testutil::fill (whole, right, 1);
    longBlock->processBlock (whole, midi);

    juce::AudioBuffer<float> expected (2, total);
    testutil::fill (expected, left, 0);
    testutil::fill (expected, right, 1);
    for (int start = 0; start < total; start += 64)
    {
        const int n = std::min (64, total - start);
        // Refers to the memory of expected from start onwards without copying, so the results land
        // in place for the comparison.
        juce::AudioBuffer<float> part (expected.getArrayOfWritePointers(), 2, start, n);
        shortBlocks->processBlock (part, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            ASSERT_FLOAT_EQ (whole.getSample (c, i), expected.getSample (c, i)) << c << ":" << i;
}

TEST (SignalChain, MidiIsHandedOverWithoutRealTimeMessages)
{
    auto p = makeProcessor (2, 2, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // These 40 clock messages must all be dropped from the hand-over, leaving only the program
    // change and the controller.
    for (int i = 0; i < 40; ++i)
        midi.addEvent (juce::MidiMessage::midiClock(), i);
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 41);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 50);
    const int eventsBefore = midi.getNumEvents();

    p->processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), eventsBefore); // the block's own MIDI is left as it is

    MidiHandOff::Events taken;
    ASSERT_TRUE (p->pendingMidi.take (taken));
    // Asserted before the items are read, so that the checks below look only at entries that were
    // filled.
    ASSERT_EQ (taken.count, 2);
    EXPECT_TRUE (taken.items[0].toMessage().isProgramChange());
    EXPECT_EQ (taken.items[0].toMessage().getProgramChangeNumber(), 5);
    // Positions count the events handed over, 0 and 1, and are not the sample offsets 41 and 50
    // they had in the block.
    EXPECT_EQ (taken.items[0].position, 0);
    EXPECT_TRUE (taken.items[1].toMessage().isController());
    EXPECT_EQ (taken.items[1].position, 1);
}
} // namespace
