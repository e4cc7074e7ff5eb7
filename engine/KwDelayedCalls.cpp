#include "engine/KwDelayedCalls.h"

#include <algorithm>

void KwDelayedCalls::callAfter (int milliseconds)
{
    const auto due = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    dueTimes.insert (std::upper_bound (dueTimes.begin(), dueTimes.end(), due), due);
    scheduleNext();
}

void KwDelayedCalls::timerCallback()
{
    // The framework's timers may fire a little early: only times that are really due count.
    const auto now = juce::Time::getMillisecondCounter();
    const auto firstLater = std::upper_bound (dueTimes.begin(), dueTimes.end(), now);
    const auto due = (int) std::distance (dueTimes.begin(), firstLater);
    dueTimes.erase (dueTimes.begin(), firstLater);
    scheduleNext();
    for (int i = 0; i < due; ++i)
        callback();
}

void KwDelayedCalls::scheduleNext()
{
    if (dueTimes.empty())
    {
        stopTimer();
        return;
    }
    const auto now = juce::Time::getMillisecondCounter();
    startTimer (dueTimes.front() > now ? (int) (dueTimes.front() - now) : 1);
}
