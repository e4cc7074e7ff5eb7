#include "host/KwAudioDeviceSelectorComponent.h"

#include "ui/LabelHelpers.h"
#include "ui/UiConstants.h"

KwAudioDeviceSelectorComponent::KwAudioDeviceSelectorComponent (juce::AudioDeviceManager& manager,
                                                                KwHeadphoneCorrection* correction,
                                                                std::unique_ptr<juce::LookAndFeel> panelLookAndFeel)
    : deviceManager (manager)
    , headphoneCorrection (correction)
    , audioSettingsLookAndFeel (panelLookAndFeel != nullptr ? std::move (panelLookAndFeel)
                                                            : std::make_unique<juce::LookAndFeel_V4>())
{
    for (int id : { (int) juce::ToggleButton::tickDisabledColourId, (int) juce::ToggleButton::tickColourId,
                    (int) juce::ScrollBar::thumbColourId, (int) juce::ListBox::textColourId })
        audioSettingsLookAndFeel->setColour (id, DevicePanelColours::light);

    setLookAndFeel (audioSettingsLookAndFeel.get());

    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (types.size() > 1)
    {
        deviceTypeComboBox = std::make_unique<juce::ComboBox>();
        for (int i = 0; i < types.size(); ++i)
            if (const auto name = types.getUnchecked (i)->getTypeName(); name.isNotEmpty())
                deviceTypeComboBox->addItem (name, i + 1);
        deviceTypeComboBox->setJustificationType (juce::Justification::centred);
        deviceTypeComboBox->setWantsKeyboardFocus (false);
        deviceTypeComboBox->onChange = [this] { deviceTypeChanged(); };
    }
    else if (types.size() == 1)
    {
        coreAudioLabel.setText (types.getUnchecked (0)->getTypeName(), juce::dontSendNotification);
    }
    coreAudioLabel.setName (coreAudioLabel.getText());

    audioDriverLabel.setJustificationType (juce::Justification::centredLeft);
    coreAudioLabel.setJustificationType (juce::Justification::centred);
    midiInputLabel.setJustificationType (juce::Justification::centredLeft);
    for (auto* label : { &audioDriverLabel, &coreAudioLabel, &midiInputLabel })
    {
        label->setColour (juce::Label::textColourId, DevicePanelColours::light);
        addAndMakeVisible (*label);
    }

    midiInputList = std::make_unique<KwMidiInputSelectorComponentListBox> (deviceManager, "(No MIDI inputs available)");
    midiInputList->setColour (juce::ListBox::backgroundColourId, UiPalette::transparent);

    deviceManager.addChangeListener (this);
    updateAllControls();

    if (deviceTypeComboBox != nullptr)
        addAndMakeVisible (*deviceTypeComboBox);
    addAndMakeVisible (*midiInputList);
}

KwAudioDeviceSelectorComponent::~KwAudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
    // Children and the panel are destroyed after this; the look-and-feel, declared before them, after all of them.
    setLookAndFeel (nullptr);
}

void KwAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// Gives null when no driver has this name: deviceTypeChanged() then does nothing, and
// updateAllControls() leaves the selector without a settings panel.
juce::AudioIODeviceType* KwAudioDeviceSelectorComponent::findType (const juce::String& typeName) const
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            return type;
    return nullptr;
}

void KwAudioDeviceSelectorComponent::deviceTypeChanged()
{
    // By the chosen name, as the panel is found: positions in the driver list may have moved since the combo was made.
    if (auto* type = findType (deviceTypeComboBox->getText()))
    {
        // The panel refers to the old driver type, so it goes before the switch. Its absence also
        // makes updateAllControls() build a new one even if the type name stays the same.
        settingsPanel.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        // The type may not have changed, and then no change message comes.
        updateAllControls();
    }
}

