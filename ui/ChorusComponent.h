#pragma once

#include "ui/ModulationCardComponent.h"

// The chorus card of the Mod page.
class ChorusComponent : public ModulationCardComponent
{
public:
    explicit ChorusComponent (KwPluginAudioProcessor& p)
        : ModulationCardComponent (p, "CHORUS", UiPalette::skyBlue, "Chorus")
    {
    }
};
