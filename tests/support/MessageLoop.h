#pragma once

// Running the framework's message loop from a test, so that timers, delayed calls, async updates and OSC callbacks
// are delivered. runDispatchLoopUntil needs modal loops, which the build turns off, so the loop is stepped with
// the framework's own single-step function.

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testutil
{
// Runs the message loop for about `milliseconds`.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Runs the message loop until `condition` holds, at most `timeoutMs`; true when it held.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}
} // namespace testutil
