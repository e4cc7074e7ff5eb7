#pragma once

#include "ui/CardComponent.h"

#include <array>

// The chorus and phaser cards share one shape: level, rate and depth knobs and a button in the top-left corner
// that cycles the effect's placement (ModPlacement) and shows it by glyph and tooltip.
class ModulationCardComponent : public CardComponent
{
public:
    // `name` is the effect's name as the parameter IDs spell it ("Chorus" gives "isChorusOn", "chorusLevel" ...).
    ModulationCardComponent (KwPluginAudioProcessor& processor, const juce::String& title, juce::Colour colour,
                             const juce::String& name);

    void resized() override;

    juce::TextButton modeButton;
    const std::array<juce::String, 3> modeTooltips { "Mono-Pre", "Mono-Post", "Stereo-Post" };
    const std::array<juce::String, 3> modeGlyphs { IconGlyph::mod_pre, IconGlyph::mod_post, IconGlyph::delay_stereo };

private:
    void updateColours() override;
    juce::Slider& modeSlider() { return *modeSliders.getFirst(); }
    void updateModeButton();
    void cycleModPlacement();
};
