#pragma once

#include "ui/CardComponent.h"

// The overdrive card of the Home page: drive, tone and level.
class OverdriveComponent : public CardComponent
{
public:
    explicit OverdriveComponent (KwPluginAudioProcessor& processor);
};
