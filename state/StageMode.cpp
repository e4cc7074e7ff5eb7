#include "engine/KwPluginAudioProcessor.h"

void KwPluginAudioProcessor::loadStageModeSettings()
{
}
