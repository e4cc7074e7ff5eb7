#pragma once

#include "ui/ModulationCardComponent.h"

// The phaser card of the Mod page.
class PhaserComponent : public ModulationCardComponent
{
public:
    explicit PhaserComponent (KwPluginAudioProcessor& p)
        : ModulationCardComponent (p, "PHASER", UiPalette::rust, "Phaser")
    {
    }
};
