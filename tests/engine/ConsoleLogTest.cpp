/*
 * Checks the console log's line format, its length limit and its behaviour with two writing
 * threads. Each test builds a CapturedLog, which points the log at a temporary file and freezes
 * its clock, then writes through consoleLog and reads the whole file back with text(). Output and
 * clock belong to the consolelog namespace, not to an object, so two captures must not be alive at
 * once.
 */
#include "engine/ConsoleLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace
{
// Captures log lines in a temporary file with a fixed clock.
struct CapturedLog
{
    std::FILE* file = std::tmpfile();

    explicit CapturedLog (std::time_t now)
    {
        consolelog::setOutput (file);
        consolelog::setClock ([now] { return now; });
    }
    ~CapturedLog()
    {
        // The log lets go of the file before it is closed; in the other order it would hold a
        // closed stream.
        consolelog::restoreDefaults();
        std::fclose (file);
    }

    std::string text()
    {
        // C requires a flush or a reposition between writing to a stream and reading from it.
        std::fflush (file);
        std::rewind (file);
        std::string s;
        char chunk[4096];
        size_t n;
        while ((n = std::fread (chunk, 1, sizeof (chunk), file)) > 0)
            s.append (chunk, n);
        return s;
    }
};

std::time_t localTime (int year, int month, int day, int hour, int minute, int second)
{
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out daylight saving itself, so 09:26:53 comes back as
    // 09:26:53 in any time zone.
    t.tm_isdst = -1;
    return std::mktime (&t);
}

TEST (ConsoleLog, LineFormatAndColours)
{
    CapturedLog log (localTime (2025, 3, 14, 9, 26, 53));
    consoleLog (0, "Setting %s Level: %.2f", "Phaser", 0.8);
    consoleLog (1, "yellow");
    consoleLog (2, "red");
    consoleLog (3, "cyan");
    consoleLog (7, "plain");
    EXPECT_EQ (log.text(),
               "\x1b[32m[KWEL - 2025/03/14 - 09:26:53] --> Setting Phaser Level: 0.80\x1b[0m\n"
               "\x1b[33m[KWEL - 2025/03/14 - 09:26:53] --> yellow\x1b[0m\n"
               "\x1b[31m[KWEL - 2025/03/14 - 09:26:53] --> red\x1b[0m\n"
               "\x1b[36m[KWEL - 2025/03/14 - 09:26:53] --> cyan\x1b[0m\n"
               "\x1b[0m[KWEL - 2025/03/14 - 09:26:53] --> plain\x1b[0m\n");
}

TEST (ConsoleLog, LongMessagesAreCutAt1023Characters)
{
    CapturedLog log (0);
    const std::string longText (3000, 'x');
    consoleLog (0, "%s", longText.c_str());
    const auto text = log.text();
    // The 4 skips the arrow and its space, so start is the first character of the message.
    const auto start = text.find ("--> ") + 4;
    const auto end = text.find ("\x1b[0m\n", start);
    ASSERT_NE (end, std::string::npos);
    // Of the 3000 characters 1023 remain, and the colour reset and newline still follow them.
    EXPECT_EQ (end - start, 1023u);
    EXPECT_EQ (text.substr (text.size() - 5), "\x1b[0m\n");
}

TEST (ConsoleLog, LinesFromTwoThreadsNeverInterleave)
{
    CapturedLog log (0);
    auto writer = [] (char c) {
        // A body of one repeated letter makes a single foreign character show up in the comparison
        // below.
        const std::string body (200, c);
        for (int i = 0; i < 500; ++i)
            consoleLog (0, "%s", body.c_str());
    };
    std::thread a (writer, 'a'), b (writer, 'b');
    a.join();
    b.join();

    const auto text = log.text();
    size_t lines = 0, pos = 0;
    while ((pos = text.find ("--> ", pos)) != std::string::npos)
    {
        pos += 4;
        const char c = text[pos];
        ASSERT_EQ (text.compare (pos, 200, std::string (200, c)), 0);
        ASSERT_EQ (text.compare (pos + 200, 5, "\x1b[0m\n"), 0);
        ++lines;
    }
    // Two writers with 500 lines each.
    EXPECT_EQ (lines, 1000u);
}
} // namespace
