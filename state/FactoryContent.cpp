#include "engine/KwPluginAudioProcessor.h"

void KwPluginAudioProcessor::installFactoryContent()
{
}
