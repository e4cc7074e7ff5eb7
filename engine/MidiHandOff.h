#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// MIDI for stage commands, handed from the audio thread to the message thread. Both sides claim the storage with
// one atomic step and never wait: the audio thread drops a block's MIDI while the message thread holds the
// storage, and the message thread takes whatever is there. Events not yet taken are kept, up to the capacity.
class MidiHandOff
{
public:
    struct Event
    {
        std::uint8_t bytes[3] {};
        std::uint8_t size = 0;
        int position = 0;

        juce::MidiMessage toMessage() const { return { bytes, (int) size, (double) position }; }
    };

    static constexpr int capacity = 256;

    struct Events
    {
        std::array<Event, capacity> items {};
        int count = 0;
    };

    // Audio thread. Appends the block's channel messages (system real-time bytes 0xF8..0xFF and messages longer
    // than three bytes are left out, so a clock stream can never crowd out a program change). Returns true when
    // something was added and the message thread should be woken.
    bool push (const juce::MidiBuffer& midi) noexcept
    {
        int expected = free;
        if (! owner.compare_exchange_strong (expected, audio, std::memory_order_acquire))
            return false;

        bool added = false;
        for (const auto metadata : midi)
        {
            const int size = metadata.numBytes;
            const auto* data = metadata.data;
            if (size <= 0 || size > 3 || data[0] >= 0xF8)
                continue;
            if (pending.count >= capacity)
                break;
            auto& e = pending.items[(size_t) pending.count];
            for (int i = 0; i < size; ++i)
                e.bytes[i] = data[i];
            e.size = (std::uint8_t) size;
            e.position = pending.count;
            ++pending.count;
            added = true;
        }
        owner.store (free, std::memory_order_release);
        return added;
    }

    // Message thread. Moves every pending event into `out`; returns false when the audio thread held the storage
    // at this moment (the caller tries again on its next wake-up).
    bool take (Events& out) noexcept
    {
        int expected = free;
        if (! owner.compare_exchange_strong (expected, message, std::memory_order_acquire))
            return false;
        out.count = pending.count;
        for (int i = 0; i < pending.count; ++i)
            out.items[(size_t) i] = pending.items[(size_t) i];
        pending.count = 0;
        owner.store (free, std::memory_order_release);
        return true;
    }

    bool isBusy() const noexcept { return owner.load (std::memory_order_relaxed) == message; }

private:
    enum Owner : int
    {
        free = 0,
        audio = 1,
        message = 2
    };

    std::atomic<int> owner { free };
    Events pending;
};
