#include "ui/DeviceSelectorFactory.h"

#include "engine/KwPluginAudioProcessor.h"
#include "host/KwAudioDeviceSelectorComponent.h"
#include "host/StandalonePluginHolder.h"
#include "ui/KwAudioSettingsLookAndFeel.h"

std::unique_ptr<juce::Component> createDeviceSelector (KwPluginAudioProcessor& processor)
{
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return nullptr;
    // A plug-in build, or a test, has no holder: then there are no devices of ours to show.
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr)
        return nullptr;
    return std::make_unique<KwAudioDeviceSelectorComponent> (holder->deviceManager, &processor.getHeadphoneCorrection(),
                                                             std::make_unique<KwAudioSettingsLookAndFeel>());
}
