#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// While it exists, SIGINT, SIGTERM and SIGHUP only raise a flag; the message thread turns the flag into the running
// application's systemRequestedQuit, so the state, the device set-up and the window position are saved exactly as
// when the window is closed. (The framework would quit at once on SIGINT and the default action of SIGTERM and
// SIGHUP ends the process with nothing saved.) The previous handlers come back when it is destroyed.
class QuitSignals : private Timer
{
public:
    QuitSignals();
    ~QuitSignals() override;

private:
    void timerCallback() override;
};
} // namespace juce
