#include "host/CustomStandaloneFilterApp.h"

#include "host/StandaloneSettingsFile.h"
#include "state/PresetFile.h"

namespace juce
{
CustomStandaloneFilterApp::CustomStandaloneFilterApp() : applicationName ("VESKA")
{
    const auto options = StandaloneSettingsFile::makeOptions (applicationName);
    // A save killed half-way leaves the framework's temporary file ("VESKA_temp1a2b3c.settings") beside it.
    const auto file = options.getDefaultFile();
    statefiles::removeStaleTemporaryFiles (file.getParentDirectory(), file.getFileNameWithoutExtension() + "_temp*"
                                                                          + file.getFileExtension(), false);
    StandaloneSettingsFile::setAsideIfUnreadable (file);
    appProperties.setStorageParameters (options);
}

CustomStandaloneFilterApp::~CustomStandaloneFilterApp() = default;

void CustomStandaloneFilterApp::initialise (const String&)
{
    quitSignals = std::make_unique<QuitSignals>();
    if (auto* settings = appProperties.getUserSettings())
        StandaloneSettingsFile::removeDamagedValues (*settings);

    mainWindow.reset (createWindow());
    if (mainWindow != nullptr)
        mainWindow->setVisible (true);
    else
        pluginHolder.reset (createPluginHolder());
}

StandaloneFilterWindow* CustomStandaloneFilterApp::createWindow()
{
    if (Desktop::getInstance().isHeadless())
        return nullptr;

    std::unique_ptr<StandalonePluginHolder> holder (createPluginHolder());
    return new StandaloneFilterWindow (
        getApplicationName(), LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
        std::move (holder));
}

StandalonePluginHolder* CustomStandaloneFilterApp::createPluginHolder()
{
    return new StandalonePluginHolder (appProperties.getUserSettings(), false, {}, nullptr, {}, false);
}

void CustomStandaloneFilterApp::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    // A chooser or error box still open would keep the loop alive: dismissed, then the quit is asked again.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // The lambda looks the application up again instead of capturing this, so a late call
        // finds null once it is gone.
        Timer::callAfterDelay (100, [] {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

void CustomStandaloneFilterApp::shutdown()
{
    // The settings are saved last, so a change made to them while the holder or window is
    // destroyed still reaches the file.
    quitSignals = nullptr;
    pluginHolder = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}
} // namespace juce
