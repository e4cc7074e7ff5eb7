/*
 * Checks how MIDI events pass from a pushing thread to a taking one, first on one thread and then
 * on two. Events pile up over several pushes until take() moves them all out. A true result from
 * take() with a count of 0 means that nothing was waiting, while false means that the caller has
 * to try again.
 */
#include "engine/MidiHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST (MidiHandOff, KeepsEventsNotYetTakenUpToItsCapacity)
{
    MidiHandOff handOff;
    juce::MidiBuffer first, second;
    first.addEvent (juce::MidiMessage::programChange (1, 1), 0);
    second.addEvent (juce::MidiMessage::programChange (1, 2), 0);
    EXPECT_TRUE (handOff.push (first));
    EXPECT_TRUE (handOff.push (second));

    MidiHandOff::Events out;
    ASSERT_TRUE (handOff.take (out));
    ASSERT_EQ (out.count, 2);
    EXPECT_EQ (out.items[0].toMessage().getProgramChangeNumber(), 1);
    EXPECT_EQ (out.items[1].toMessage().getProgramChangeNumber(), 2);

    // The first take emptied the store, so nothing is delivered twice.
    ASSERT_TRUE (handOff.take (out));
    EXPECT_EQ (out.count, 0);

    juce::MidiBuffer flood;
    // The 50 events beyond the capacity are dropped, and the count stops at the limit.
    for (int i = 0; i < MidiHandOff::capacity + 50; ++i)
        flood.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), i);
    handOff.push (flood);
    ASSERT_TRUE (handOff.take (out));
    EXPECT_EQ (out.count, MidiHandOff::capacity);
}

TEST (MidiHandOff, DropsRealTimeAndLongMessages)
{
    MidiHandOff handOff;
    juce::MidiBuffer midi;
    for (auto m : { juce::MidiMessage::midiClock(), juce::MidiMessage::midiStart(), juce::MidiMessage::midiStop(),
                    juce::MidiMessage::midiContinue(), juce::MidiMessage (0xFE), juce::MidiMessage (0xFF) })
        midi.addEvent (m, 0);
    // Five data bytes become seven with the start and end bytes, more than a three-byte channel
    // message.
    const juce::uint8 sysex[] = { 1, 2, 3, 4, 5 };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 5), 1);
    EXPECT_FALSE (handOff.push (midi));

    MidiHandOff::Events out;
    ASSERT_TRUE (handOff.take (out));
    EXPECT_EQ (out.count, 0);
}

// One thread pushes while another takes: every event is either taken or reported as not handed over.
TEST (MidiHandOff, ConcurrentPushAndTakeLoseNothingSilently)
{
    MidiHandOff handOff;
    constexpr int blocks = 20000;
    std::atomic<bool> done { false };
    // Plain integers suffice: the audio thread alone writes accepted, which is read after the
    // join, and taken stays on this thread.
    int accepted = 0;
    int taken = 0;

    std::thread audio ([&] {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, 7), 0);
        for (int i = 0; i < blocks; ++i)
            if (handOff.push (midi))
                ++accepted;
        done = true;
    });

    MidiHandOff::Events out;
    while (! done.load())
    {
        if (handOff.take (out))
            taken += out.count;
        std::this_thread::yield();
    }
    audio.join();
    // Events pushed after the loop's last take are still waiting, so one more successful take is
    // needed before the totals can match.
    while (! handOff.take (out))
    {
    }
    taken += out.count;

    EXPECT_EQ (taken, accepted);
    EXPECT_GT (accepted, 0);
}
} // namespace
