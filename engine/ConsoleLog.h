#pragma once

#include <cstdio>
#include <ctime>
#include <functional>

// The program's own diagnostic output: one coloured, time-stamped line per call on standard output,
// "[KWEL - %Y/%m/%d - %H:%M:%S] --> message". Lines from different threads never interleave.
// Not for the per-block path: it locks, formats a timestamp and writes to a stream.

// Colour of a line: 0 green, 1 yellow, 2 red, 3 cyan; any other value the terminal's default colour.
using LogLevel = int;

#if defined(__GNUC__)
#define KW_PRINTF_FORMAT(formatIndex, firstArg) __attribute__ ((format (printf, formatIndex, firstArg)))
#else
#define KW_PRINTF_FORMAT(formatIndex, firstArg)
#endif

int consoleLog (LogLevel level, const char* format, ...) KW_PRINTF_FORMAT (2, 3);

namespace consolelog
{
// Where the lines go and what time they carry; tests replace both. Defaults: stdout and the wall clock.
void setOutput (std::FILE* stream);
void setClock (std::function<std::time_t()> clock);
void restoreDefaults();
} // namespace consolelog
