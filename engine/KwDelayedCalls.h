#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

// Runs a callback a given time after each call of callAfter. Calls that overlap run their own course, as separate
// one-shot timers would: each due time fires once, in order. Owned by its user, so nothing fires once the user is
// gone and nothing is left behind at exit (a pending juce::Timer::callAfterDelay would outlive both).
class KwDelayedCalls : private juce::Timer
{
public:
    explicit KwDelayedCalls (std::function<void()> onDue) : callback (std::move (onDue)) {}
    ~KwDelayedCalls() override { stopTimer(); }

    void callAfter (int milliseconds);

private:
    void timerCallback() override;
    void scheduleNext();

    std::function<void()> callback;
    std::vector<juce::uint32> dueTimes; // millisecond-counter values, ascending
};
