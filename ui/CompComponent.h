#pragma once

#include "ui/CardComponent.h"

// The compressor card of the Home page. It has nothing of its own: the editor gives it its title, colour, power
// switch and knob.
class CompComponent : public CardComponent
{
public:
    using CardComponent::CardComponent;
};
