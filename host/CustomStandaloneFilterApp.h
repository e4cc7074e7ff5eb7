#pragma once

#include "host/QuitSignals.h"
#include "host/StandaloneFilterWindow.h"
#include "host/StandalonePluginHolder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace juce
{
// The application object: owns the settings file, creates the main window around a plug-in holder (or, without a
// display, only the holder, which then plays without a window), and saves the state when asked to quit.
class CustomStandaloneFilterApp : public JUCEApplication
{
public:
    CustomStandaloneFilterApp();
    ~CustomStandaloneFilterApp() override;

    const String getApplicationName() override { return applicationName; }
    const String getApplicationVersion() override { return VESKA_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String&) override {}
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    virtual StandaloneFilterWindow* createWindow();
    virtual StandalonePluginHolder* createPluginHolder();

    StandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    StandalonePluginHolder* getWindowlessHolder() const noexcept { return pluginHolder.get(); }
    ApplicationProperties& getAppProperties() noexcept { return appProperties; }

protected:
    ApplicationProperties appProperties;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    String applicationName;

private:
    // Turns SIGINT, SIGTERM and SIGHUP into a quit request, so a killed program saves like a closed one.
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace juce
