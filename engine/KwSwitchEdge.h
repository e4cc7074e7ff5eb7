#pragma once

#include "engine/dsp/KwRelaxed.h"

#include <atomic>
#include <cstdint>

// An effect's on/off switch as its audio thread follows it. The framework stores a parameter's new value before
// it tells the listeners, so a block can see a switch before the listener has run: the audio thread therefore
// takes the edges from the raw value itself. A switch off and on again between two blocks leaves the raw value as
// it was; the listener's count of switch-offs shows it.
class KwSwitchEdge
{
public:
    enum class Change
    {
        none,
        on,  // switched on since the last block: the effect starts afresh
        off, // switched off since the last block
    };

    // Any thread: the listener was told the switch is off.
    void toldOff() noexcept { offs.fetch_add (1, std::memory_order_release); }

    // Audio thread, at the start of each block, with the switch's raw value.
    Change next (bool on) noexcept
    {
        const auto told = offs.load (std::memory_order_acquire);
        const bool offBetween = told != handledOffs;
        handledOffs = told;
        const bool was = wasOn;
        wasOn = on;
        if (on)
            return ! was || offBetween ? Change::on : Change::none;
        return was ? Change::off : Change::none;
    }

    // Audio thread, at the start of each block, for an effect with a spill-over tail: true when the effect is to
    // start afresh (any tail then ends); a switch off with spill-over on starts the tail.
    bool startsAfresh (bool on, bool spillOverOn, KwRelaxed<bool>& tailActive) noexcept
    {
        switch (next (on))
        {
            case Change::on:
                tailActive = false;
                return true;
            case Change::off:
                if (spillOverOn)
                    tailActive = true;
                return false;
            case Change::none:
                break;
        }
        return false;
    }

    // Audio thread: takes the switch as it is now, with nothing left to act on.
    void settle (bool on) noexcept
    {
        wasOn = on;
        handledOffs = offs.load (std::memory_order_acquire);
    }

private:
    std::atomic<std::uint32_t> offs { 0 };
    std::uint32_t handledOffs = 0;
    bool wasOn = false;
};
