#pragma once

#include "ui/CardComponent.h"

// The reverb card of the Echo page. It has nothing of its own: the editor gives it its title, colour, power
// switch, knob and spill-over switch.
class ReverbComponent : public CardComponent
{
public:
    using CardComponent::CardComponent;
};
