#include "engine/OscCommandReceiver.h"
#include "support/MessageLoop.h"
#include "engine/ConsoleLog.h"

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Recorder
{
    std::vector<int> commands;
    OscCommandReceiver receiver { [this] (int command) { commands.push_back (command); } };

    void arrive (const juce::String& address) { receiver.messageArrived (address); }
};

TEST (OscCommandReceiver, OnlyTheExactTextRunsACommand)
{
    Recorder r;
    r.receiver.setAddresses ({ "/VESKA/a", "", "/VESKA/b", "/VESKA/b" });
    // Far beyond what a pattern matcher survives: the '*' case of one is exponential when the match fails.
    const auto stars = "/VESKA/" + juce::String::repeatedString ("*", 64) + "y";
    const auto start = juce::Time::getMillisecondCounterHiRes();
    r.arrive (stars);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 10.0);
    for (const char* address : { "/VESKA/*", "/VESKA/?", "/VESKA/[ab]", "/VESKA/{a,b}", "/VESKA/A", "/VESKA/b/c",
                                 "/VESKA", "/VESKA/b", "/VESKA/a" })
        r.arrive (address);
    r.receiver.runQueuedCommands();
    EXPECT_EQ (r.commands, (std::vector<int> { 2, 0 }));

    r.receiver.setAddresses ({ "/VESKA/b" });
    r.arrive ("/VESKA/a");
    r.arrive ("/VESKA/b");
    r.receiver.runQueuedCommands();
    EXPECT_EQ (r.commands, (std::vector<int> { 2, 0, 0 }));
}

// An OSC string: the text, a NUL and zeros up to a multiple of four bytes.
std::string oscString (const std::string& text)
{
    std::string s = text + '\0';
    s.resize ((s.size() + 3) / 4 * 4, '\0');
    return s;
}

TEST (OscCommandReceiver, TakesOnlyTheAddressOfAWellFormedMessage)
{
    struct Case
    {
        const char* name;
        std::string packet;
        const char* address;
    };
    const std::string bundled = oscString ("/VESKA/a") + oscString (",");
    const Case cases[] = {
        { "no arguments", oscString ("/VESKA/a") + oscString (","), "/VESKA/a" },
        { "arguments", oscString ("/VESKA/a") + oscString (",if") + std::string ("\0\0\0\1\x3f\0\0\0", 8), "/VESKA/a" },
        { "damaged arguments", oscString ("/VESKA/a") + oscString (",b") + std::string ("\x7f\xff\xff\xff") + "abcd", "/VESKA/a" },
        { "trailing slash kept", oscString ("/VESKA/a/") + oscString (","), "/VESKA/a/" },
        { "address only", oscString ("/VESKA/a"), "" },
        { "no slash", oscString ("VESKA/a") + oscString (","), "" },
        { "no tag comma", oscString ("/VESKA/a") + oscString ("if"), "" },
        { "size not a multiple of four", oscString ("/VESKA/a") + oscString (",") + "x", "" },
        { "unterminated address", std::string ("/VESKA/a"), "" },
        { "unterminated tags", oscString ("/VESKA/a") + ",abc", "" },
        { "blank in address", oscString ("/VESKA/a b") + oscString (","), "" },
        { "control character", oscString ("/VESKA/\x01") + oscString (","), "" },
        { "beyond ASCII", oscString ("/VESKA/caf\xc3\xa9") + oscString (","), "" },
        { "bundle", oscString ("#bundle") + std::string (8, '\0') + std::string ("\0\0\0\x10", 4) + bundled, "" },
        { "empty", std::string(), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OscCommandReceiver::messageAddress (c.packet.data(), c.packet.size()), c.address) << c.name;
}

std::string readAll (std::FILE* file)
{
    std::fflush (file);
    std::rewind (file);
    std::string text;
    for (int c; (c = std::fgetc (file)) != EOF;)
        text += (char) c;
    return text;
}

int count (const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}

TEST (OscCommandReceiver, ExcessIsDroppedCountedAndLoggedAtMostOnceASecond)
{
    std::FILE* log = std::tmpfile();
    consolelog::setOutput (log);
    {
        Recorder r;
        r.receiver.setAddresses ({ "/VESKA/a" });
        for (int i = 0; i < 1000; ++i)
            r.arrive ("/VESKA/a");
        r.receiver.runQueuedCommands();
        const auto kept = (int) r.commands.size();
        EXPECT_GT (kept, 0);
        EXPECT_LE (kept, OscCommandReceiver::queueCapacity);
        EXPECT_EQ (r.receiver.getDroppedTotal(), (juce::uint64) (1000 - kept));
        EXPECT_EQ (count (readAll (log), " stage commands dropped"), 1);
        EXPECT_EQ (count (readAll (log), std::to_string (1000 - kept) + " stage commands dropped"), 1);

        // A second burst at once waits for its second, then is told as one line.
        for (int i = 0; i < 500; ++i)
            r.arrive ("/VESKA/a");
        r.receiver.runQueuedCommands();
        testutil::pumpMessages (300);
        EXPECT_EQ (count (readAll (log), " stage commands dropped"), 1);
        EXPECT_TRUE (testutil::pumpUntil ([&] { return count (readAll (log), " stage commands dropped") == 2; }));
        EXPECT_EQ (count (readAll (log), std::to_string (500 - (int) r.commands.size() + kept) + " stage commands"), 1);
        EXPECT_EQ (r.receiver.getDroppedTotal(), (juce::uint64) (1500 - (int) r.commands.size()));
    }
    consolelog::restoreDefaults();
    std::fclose (log);
}

TEST (OscCommandReceiver, APortInUseIsRefusedNotShared)
{
    Recorder first;
    ASSERT_TRUE (first.receiver.connect (0));
    const int port = first.receiver.getBoundPort();
    ASSERT_GT (port, 0);

    Recorder second;
    EXPECT_FALSE (second.receiver.connect (port));
    EXPECT_FALSE (second.receiver.isConnected());
    // Nor can a program that asks for port reuse take it over.
    juce::DatagramSocket reusing;
    reusing.setEnablePortReuse (true);
    EXPECT_FALSE (reusing.bindToPort (port));

    // And the other way round: a port held by such a program is refused.
    juce::DatagramSocket holder;
    ASSERT_TRUE (holder.bindToPort (0));
    EXPECT_FALSE (second.receiver.connect (holder.getBoundPort()));

    first.receiver.setAddresses ({ "/VESKA/a" });
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    ASSERT_TRUE (sender.send ("/VESKA/a"));
    EXPECT_TRUE (testutil::pumpUntil ([&] { return first.commands.size() == 1; }));
    EXPECT_EQ (first.receiver.getPacketsSeen(), 1u);
}
} // namespace
