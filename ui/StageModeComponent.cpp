#include "ui/StageModeComponent.h"

#include "state/StageMode.h"
#include "ui/LabelHelpers.h"
#include "ui/PresetLists.h"
#include "ui/UiConstants.h"

namespace
{
// Slots count from 0 in the code and from 1 in the scene data: slot 0 gives "slot_1_name".
juce::Identifier slotNameKey (int slot) { return "slot_" + juce::String (slot + 1) + "_name"; }

void makeEditableInPlace (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::outlineWhenEditingColourId, UiPalette::transparent);
    // A single click edits; losing the focus keeps what was typed.
    label.setEditable (true, false, false);
    label.onEditorShow = [&label] { centreLabelEditor (label); };
}
} // namespace

StageModeComponent::StageModeComponent (KwPluginAudioProcessor& p)
    : processor (p)
    , settingsOverlay (p)
    , presets (p.presetsFolder)
{
    slotColours.fill (UiPalette::blue);
    slotNameColours.fill (UiPalette::dark);

    sceneNameLabel.setColour (juce::Label::textColourId, UiPalette::light);
    makeEditableInPlace (sceneNameLabel);
    sceneNameLabel.onTextChange = [this] { onSceneNameEdited(); };
    addAndMakeVisible (sceneNameLabel);

    setUpCloseButton (closeButton, lookAndFeel);
    setUpButton (settingsButton, IconGlyph::audio_settings, "Settings", ComponentStyleId::icon,
                 [this] { showSettings(); });
    setUpButton (previousButton, IconGlyph::prev, "Previous", ComponentStyleId::smallIcon,
                 [this] { processor.previousScene(); });
    setUpButton (nextButton, IconGlyph::next, "Next", ComponentStyleId::smallIcon, [this] { processor.nextScene(); });

    for (int k = 0; k < slotCount; ++k)
    {
        auto& label = slotNameLabels[(size_t) k];
        makeEditableInPlace (label);
        label.setText ("SLOT " + juce::String (k + 1), juce::dontSendNotification);
        label.onTextChange = [this, k] { onSlotNameEdited (k); };
        addAndMakeVisible (label);
    }
    for (auto& button : slotButtons)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setWantsKeyboardFocus (false);
        button.setColour (juce::ToggleButton::tickColourId, UiPalette::light);
        button.setColour (juce::ToggleButton::tickDisabledColourId, UiPalette::grey);
        button.addListener (this);
        button.setButtonText (IconGlyph::power);
        button.setComponentID (ComponentStyleId::smallIcon);
        addAndMakeVisible (button);
    }
    for (auto& box : slotPresetBoxes)
    {
        box.setLookAndFeel (&lookAndFeel);
        box.setJustificationType (juce::Justification::centred);
        box.setWantsKeyboardFocus (false);
        box.addListener (this);
        box.setComponentID (ComponentStyleId::bigCombo);
        box.setTextWhenNothingSelected ("Select a preset...");
        addAndMakeVisible (box);
    }

    addChildComponent (settingsOverlay);
    setWantsKeyboardFocus (true);
    updateSlotColours();
    processor.addStageModeListener (this);
}

StageModeComponent::~StageModeComponent()
{
    // Unregistered before anything else, so no notification reaches a component that is being
    // taken apart.
    processor.removeStageModeListener (this);
    for (auto* button : { &closeButton, &settingsButton, &previousButton, &nextButton })
        button->setLookAndFeel (nullptr);
    for (auto& button : slotButtons)
        button.setLookAndFeel (nullptr);
    for (auto& box : slotPresetBoxes)
        box.setLookAndFeel (nullptr);
}

void StageModeComponent::setUpButton (juce::TextButton& button, const juce::String& glyph, const juce::String& tooltip,
                                      const char* styleId, std::function<void()> action)
{
    button.setButtonText (glyph);
    button.setTooltip (tooltip);
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::textColourOffId, UiPalette::light);
    button.setColour (juce::TextButton::textColourOnId, UiPalette::light.darker (0.05f));
    button.setWantsKeyboardFocus (false);
    button.setComponentID (styleId);
    button.onClick = std::move (action);
    addAndMakeVisible (button);
}

//======================================================================================================================
void StageModeComponent::refreshAndShow()
{
    presets.scan();
    for (int k = 0; k < slotCount; ++k)
        presets.fillPresetBox (slotPresetBoxes[(size_t) k], factoryMenus[(size_t) k], userMenus[(size_t) k]);
    stageModeChanged();
    setVisible (true);
}

void StageModeComponent::stageModeChanged()
{
    const auto scene = stagemode::sceneObject (processor.stageModeJson, processor.currentScene);
    sceneNameLabel.setText (scene["name"].toString(), juce::dontSendNotification);

    const auto defaultName = processor.getDefaultPresetFile().getFileNameWithoutExtension();
    for (int k = 0; k < slotCount; ++k)
    {
        slotNameLabels[(size_t) k].setText (scene[slotNameKey (k)].toString(), juce::dontSendNotification);

        const auto name = scene[stagemode::slotPresetKey (k)].toString();
        const auto named = [&name] (const juce::File& f) { return f.getFileNameWithoutExtension() == name; };
        const int id = name == defaultName ? presetlists::defaultPresetId : presets.idOf (named);
        slotPresetBoxes[(size_t) k].setSelectedId (id, juce::dontSendNotification);

        slotButtons[(size_t) k].setToggleState (k == processor.currentSlot, juce::dontSendNotification);
    }
    updateSlotColours();
    repaint();
}