void KwAudioDeviceSelectorComponent::updateAllControls()
{
    const auto currentType = deviceManager.getCurrentAudioDeviceType();
    // Set without notification, since onChange would run deviceTypeChanged(), which calls back
    // into this method.
    if (deviceTypeComboBox != nullptr)
        deviceTypeComboBox->setText (currentType, juce::dontSendNotification);

    // For an unchanged driver the panel is kept; it listens to the device manager itself and
    // follows device changes on its own.
    if (settingsPanel == nullptr || settingsPanelType != currentType)
    {
        // The name is stored even when no such type is found. The panel is then still null, so the
        // next update tries again.
        settingsPanelType = currentType;
        settingsPanel.reset();

        // Found by name: the combo's ids are positions in a list that can change while the selector is open.
        if (auto* type = findType (currentType))
        {
            const DeviceSetupDetails details { &deviceManager,     minInputChannels,         maxInputChannels,
                                               minOutputChannels, maxOutputChannels,        showChannelsAsStereoPairs };
            settingsPanel = std::make_unique<KwAudioDeviceSettingsPanel> (*type, details, *this);
            // Position 0 is the back of the z-order. The panel covers the whole selector, so in
            // front it would hide the driver combo and the MIDI list and take their clicks.
            addAndMakeVisible (*settingsPanel, 0);
        }
    }

    // updateContent() makes the list ask for the new row count; the repaint is for ticks that
    // changed while the count stayed the same.
    midiInputList->refresh();
    midiInputList->updateContent();
    midiInputList->repaint();

    resized();
}

void KwAudioDeviceSelectorComponent::paint (juce::Graphics& g)
{
    g.setColour (DevicePanelColours::dark.withAlpha ((juce::uint8) 0xb2));
    g.fillRoundedRectangle (midiArea, (float) getHeight() * 0.035f);
}

void KwAudioDeviceSelectorComponent::resized()
{
    const DevicePanelGrid grid (*this);
    const auto [w, h, colW, gap, vgap, rowH, halfCol, labelFont] = grid;

    audioDriverLabel.setBounds ((int) gap, 0, (int) colW, (int) rowH);
    coreAudioLabel.setBounds ((int) (gap + colW - halfCol), 0, (int) halfCol, (int) rowH);
    midiInputLabel.setBounds ((int) (w - gap - colW), (int) (h * 0.5f), (int) colW, (int) rowH);
    for (auto* label : { &audioDriverLabel, &coreAudioLabel, &midiInputLabel })
        setFontIfChanged (*label, labelFont);

    if (deviceTypeComboBox != nullptr)
    {
        deviceTypeComboBox->setBounds (coreAudioLabel.getBounds());
        coreAudioLabel.setVisible (false);
    }

    if (settingsPanel != nullptr)
    {
        settingsPanel->resized();
        settingsPanel->setBounds (0, 0, getWidth(), getHeight());
    }

    midiArea = { (float) midiInputLabel.getX(), (float) midiInputLabel.getBottom() + vgap, colW,
                 h * 0.5f - 2.0f * rowH - 3.0f * vgap };
    repaint();

    if (midiInputList != nullptr)
    {
        midiInputList->setRowHeight (juce::jmax (24, (int) (midiArea.getHeight() / 5.6f)));
        midiInputList->setBounds (DevicePanelGrid::listBounds (midiArea));
    }
}

//======================================================================================================================
using MidiList = KwAudioDeviceSelectorComponent::KwMidiInputSelectorComponentListBox;

MidiList::KwMidiInputSelectorComponentListBox (juce::AudioDeviceManager& manager, const juce::String& noItemsText)
    : DeviceTickListBox (noItemsText, 1.0f)
    , deviceManager (manager)
{
    // The items are read before setModel(), which asks for the row count at once.
    refresh();
    setModel (this);
}

void MidiList::refresh()
{
    items = availableInputs();
}

int MidiList::getNumRows()
{
    return items.size();
}

void MidiList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A ListBox may ask for rows past the end of the model, hence the range check.
    if (juce::isPositiveAndBelow (row, items.size()))
        paintTickRow (g, items[row].name, deviceManager.isMidiInputDeviceEnabled (items[row].identifier), width,
                      height);
}

// The list stores no tick state: the manager is asked by identifier here and when painting, so two
// inputs with the same name stay apart.
void MidiList::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    const auto& identifier = items[row].identifier;
    deviceManager.setMidiInputDeviceEnabled (identifier, ! deviceManager.isMidiInputDeviceEnabled (identifier));
}
