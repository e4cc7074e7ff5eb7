#include "ui/ModulationCardComponent.h"

ModulationCardComponent::ModulationCardComponent (KwPluginAudioProcessor& p, const juce::String& title,
                                                  juce::Colour colour, const juce::String& name)
    : CardComponent (p)
{
    // The whole name is lowered, not just its first letter: "Chorus" gives "chorusRate", while the
    // two switches keep the spelling as passed.
    const auto lower = name.toLowerCase();
    setTitle (title);
    cardColour = colour;
    addKnob ("LEVEL", IconGlyph::volume_alt, lower + "Level", 0.0f, 1.0f, 0.01f, percentText, {});
    addKnob ("RATE", IconGlyph::rate, lower + "Rate", 0.0f, 1.0f, 0.01f, percentText, {});
    addKnob ("DEPTH", IconGlyph::depth, lower + "Depth", 0.0f, 1.0f, 0.01f, percentText, {});
    addModeSlider ("is" + name + "MonoStereo", 0.0f, 2.0f, 1.0f, [this] { updateModeButton(); });
    modeButton.setWantsKeyboardFocus (false);
    modeButton.setComponentID (ComponentStyleId::smallIcon);
    modeButton.onClick = [this] { cycleModPlacement(); };
    addAndMakeVisible (modeButton);
    setPowerParameter ("is" + name + "On");
}

void ModulationCardComponent::updateModeButton()
{
    // The clamp keeps the index within the three tooltips and glyphs.
    const auto i = (size_t) juce::jlimit (0, 2, (int) modeSlider().getValue());
    modeButton.setTooltip (modeTooltips[i]);
    modeButton.setButtonText (modeGlyphs[i]);
}

void ModulationCardComponent::cycleModPlacement()
{
    // Wraps after the last placement: 0, 1, 2, then (2 + 1) % 3 = 0.
    modeSlider().setValue (((int) modeSlider().getValue() + 1) % 3, juce::sendNotificationAsync);
}

void ModulationCardComponent::updateColours()
{
    CardComponent::updateColours();
    const auto c = powerToggle.getToggleState() ? cardColour : cardColour.withAlpha ((juce::uint8) 0x80);
    modeButton.setColour (juce::TextButton::textColourOnId, c);
    modeButton.setColour (juce::TextButton::textColourOffId, c);
}

void ModulationCardComponent::resized()
{
    CardComponent::resized();
    // Takes its size from the power toggle, so the base class lays out first.
    modeButton.setBounds (0, 0, powerToggle.getWidth(), powerToggle.getHeight());
}
