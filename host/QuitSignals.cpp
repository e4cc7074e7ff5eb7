#include "host/QuitSignals.h"

#include <atomic>
#include <csignal>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <signal.h>
#endif

namespace juce
{
namespace
{
std::atomic<bool> quitRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
constexpr int quitSignalNumbers[] = { SIGINT, SIGTERM, SIGHUP };
struct sigaction previousActions[std::size (quitSignalNumbers)];

extern "C" void raiseQuitFlag (int)
{
    quitRequested.store (true);
}
#endif
} // namespace

QuitSignals::QuitSignals()
{
    quitRequested = false;
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    for (size_t i = 0; i < std::size (quitSignalNumbers); ++i)
    {
        struct sigaction action {};
        action.sa_handler = raiseQuitFlag;
        sigemptyset (&action.sa_mask);
        // With SA_RESTART, many blocking system calls that the signal interrupts resume instead of
        // failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction (quitSignalNumbers[i], &action, &previousActions[i]);
    }
#endif
    // A quit request is not urgent to the millisecond; polling keeps the handler to one atomic store.
    startTimer (50);
}

QuitSignals::~QuitSignals()
{
    stopTimer();
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    for (size_t i = 0; i < std::size (quitSignalNumbers); ++i)
        sigaction (quitSignalNumbers[i], &previousActions[i], nullptr);
#endif
}

void QuitSignals::timerCallback()
{
    // The exchange reads and clears in one step, so several signals between two ticks lead to one
    // quit request.
    if (! quitRequested.exchange (false))
        return;
    if (auto* app = JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace juce