void StageModeComponent::buttonClicked (juce::Button* button)
{
    for (int k = 0; k < slotCount; ++k)
        if (button == &slotButtons[(size_t) k])
            processor.loadSceneSlot (button->getToggleState() ? k : -1);
    updateSlotColours();
}

void StageModeComponent::updateSlotColours()
{
    for (size_t k = 0; k < (size_t) slotCount; ++k)
    {
        const auto text = slotButtons[k].getToggleState() ? UiPalette::light
                                                          : UiPalette::light.withAlpha ((juce::uint8) 0xa6);
        slotNameLabels[k].setColour (juce::Label::textColourId, text);
        slotPresetBoxes[k].setColour (juce::ComboBox::textColourId, text);
    }
}

void StageModeComponent::comboBoxChanged (juce::ComboBox* box)
{
    for (int k = 0; k < slotCount; ++k)
    {
        if (box != &slotPresetBoxes[(size_t) k])
            continue;
        const int id = box->getSelectedId();
        if (id <= presetlists::noPresetId)
            return;
        const auto file = presets.fileForId (id, processor.getDefaultPresetFile());
        processor.setSlotPreset (file.getFileNameWithoutExtension(), k);
        return;
    }
}

void StageModeComponent::storeName (juce::Label& label, const juce::Identifier& member)
{
    label.setText (label.getText().toUpperCase(), juce::dontSendNotification);
    processor.setSceneProperty (member, label.getText());
}

void StageModeComponent::onSceneNameEdited()
{
    storeName (sceneNameLabel, "name");
}

void StageModeComponent::onSlotNameEdited (int slot)
{
    storeName (slotNameLabels[(size_t) slot], slotNameKey (slot));
}

void StageModeComponent::showSettings()
{
    // The addresses are read at each opening, so a network change shows up the next time. The
    // false argument leaves out IPv6 addresses.
    settingsOverlay.addressLabel.setText ("OSC Address: " + privateOscAddress (juce::IPAddress::getAllAddresses (false))
                                              + "::" + "9093",
                                          juce::dontSendNotification);
    settingsOverlay.table.repaint();
    settingsOverlay.setVisible (true);
}

//======================================================================================================================
void StageModeComponent::paint (juce::Graphics& g)
{
    g.setColour (UiPalette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), margin);
    for (size_t k = 0; k < (size_t) slotCount; ++k)
    {
        const bool lit = slotButtons[k].getToggleState();
        g.setColour (lit ? slotColours[k] : slotColours[k].withAlpha ((juce::uint8) 0x59));
        g.fillRoundedRectangle (slotAreas[k], slotCornerSize);
        g.setColour (slotNameColours[k]);
        g.fillRoundedRectangle (slotNameAreas[k], slotCornerSize);
    }
}

void StageModeComponent::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    settingsOverlay.setBounds (getLocalBounds());
    margin = W * 0.01181f;

    const int s = (int) (W * 0.03f), e = (int) ((float) s * 0.5f);
    closeButton.setBounds (e, e, s, s);
    settingsButton.setBounds (getWidth() - e - s, e, s, s);

    const int f = (int) (H * 0.3f);
    sceneNameLabel.setBounds (0, 0, getWidth(), f);
    const juce::Font sceneFont ((float) f * 0.55f);
    setFontIfChanged (sceneNameLabel, sceneFont);

    const int m = (int) (W * 0.18f);
    previousButton.setBounds (m, 0, f, f);
    nextButton.setBounds (getWidth() - m - f, 0, f, f);

    const float cw = W * 0.3f;
    const float gx = (W - 3.0f * cw) * 0.25f;
    const float sh = H * 0.27f;
    const float t = (float) previousButton.getBottom() - 0.2f * (float) previousButton.getHeight();
    const float gy = (H - t - 2.0f * sh) * 0.33f;
    const float y1 = t + gy, y2 = y1 + sh + gy;
    const float xs[3] = { 0.97f * gx, 2.0f * gx + cw, 2.0f * cw + 3.03f * gx };
    const float nh = sh * 0.55f;
    const juce::Font nameFont (nh * 0.45f);
    for (size_t k = 0; k < (size_t) slotCount; ++k)
    {
        const float x = xs[k % 3], y = k < 3 ? y1 : y2;
        slotAreas[k] = { x, y, cw, sh };
        slotNameAreas[k] = { x, y, cw, nh };
        slotNameLabels[k].setBounds (slotNameAreas[k].toNearestInt());
        setFontIfChanged (slotNameLabels[k], nameFont);
        slotButtons[k].setBounds ((int) x, (int) y, (int) nh, (int) nh);
        slotPresetBoxes[k].setBounds ((int) x, (int) (y + nh), (int) cw, (int) (sh - nh));
    }
    slotCornerSize = nh * 0.4f;
}
