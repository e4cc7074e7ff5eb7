/*
 * Sets up the overdrive card through CardComponent's helpers: title, colour, power parameter and
 * three percent knobs from 0 to 1 in steps of 0.01.
 */
#include "ui/OverdriveComponent.h"

OverdriveComponent::OverdriveComponent (KwPluginAudioProcessor& p) : CardComponent (p)
{
    setTitle ("OVERDRIVE");
    cardColour = UiPalette::orange;
    setPowerParameter ("isOverdriveOn");
    addKnob ("DRIVE", IconGlyph::gain, "odDrive", 0.0f, 1.0f, 0.01f, percentText, {});
    addKnob ("TONE", IconGlyph::treble, "odTone", 0.0f, 1.0f, 0.01f, percentText, {});
    addKnob ("LEVEL", IconGlyph::volume, "odLevel", 0.0f, 1.0f, 0.01f, percentText, {});
}
