/*
 * Checks what the processor tells its host and how it treats values the host hands in: programs,
 * bus layouts, gains, saved state and tempo. Most checks call the processor directly; only the
 * tempo test prepares it and runs audio blocks, because the tempo is picked up from the play head
 * there. The logger test works on a process-wide pointer, so it has to put that back to null
 * before it ends.
 */
#include "engine/KwPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST (Processor, AnswersTheHostsQuestions)
{
    KwPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "VESKA");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 21);
    EXPECT_FALSE (processor.isRunningStandalone());
}

TEST (Processor, ProgramNames)
{
    KwPluginAudioProcessor processor;
    struct Case
    {
        int index;
        const char* name;
    };
    // Valid indices are 0 to 20, matching the 21 programs reported; one past the end and a
    // negative index give an empty name.
    for (const auto& c : { Case { 0, "Default" }, Case { 1, "Next Scene" }, Case { 2, "Prev Scene" },
                           Case { 9, "Next Slot" }, Case { 14, "Amp Ch" }, Case { 19, "Dyn Control" },
                           Case { 20, "Tap Tempo" }, Case { 21, "" }, Case { -1, "" } })
        EXPECT_EQ (processor.getProgramName (c.index), juce::String (c.name)) << c.index;
}

TEST (Processor, CurrentProgramStaysZero)
{
    KwPluginAudioProcessor processor;
    // Valid and out-of-range indices alike must leave the reported program at 0.
    for (int index : { 0, 12, 21, -4 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0) << index;
    }
}

TEST (Processor, BusLayouts)
{
    KwPluginAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // Mono may widen to stereo, but stereo may not fold down to mono, and a disabled side or a
    // three-channel layout is refused.
    for (const auto& c : { Case { Set::mono(), Set::mono(), true }, Case { Set::mono(), Set::stereo(), true },
                           Case { Set::stereo(), Set::stereo(), true }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::disabled(), Set::stereo(), false }, Case { Set::stereo(), Set::disabled(), false },
                           Case { Set::createLCR(), Set::createLCR(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // Here the list of input buses is empty, which differs from the case above, where an input bus
    // exists but is disabled.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInput));
}

TEST (Processor, GainLaw)
{
    struct Case
    {
        float dB, gain;
    };
    // The gain is 10^(dB / 20), so 6 dB gives 10^0.3 = 1.9952623. At -100 dB the formula would
    // give 0.00001, but the result must be exactly 0.
    for (const auto& c : { Case { -20.0f, 0.1f }, Case { 0.0f, 1.0f }, Case { 20.0f, 10.0f }, Case { 6.0f, 1.9952623f },
                           Case { -100.0f, 0.0f }, Case { -250.0f, 0.0f } })
        EXPECT_FLOAT_EQ (KwPluginAudioProcessor::decibelsToGain (c.dB), c.gain) << c.dB;

    KwPluginAudioProcessor processor;
    auto* in = processor.apvts.getParameter ("inputGaindB");
    auto* out = processor.apvts.getParameter ("outputGaindB");
    in->setValueNotifyingHost (in->convertTo0to1 (-20.0f));
    out->setValueNotifyingHost (out->convertTo0to1 (20.0f));
    EXPECT_FLOAT_EQ (processor.inputGain.load(), 0.1f);
    EXPECT_FLOAT_EQ (processor.outputGain.load(), 10.0f);
}

TEST (Processor, StateRootIsRenamedWithEveryValueKept)
{
    KwPluginAudioProcessor processor;
    const auto state = processor.apvts.copyState();
    EXPECT_EQ (state.getType().toString(), "VESKA_STATE");
    int params = 0;
    for (const auto& child : state)
    {
        if (! child.hasType ("PARAM"))
            continue;
        ++params;
        // Checked separately because a missing value would read as 0 and so match any parameter
        // that stands at 0.
        EXPECT_TRUE (child.hasProperty ("value")) << child.getProperty ("id").toString();
        const auto id = child.getProperty ("id").toString();
        EXPECT_FLOAT_EQ ((float) child.getProperty ("value"), processor.apvts.getRawParameterValue (id)->load()) << id;
    }
    // Without this count the loop would also pass on a state with no parameters in it.
    EXPECT_EQ (params, 85);
}

TEST (Processor, SilencesTheFrameworkLoggerOnlyWhileItIsCurrent)
{
    {
        KwPluginAudioProcessor processor;
        EXPECT_EQ (juce::Logger::getCurrentLogger(), &processor);
        juce::Logger::writeToLog ("discarded");
    }
    // The destructor must take the processor out again, or the global pointer would refer to a
    // destroyed object.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);

    struct Quiet : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } other;
    {
        KwPluginAudioProcessor processor;
        // Replaces the processor while it is still alive; its destructor must then leave the newer
        // logger in place.
        juce::Logger::setCurrentLogger (&other);
    }
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &other);
    // The logger is a local object, so the global pointer must let go of it before the test
    // returns.
    juce::Logger::setCurrentLogger (nullptr);
}
// A plug-in host's play head may report any tempo; the delay's host tempo takes only one an integer can hold.
TEST (Processor, HostTempoTakesOnlyUsableValues)
{
    struct FixedTempo : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    };
    KwPluginAudioProcessor processor;
    FixedTempo playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    struct Case
    {
        double hostTempo;
        int expected;
    };
    // The order matters, as each case starts from the tempo the last one left. 133.7 is truncated
    // to 133, the unusable values must keep that 133, and 95 shows that updates still work after
    // them. Zero and -90 would fit an integer but are refused as well.
    for (const auto& c : { Case { 133.7, 133 }, Case { std::numeric_limits<double>::quiet_NaN(), 133 },
                           Case { std::numeric_limits<double>::infinity(), 133 }, Case { -90.0, 133 },
                           Case { 1.0e300, 133 }, Case { 0.0, 133 }, Case { 95.0, 95 } })
    {
        playHead.bpm = c.hostTempo;
        buffer.clear();
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.hostBpm.load(), c.expected) << c.hostTempo;
    }
    // The play head is declared after the processor and so destroyed first; this keeps the
    // processor from holding a pointer to it.
    processor.setPlayHead (nullptr);
}

} // namespace
