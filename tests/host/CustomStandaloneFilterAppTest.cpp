/*
 * Runs the standalone application object inside the test process, from initialise to shutdown,
 * without ever letting it quit the process. Subclasses override systemRequestedQuit to count or
 * observe quit requests, which arrive through the message loop, so the tests pump messages until
 * they show up. The settings tests prepare the file on disk before initialise and read it again
 * only after shutdown, when the app has saved.
 */
#include "host/CustomStandaloneFilterApp.h"

#include "engine/KwPluginAudioProcessor.h"
#include "host/DisplayTest.h"
#include "host/StandaloneSettingsFile.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using juce::CustomStandaloneFilterApp;
using Keys = juce::StandaloneSettingsFile;

// The tests delete, overwrite and reread this file, so the options must be the same ones the app
// uses to find its settings.
juce::File settingsFile()
{
    return Keys::makeOptions ("VESKA").getDefaultFile();
}

// Without a main window the app itself keeps the holder. One of the two must exist, so call this
// only after initialise.
juce::StandalonePluginHolder& holderOf (CustomStandaloneFilterApp& app)
{
    return app.getMainWindow() != nullptr ? *app.getMainWindow()->getPluginHolder() : *app.getWindowlessHolder();
}

float outputGainDb (CustomStandaloneFilterApp& app)
{
    // The cast to a reference throws if the holder runs another processor, so a wrong type fails
    // the test here.
    auto& processor = dynamic_cast<KwPluginAudioProcessor&> (*holderOf (app).processor);
    return processor.apvts.getRawParameterValue ("outputGaindB")->load();
}

TEST (CustomStandaloneFilterApp, NamesItself)
{
    CustomStandaloneFilterApp app;
    EXPECT_EQ (app.getApplicationName(), "VESKA");
    EXPECT_EQ (app.getApplicationVersion(), "1.5.2");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
}

// Counts the quit requests instead of quitting.
struct CountingApp : CustomStandaloneFilterApp
{
    void systemRequestedQuit() override { ++quitRequests; }
    int quitRequests = 0;
};

TEST (CustomStandaloneFilterApp, QuitSignalsBecomeQuitRequests)
{
    testutil::ignoreXErrors();
    CountingApp app;
    app.initialise ({});
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signal);
        // Counted relative to the previous signals, because one app receives all three in turn.
        const int before = app.quitRequests;
        // raise returns after the handler has run on this thread; with the default action in place
        // the signal would end the test process.
        ASSERT_EQ (std::raise (signal), 0);
        EXPECT_TRUE (testutil::pumpUntil ([&] { return app.quitRequests == before + 1; }));
        EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
            << "the framework's own handler would quit at once";
    }
    app.shutdown();
}

// Adds nothing to DisplayTest; it gives the test below a suite name of its own.
class AppWithWindow : public testutil::DisplayTest
{
};

// Runs the first quit request as written and records the retry instead of running it: the framework's quit would
// stop every later message delivery in this test process.
struct RetryWatchingApp : CustomStandaloneFilterApp
{
    void systemRequestedQuit() override
    {
        if (++requests == 1)
            CustomStandaloneFilterApp::systemRequestedQuit();
        else
            modalsAtRetry = juce::ModalComponentManager::getInstance()->getNumModalComponents();
    }
    int requests = 0;
    // -1 means that no retry has come yet, which cannot be mistaken for a retry that found 0 open
    // boxes.
    int modalsAtRetry = -1;
};

TEST_F (AppWithWindow, QuitWithAnOpenBoxCompletesAfterTheRetry)
{
    settingsFile().deleteFile();
    {
        RetryWatchingApp app;
        app.initialise ({});
        ASSERT_NE (app.getMainWindow(), nullptr);

        // A failed load leaves its error box open.
        EXPECT_FALSE (holderOf (app).loadStateFromFile (juce::File ("/nonexistent/state")));
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

        // The first request closes the box and must not quit yet; the second comes later from the
        // message loop, so it has to be pumped for.
        app.systemRequestedQuit();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "not while a box was open";
        ASSERT_TRUE (testutil::pumpUntil ([&] { return app.requests == 2; }));
        EXPECT_EQ (app.modalsAtRetry, 0) << "the retry finds nothing open, so it quits";
        app.shutdown();
    }

    // Opened after the app is gone, so the keys come from the file on disk and not from the app's
    // memory.
    juce::PropertiesFile saved (settingsFile(), Keys::makeOptions ("VESKA"));
    for (const auto* key : { Keys::filterState, Keys::audioSetup, Keys::shouldMuteInput, Keys::windowX, Keys::windowY })
        EXPECT_TRUE (saved.containsKey (key)) << key;
}

TEST (CustomStandaloneFilterApp, DamagedSettingsStartFromTheDefaultsAndAreKept)
{
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    const auto value = [] (const char* key, const juce::String& text) {
        return juce::String ("<VALUE name=\"") + key + "\" val=\"" + text + "\"/>";
    };
    // From a file that is no XML at all to single bad values in a sound one. The number before the
    // dot in a JUCE memory block text is its size in bytes: -1 is impossible, 2000000000 is huge,
    // and 4000 does not fit the data, as four characters of 6 bits hold 3 bytes.
    const juce::String cases[] = {
        "\x89PNG garbage",
        header + value (Keys::filterState, "-1.x") + "</PROPERTIES>",
        header + value (Keys::filterState, "2000000000.AAAA") + "</PROPERTIES>",
        header + value (Keys::filterState, "4000.AAAA") + "</PROPERTIES>",
        header + value (Keys::shouldMuteInput, "maybe") + value (Keys::windowX, "left") + value (Keys::windowY, "1e9")
            + value (Keys::audioSetup, "&lt;?x?&gt;") + value (Keys::lastStateFile, "relative") + "</PROPERTIES>",
    };
    testutil::ignoreXErrors();
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.toStdString());
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
        // Read back instead of using text, so that both sides of the later comparison have gone
        // through the same decoding.
        const auto original = settingsFile().loadFileAsString();
        // A copy left by the previous case could otherwise be taken for this one's.
        Keys::badCopyOf (settingsFile()).deleteFile();
        {
            CustomStandaloneFilterApp app;
            app.initialise ({});
            // The defaults that damaged settings must fall back to: input muted and the output
            // gain at 0 dB.
            EXPECT_TRUE (holderOf (app).muteInput.load());
            EXPECT_FLOAT_EQ (outputGainDb (app), 0.0f);
            app.shutdown();
        }
        EXPECT_EQ (Keys::badCopyOf (settingsFile()).loadFileAsString(), original);
        juce::PropertiesFile saved (settingsFile(), Keys::makeOptions ("VESKA"));
        EXPECT_TRUE (saved.containsKey (Keys::audioSetup)) << "the next save writes a sound file";
        EXPECT_TRUE (Keys::isValidValue (Keys::shouldMuteInput, saved.getValue (Keys::shouldMuteInput)));
    }
}
} // namespace
