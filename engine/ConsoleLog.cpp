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
        case LogLevel::info: return "\x1b[32m";
        case LogLevel::warning: return "\x1b[33m";
        case LogLevel::error: return "\x1b[31m";
        case LogLevel::note: return "\x1b[36m";
        default: return "\x1b[0m";
    }
}

int writeLine (LogLevel level, const char* format, va_list args) KW_PRINTF_FORMAT (2, 0);

int writeLine (LogLevel level, const char* format, va_list args)
{
    char message[1024];
    std::vsnprintf (message, sizeof (message), format, args);

    auto& s = sink();
    const std::lock_guard<std::mutex> lock (s.mutex);

    const std::time_t now = s.clock ? s.clock() : std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char stamp[32];
    std::strftime (stamp, sizeof (stamp), "%Y/%m/%d - %H:%M:%S", &local);

    std::FILE* out = s.stream != nullptr ? s.stream : stdout;
    return std::fprintf (out, "%s[KWEL - %s] --> %s\x1b[0m\n", colourFor (level), stamp, message);
}
} // namespace

int consoleLog (LogLevel level, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int written = writeLine (level, format, args);
    va_end (args);
    return written;
}

int consoleLog (int level, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int written = writeLine (static_cast<LogLevel> (level), format, args);
    va_end (args);
    return written;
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
