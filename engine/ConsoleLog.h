#pragma once

#include <cstdio>
#include <ctime>
#include <functional>

// The program's own diagnostic output: one coloured, time-stamped line per call on standard output,
// "[KWEL - %Y/%m/%d - %H:%M:%S] --> message". Lines from different threads never interleave.
// Not for the per-block path: it locks, formats a timestamp and writes to a stream.

// Colour of a line: info green, warning yellow, error red, note cyan. The units log every setting as info.
enum class LogLevel : int
{
    info = 0,
    warning = 1,
    error = 2,
    note = 3
};

#if defined(__GNUC__)
#define KW_PRINTF_FORMAT(formatIndex, firstArg) __attribute__ ((format (printf, formatIndex, firstArg)))
#else
#define KW_PRINTF_FORMAT(formatIndex, firstArg)
#endif

int consoleLog (LogLevel level, const char* format, ...) KW_PRINTF_FORMAT (2, 3);
// The level as a number: 0 to 3 as above, any other value in the terminal's default colour.
int consoleLog (int level, const char* format, ...) KW_PRINTF_FORMAT (2, 3);

namespace consolelog
{
// Where the lines go and what time they carry; tests replace both. Defaults: stdout and the wall clock.
void setOutput (std::FILE* stream);
void setClock (std::function<std::time_t()> clock);
void restoreDefaults();
} // namespace consolelog
