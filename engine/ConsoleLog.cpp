/*
 * Formats a printf-style message and writes it as one coloured, time-stamped line. The stream and
 * the clock live in a single LogSink, and one mutex guards both the writing of a line and any
 * change to them.
 */
#include "engine/ConsoleLog.h"

#include <cstdarg>
#include <mutex>

namespace
{
struct LogSink
{
    std::mutex mutex;
    std::FILE* stream = nullptr; // null: standard output
    std::function<std::time_t()> clock;
};

// Created on first use and never destroyed, so that logging from static destructors or late threads stays safe.
LogSink& sink()
{
    static auto* instance = new LogSink();
    return *instance;
}

const char* colourFor (LogLevel level)
{
    switch (level)
    {
        case 0: return "\x1b[32m";
        case 1: return "\x1b[33m";
        case 2: return "\x1b[31m";
        case 3: return "\x1b[36m";
        default: return "\x1b[0m";
    }
}
} // namespace

int consoleLog (LogLevel level, const char* format, ...)
{
    // Longer messages are cut to 1023 characters. Formatting happens before the lock is taken, so
    // threads wait only for the timestamp and the write.
    char message[1024];
    va_list args;
    va_start (args, format);
    std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    auto& s = sink();
    // Held until the line is written. The mutex is not recursive, so a replacement clock must not
    // call consoleLog or the setters.
    const std::lock_guard<std::mutex> lock (s.mutex);

    const std::time_t now = s.clock ? s.clock() : std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char stamp[32];
    std::strftime (stamp, sizeof (stamp), "%Y/%m/%d - %H:%M:%S", &local);

    std::FILE* out = s.stream != nullptr ? s.stream : stdout;
    return std::fprintf (out, "%s[KWEL - %s] --> %s\x1b[0m\n", colourFor (level), stamp, message);
}

namespace consolelog
{
void setOutput (std::FILE* stream)
{
    auto& s = sink();
    const std::lock_guard<std::mutex> lock (s.mutex);
    s.stream = stream;
}

void setClock (std::function<std::time_t()> clock)
{
    auto& s = sink();
    const std::lock_guard<std::mutex> lock (s.mutex);
    s.clock = std::move (clock);
}

void restoreDefaults()
{
    setOutput (nullptr);
    setClock ({});
}
} // namespace consolelog
