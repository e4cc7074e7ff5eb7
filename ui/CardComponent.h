#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/KwLookAndFeel.h"
#include "ui/UiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One effect card of the row under the amplifier: a title row with a power switch, a row of rotary knobs with
// captions and optional extra controls, each bound to its parameter through an attachment, so host, preset and
// stage-command changes move the controls and the controls move the parameters. A card paints no background: its
// power switch recolours its children (grey while switched off) over the plate the editor paints beneath it.
class CardComponent : public juce::Component
{
public:
    using TextFromValue = std::function<juce::String (double)>;
    using Callback = std::function<void()>;

    explicit CardComponent (KwPluginAudioProcessor& processor);
    ~CardComponent() override;

    void setTitle (const juce::String& text);
    // The card colour is read here, so it must be set first.
    void setPowerParameter (const juce::String& parameterId);
    void addSpilloverToggle (const juce::String& parameterId);
    void addKnob (const juce::String& caption, const juce::String& glyph, const juce::String& parameterId, float min,
                  float max, float interval, TextFromValue textFromValue, Callback onValueChange);
    // A parameter holder without a knob look: a child that is never given bounds. `onValueChange` runs once now.
    void addModeSlider (const juce::String& parameterId, float min, float max, float interval, Callback onValueChange);
    void addToggle (const juce::String& parameterId, const juce::String& styleId, const juce::String& tooltip,
                    const juce::String& offText, const juce::String& onText, juce::Colour tickDisabledColour,
                    juce::Colour tickColour, Callback onClick);

    void resized() override;

    KwPluginAudioProcessor& processor;
    KwLookAndFeel cardLookAndFeel;
    juce::Colour cardColour;
    juce::Label titleLabel;
    juce::OwnedArray<juce::Slider> knobs;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<juce::Label> captions;
    juce::OwnedArray<juce::Slider> modeSliders;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> modeSliderAttachments;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;
    juce::ToggleButton powerToggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    juce::ToggleButton spilloverToggle { IconGlyph::spillover };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spilloverAttachment;

protected:
    // Colours the children after the power switch: runs when the switch changes and as controls are added, so a
    // card's own controls, coloured by an override, may not all be there yet.
    virtual void updateColours();
    // The card colour while the card is on, dark while it is off.
    juce::Colour powerColour() const;

    // Lays the captions and knobs out over the first `width` pixels: n equal columns, the caption row at the
    // bottom, each knob centred over its caption.
    void layOutKnobRow (float width);

private:
    static void onToggleClicked (juce::ToggleButton& button, const juce::String& offText, const juce::String& onText,
                                 const Callback& callback);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardComponent)
};
