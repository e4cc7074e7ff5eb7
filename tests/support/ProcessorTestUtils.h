#pragma once

// Processors for the tests of single units in the chain.

#include "engine/KwPluginAudioProcessor.h"

namespace testutil
{
// Moves every parameter to the parameter table's own default: every unit off, so a test hears the one unit it
// switches on. A new processor does not start here: it loads the default preset, which has the amplifier and the
// cabinet on.
inline void setParameterDefaults (KwPluginAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}
} // namespace testutil
