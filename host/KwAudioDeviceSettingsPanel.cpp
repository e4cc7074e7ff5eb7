#include "host/KwAudioDeviceSettingsPanel.h"

#include "engine/dsp/KwHeadphoneCorrection.h"
#include "host/KwAudioDeviceSelectorComponent.h"
#include "ui/LabelHelpers.h"
#include "ui/UiConstants.h"

#include <cmath>

namespace
{
const juce::String noDeviceText { "<< NONE >>" };
// The id of the "none" entry of a device list; a listed device's id is its index plus one.
constexpr int noDeviceId = -1;
// 1 - 2 x 0.45 in single precision: the column gap's share of the width.
constexpr float gapFactor = 1.0f - 2.0f * 0.45f;
// 178 of 255, about 70 % opaque; the selector paints its MIDI area with the same value.
constexpr juce::uint8 areaAlpha = 0xb2;

// The light colour darkened by 0.05, as the overlays' text buttons show it while held down.
juce::Colour buttonDownColour() { return DevicePanelColours::light.darker (0.05f); }
} // namespace

// Two columns of 45 % leave a tenth of the width for three equal gaps: left, middle and right. A
// 600 x 400 component gives colW 270, gap 20, vgap 13.2, rowH 28, half 135 and a label font of
// 19.6. Members are initialised in declaration order, so colW must stay declared before half and
// rowH before labelFont; the selector's structured binding depends on that order too.
DevicePanelGrid::DevicePanelGrid (const juce::Component& component)
    : w ((float) component.getWidth())
    , h ((float) component.getHeight())
    , colW (w * 0.45f)
    , gap (w * gapFactor / 3.0f)
    , vgap (h * 0.033f)
    , rowH (h * 0.07f)
    , half (colW * 0.5f)
    , labelFont (rowH * 0.7f)
{
}

// Rounds to the nearest pixel and keeps the list 5 pixels inside the painted area, clear of its
// rounded corners. An area at (310, 241.2) of 270 x 104.4 becomes (315, 246) of 260 x 94.
juce::Rectangle<int> DevicePanelGrid::listBounds (juce::Rectangle<float> area)
{
    const juce::Rectangle<int> rounded ((int) std::nearbyint (area.getX()), (int) std::nearbyint (area.getY()),
                                        (int) std::nearbyint (area.getWidth()),
                                        (int) std::nearbyint (area.getHeight()));
    return rounded.reduced (5);
}

//======================================================================================================================
DeviceTickListBox::DeviceTickListBox (const juce::String& noItemsText, float emptyTextRowFactor)
    : juce::ListBox ({}, nullptr)
    , noItemsMessage (noItemsText)
    , emptyTextFactor (emptyTextRowFactor)
{
    setOutlineThickness (0);
    setColour (juce::ListBox::backgroundColourId, UiPalette::transparent);
}

void DeviceTickListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);
    // The message is drawn over the empty list. Its font height is the row height times
    // emptyTextFactor, which is 1.0 for the MIDI list and 0.5 for the channel lists.
    if (getNumRows() == 0)
    {
        g.setColour (DevicePanelColours::light);
        g.setFont ((float) getRowHeight() * emptyTextFactor);
        g.drawText (noItemsMessage, getLocalBounds(), juce::Justification::centred, true);
    }
}

void DeviceTickListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    // The tick column is as wide as a row is high. With rows of 24 pixels a click at x = 23 flips
    // the row, while one at x = 24 only selects it.
    if (e.x < getRowHeight() && clickMayFlip (row))
        flipEnablement (row);
}

// Has no test on x, so a double click on the name flips the row as well.
void DeviceTickListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (clickMayFlip (row))
        flipEnablement (row);
}

// Skips clickMayFlip(). For a channel row the minimum and maximum in flipBit() still apply.
void DeviceTickListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void DeviceTickListBox::paintTickRow (juce::Graphics& g, const juce::String& text, bool enabled, int width, int height)
{
    // The box's right edge lies one row height from the left. For a row of 24 pixels the box is 18
    // wide, from x 6 to 24 and 3 below the top, and the text starts at x 29.
    const auto tickX = (float) getRowHeight();
    const auto t = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, tickX - t, ((float) height - t) * 0.5f, t, t, enabled, true, true, false);

    juce::AttributedString row;
    row.append (text, juce::Font ((float) height * 0.6f),
                findColour (juce::ListBox::textColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    row.setJustification (juce::Justification::centredLeft);
    // Without word wrap a long device name stays on its one line instead of running into the next
    // row.
    row.setWordWrap (juce::AttributedString::none);

    const juce::Rectangle<float> area (tickX + 5.0f, 0.0f, (float) width - tickX - 5.0f, (float) height);
    juce::TextLayout layout;
    layout.createLayout (row, area.getWidth(), area.getHeight());
    layout.draw (g, area);
}

//======================================================================================================================
KwAudioDeviceSettingsPanel::KwAudioDeviceSettingsPanel (juce::AudioIODeviceType& typeToUse,
                                                        const DeviceSetupDetails& setupToUse,
                                                        KwAudioDeviceSelectorComponent& parentSelector)
    : type (typeToUse)
    , setup (setupToUse)
    , parent (parentSelector)
{
    for (auto* label : labels)
    {
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, DevicePanelColours::light);
        addAndMakeVisible (*label);
    }

    // JUCE requires a scan before a device type is asked for names or indices, and
    // updateAllControls() asks for both.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
    updateAllControls();

    // Made after updateAllControls(), whose calls to resized() therefore meet a null headphone
    // combo and skip it. The resized() below is the one that first places it.
    headphoneComboBox = makeComboBox();
    buildHeadphoneComboBox();
    resized();
}

KwAudioDeviceSettingsPanel::~KwAudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
    // Deleting a modal box cancels its modal state; the modal manager then leaves it alone.
    delete messageBox.getComponent();
}

void KwAudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// A device may run at another rate, such as 88200. That rate is not listed, but
// updateSampleRateComboBox() still shows it as text.
bool KwAudioDeviceSettingsPanel::isOfferedSampleRate (int rate) noexcept
{
    return rate == 44100 || rate == 48000 || rate == 96000;
}

bool KwAudioDeviceSettingsPanel::isOfferedBufferSize (int samples) noexcept
{
    return samples >= 17 && samples <= 1024 && juce::isPowerOfTwo (samples);
}

//======================================================================================================================
void KwAudioDeviceSettingsPanel::buildHeadphoneComboBox()
{
    auto* correction = parent.headphoneCorrection;
    if (correction == nullptr)
        return;

    const auto& profiles = correction->getProfiles();
    juce::StringArray brands;
    for (const auto& profile : profiles)
        brands.addIfNotAlreadyThere (profile.brand);

    // The table keeps each brand's entries together, so one walk collects every brand's models in order.
    size_t entry = 0;
    int nextId = 2;
    for (int b = 0; b < brands.size(); ++b)
    {
        juce::StringArray models;
        while (entry < profiles.size() && profiles[entry].brand == brands[b])
            models.addIfNotAlreadyThere (profiles[entry++].model);

        if (b == 0)
        {
            headphoneComboBox->addItem (brands[b], 1);
            continue;
        }
        juce::PopupMenu brandMenu;
        for (const auto& model : models)
            brandMenu.addItem (nextId++, model);
        headphoneComboBox->getRootMenu()->addSubMenu (brands[b], brandMenu);
    }

    const auto current = correction->getCurrentModelName();
    for (int i = 0; i < headphoneComboBox->getNumItems(); ++i)
    {
        if (headphoneComboBox->getItemText (i) == current)
        {
            headphoneComboBox->setSelectedId (headphoneComboBox->getItemId (i), juce::dontSendNotification);
            break;
        }
    }

    headphoneComboBox->onChange = [this] {
        if (auto* hc = parent.headphoneCorrection)
            hc->selectModelByName (headphoneComboBox->getItemText (headphoneComboBox->getSelectedId() - 1));
    };
}

void KwAudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs)
{
    combo.clear (juce::dontSendNotification);
    const auto names = type.getDeviceNames (isInputs);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            combo.addItem (names[i], i + 1);
    combo.addItem (noDeviceText, noDeviceId);
    combo.setSelectedId (noDeviceId, juce::dontSendNotification);
}

void KwAudioDeviceSettingsPanel::showCurrentDevice (juce::ComboBox* combo, bool isInput)
{
    if (combo == nullptr)
        return;
    const auto index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), isInput);
    combo->setSelectedId (index < 0 ? noDeviceId : index + 1, juce::dontSendNotification);
}

void KwAudioDeviceSettingsPanel::updateDeviceComboBox (bool isInput)
{
    auto& combo = isInput ? inputDeviceComboBox : outputDeviceComboBox;
    const auto wanted = isInput ? (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
                                : (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs());
    if (wanted)
    {
        if (combo == nullptr)
        {
            combo = makeComboBox();
            const auto changed = isInput ? Changed::inputDevice : Changed::outputDevice;
            combo->onChange = [this, changed] { updateConfig (changed); };
        }
        addNamesToDeviceBox (*combo, isInput);
    }
    showCurrentDevice (combo.get(), isInput);
}

// The combo is already a visible child but has no bounds yet; a later resized() must place it.
std::unique_ptr<juce::ComboBox> KwAudioDeviceSettingsPanel::makeComboBox()
{
    auto combo = std::make_unique<juce::ComboBox>();
    combo->setJustificationType (juce::Justification::centred);
    combo->setWantsKeyboardFocus (false);
    addAndMakeVisible (*combo);
    return combo;
}

// An existing combo is emptied and reused. The caller fills it, shows the device's current value
// and installs the new handler last.
void KwAudioDeviceSettingsPanel::resetValueComboBox (std::unique_ptr<juce::ComboBox>& combo)
{
    if (combo == nullptr)
    {
        combo = makeComboBox();
        return;
    }
    combo->clear();
    combo->onChange = nullptr;
}

std::unique_ptr<juce::TextButton> KwAudioDeviceSettingsPanel::makeDeviceButton (const juce::String& text,
                                                                                const juce::String& tooltip)
{
    auto button = std::make_unique<juce::TextButton> (text, tooltip);
    button->setColour (juce::TextButton::textColourOnId, buttonDownColour());
    button->setColour (juce::TextButton::textColourOffId, DevicePanelColours::light);
    button->setWantsKeyboardFocus (false);
    button->setComponentID (ComponentStyleId::smallText);
    addAndMakeVisible (*button);
    return button;
}

void KwAudioDeviceSettingsPanel::updateControlPanelButton()
{
    // Rebuilt on each call, as the current device may have changed or be gone. The final resized()
    // gives a new button its bounds.
    controlPanelButton.reset();
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        controlPanelButton = makeDeviceButton ("CONTROL PANEL", "Opens the device's own control panel");
        controlPanelButton->onClick = [this] { showDeviceControlPanel(); };
    }
    resized();
}

void KwAudioDeviceSettingsPanel::updateResetButton()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device == nullptr || ! device->hasControlPanel())
    {
        resetDeviceButton.reset();
        return;
    }
    // An existing button can stay when the device changes, because its handler asks the manager to
    // act on whichever device is current at the click.
    if (resetDeviceButton != nullptr)
        return;

    resetDeviceButton = makeDeviceButton ("RESET DEVICE", "Resets the audio interface - sometimes needed after "
                                                          "changing a device's properties in its custom control panel");
    resetDeviceButton->onClick = [this] {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
    };
    resized();
}

void KwAudioDeviceSettingsPanel::showDeviceControlPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    // The inner scope destroys the placeholder and so ends its modal state before the device is
    // reopened.
    bool changed = false;
    {
        // An opaque placeholder keeps the rest of the program from taking clicks while the driver's own panel is up.
        juce::Component placeholder;
        placeholder.setOpaque (true);
        placeholder.addToDesktop (0);
        placeholder.enterModalState();
        changed = device->showControlPanel();
    }
    // A true result means the device must be reopened for its new settings to take effect. The
    // window is raised afterwards, since the driver's panel may have left it behind others.
    if (changed)
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}

void KwAudioDeviceSettingsPanel::updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list, bool isInput,
                                                    int deviceChannels)
{
    const auto minimum = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto maximum = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    // A list appears only where there is something to choose. With the selector's minimum of two
    // outputs, a two-output device gets no list and an eight-output one does; with a minimum of
    // one input, two inputs are enough for a list.
    if (maximum > 0 && minimum < deviceChannels)
    {
        if (list == nullptr)
        {
            list = std::make_unique<ChannelSelectorListBox> (
                setup, isInput ? ChannelSelectorListBox::inputChannels : ChannelSelectorListBox::outputChannels,
                isInput ? "(no audio input channels found)" : "(no audio output channels found)");
            addAndMakeVisible (*list);
        }
        list->refresh();
    }
    else
    {
        list.reset();
    }
}

void KwAudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice& device)
{
    resetValueComboBox (sampleRateComboBox);

    for (auto rate : device.getAvailableSampleRates())
    {
        const auto intRate = juce::roundToInt (rate);
        if (isOfferedSampleRate (intRate))
            sampleRateComboBox->addItem (juce::String (intRate) + " Hz", intRate);
    }
    sampleRateComboBox->setText (juce::String (juce::roundToInt (device.getCurrentSampleRate())) + " Hz",
                                 juce::dontSendNotification);
    sampleRateComboBox->onChange = [this] { updateConfig (Changed::sampleRate); };
}

void KwAudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice& device)
{
    resetValueComboBox (bufferSizeComboBox);

    for (auto size : device.getAvailableBufferSizes())
        if (isOfferedBufferSize (size))
            bufferSizeComboBox->addItem (juce::String (size) + " samples", size);
    bufferSizeComboBox->setSelectedId (device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeComboBox->onChange = [this] { updateConfig (Changed::bufferSize); };
}

void KwAudioDeviceSettingsPanel::updateAllControls()
{
    updateDeviceComboBox (false);
    updateDeviceComboBox (true);
    updateControlPanelButton();
    updateResetButton();

    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        updateChannelList (outputChannelList, false, device->getOutputChannelNames().size());
        updateChannelList (inputChannelList, true, device->getInputChannelNames().size());
        updateSampleRateComboBox (*device);
        updateBufferSizeComboBox (*device);
    }
    else
    {
        inputChannelList.reset();
        outputChannelList.reset();
        sampleRateComboBox.reset();
        bufferSizeComboBox.reset();
        if (outputDeviceComboBox != nullptr)
            outputDeviceComboBox->setSelectedId (noDeviceId, juce::dontSendNotification);
        if (inputDeviceComboBox != nullptr)
            inputDeviceComboBox->setSelectedId (noDeviceId, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    resized();
}

juce::String KwAudioDeviceSettingsPanel::applySetup (juce::AudioDeviceManager& manager,
                                                    const juce::AudioDeviceManager::AudioDeviceSetup& chosen)
{
    // A choice that does not open leaves no device at all; the set-up that worked is opened again, so the music
    // goes on and the saved set-up (written only for set-ups that opened) stays the one that works.
    const auto previous = manager.getAudioDeviceSetup();
    const auto previousWorked = manager.getCurrentAudioDevice() != nullptr;
    const auto error = manager.setAudioDeviceSetup (chosen, true);
    // If no device was open before, there is nothing to return to. The result of reopening is not
    // reported: the caller gets the error of the set-up that was chosen.
    if (error.isNotEmpty() && previousWorked)
        manager.setAudioDeviceSetup (previous, true);
    return error;
}

void KwAudioDeviceSettingsPanel::updateConfig (Changed changed)
{
    auto& manager = *setup.manager;
    auto config = manager.getAudioDeviceSetup();
    juce::String error;
    const bool deviceChanged = changed == Changed::outputDevice || changed == Changed::inputDevice;

    if (deviceChanged)
    {
        if (outputDeviceComboBox != nullptr)
            config.outputDeviceName =
                outputDeviceComboBox->getSelectedId() == noDeviceId ? juce::String() : outputDeviceComboBox->getText();
        if (inputDeviceComboBox != nullptr)
            config.inputDeviceName =
                inputDeviceComboBox->getSelectedId() == noDeviceId ? juce::String() : inputDeviceComboBox->getText();
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;
        if (changed == Changed::inputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = applySetup (manager, config);
    }
    else if (changed == Changed::sampleRate)
    {
        if (sampleRateComboBox != nullptr && sampleRateComboBox->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateComboBox->getSelectedId();
            error = applySetup (manager, config);
        }
    }
    else if (changed == Changed::bufferSize)
    {
        if (bufferSizeComboBox != nullptr && bufferSizeComboBox->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeComboBox->getSelectedId();
            error = applySetup (manager, config);
        }
    }

    if (deviceChanged)
    {
        showCurrentDevice (inputDeviceComboBox.get(), true);
        showCurrentDevice (outputDeviceComboBox.get(), false);
        updateControlPanelButton();
        resized();
    }

    if (error.isNotEmpty())
        showError (error);
}

void KwAudioDeviceSettingsPanel::showError (const juce::String& error)
{
    // Keeps to one error box at a time: an earlier one still on screen is replaced.
    delete messageBox.getComponent();
    lastErrorText = error;

    auto* box = new juce::AlertWindow ("Error when trying to open audio device!", error,
                                       juce::MessageBoxIconType::WarningIcon);
    box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    messageBox = box;
    // Returns at once instead of waiting for an answer. The last argument makes the box delete
    // itself when dismissed, so the panel must not hold it through an owning pointer.
    box->enterModalState (true, nullptr, true);
}

//======================================================================================================================
void KwAudioDeviceSettingsPanel::paint (juce::Graphics& g)
{
    // The areas come from resized(), and the corner radius is 3.5 % of the height: 14 pixels at a
    // height of 400.
    const auto corner = (float) getHeight() * 0.035f;
    g.setColour (DevicePanelColours::dark.withAlpha (areaAlpha));
    g.fillRoundedRectangle (inputArea, corner);
    g.fillRoundedRectangle (outputArea, corner);
}

void KwAudioDeviceSettingsPanel::resized()
{
    const DevicePanelGrid grid (*this);
    // Plain names rather than a structured binding: the lambdas below use them, which clang 14 cannot capture.
    const float w = grid.w, h = grid.h, colW = grid.colW, gap = grid.gap, vgap = grid.vgap, rowH = grid.rowH,
                half = grid.half;
    const juce::Font& labelFont = grid.labelFont;

    const auto place = [&] (juce::Label& label, float x, float y) {
        label.setBounds ((int) x, (int) y, (int) colW, (int) rowH);
        setFontIfChanged (label, labelFont);
    };

    place (audioInputLabel, gap, rowH + vgap);
    place (audioOutputLabel, w - gap - colW, (float) audioInputLabel.getY());
    place (audioDeviceLabel, (float) audioOutputLabel.getX(), 0.0f);
    place (sampleRateLabel, gap, h * 0.5f);
    place (bufferSizeLabel, gap, (float) sampleRateLabel.getBottom() + vgap);
    place (headphonesLabel, gap, (float) bufferSizeLabel.getBottom() + vgap);
    place (correctionLabel, gap, (float) (headphonesLabel.getY() + headphonesLabel.getHeight()) * 0.98f);

    const auto top = (float) audioOutputLabel.getBottom() + vgap;
    const auto areaH = ((float) sampleRateLabel.getY() - vgap) - top;
    inputArea = { (float) audioInputLabel.getX(), top, colW, areaH };
    outputArea = { (float) audioOutputLabel.getX(), top, colW, areaH };
    const auto listRowHeight = juce::jmax (24, (int) (areaH / 5.6f));
    repaint();

    const auto comboAt = [&] (juce::ComboBox* combo, float x, float y) {
        if (combo == nullptr)
            return;
        combo->setBounds ((int) x, (int) y, (int) half, (int) rowH);
        combo->setVisible (true);
    };

    comboAt (inputDeviceComboBox.get(), inputArea.getRight() - half, (float) audioInputLabel.getY());
    if (type.hasSeparateInputsAndOutputs())
    {
        audioDeviceLabel.setVisible (false);
        comboAt (outputDeviceComboBox.get(), outputArea.getRight() - half, (float) audioOutputLabel.getY());
    }
    else
    {
        audioDeviceLabel.setVisible (true);
        comboAt (outputDeviceComboBox.get(), outputArea.getRight() - half, 0.0f);
    }

    const auto x2 = inputArea.getRight() - half;
    comboAt (sampleRateComboBox.get(), x2, (float) sampleRateLabel.getY());
    comboAt (bufferSizeComboBox.get(), x2, (float) bufferSizeLabel.getY());
    comboAt (headphoneComboBox.get(), x2,
             ((float) headphonesLabel.getY() - rowH + (float) correctionLabel.getBottom()) * 0.5f);

    if (outputChannelList != nullptr)
    {
        outputChannelList->setRowHeight (listRowHeight);
        outputChannelList->setBounds (DevicePanelGrid::listBounds (outputArea));
    }
    if (inputChannelList != nullptr)
    {
        inputChannelList->setRowHeight (listRowHeight);
        inputChannelList->setBounds (DevicePanelGrid::listBounds (inputArea));
    }

    const auto buttonY = (float) correctionLabel.getBottom() + vgap;
    const auto buttonW = colW * 0.45f;
    const auto inset = colW * gapFactor * 0.25f;
    const auto buttonH = rowH * 0.86f;
    if (controlPanelButton != nullptr)
    {
        controlPanelButton->setBounds ((int) (gap + inset), (int) buttonY, (int) buttonW, (int) buttonH);
        controlPanelButton->setVisible (true);
    }
    if (resetDeviceButton != nullptr)
    {
        resetDeviceButton->setBounds ((int) (gap + colW - inset - buttonW), (int) buttonY, (int) buttonW,
                                      (int) buttonH);
        resetDeviceButton->setVisible (true);
    }
}

//======================================================================================================================
using ChannelList = KwAudioDeviceSettingsPanel::ChannelSelectorListBox;

ChannelList::ChannelSelectorListBox (const DeviceSetupDetails& setupToUse, ChannelKind kind,
                                     const juce::String& noItemsText)
    : DeviceTickListBox (noItemsText, 0.5f)
    , setup (setupToUse)
    , type (kind)
{
    // The names are loaded before the list gets its model, so the first row count is already the
    // right one.
    refresh();
    setModel (this);
}

void ChannelList::refresh()
{
    // Cleared first, so without an open device the list has no rows and shows its message.
    items.clear();
    if (auto* device = setup.manager->getCurrentAudioDevice())
        items = type == inputChannels ? device->getInputChannelNames() : device->getOutputChannelNames();
    updateContent();
    repaint();
}

int ChannelList::getNumRows()
{
    return items.size();
}

bool ChannelList::isChannelEnabled (int row) const
{
    // Row numbers are bit positions in the mask of the manager's set-up, so the list stores no
    // state of its own. A row beyond the highest set bit reads as off.
    const auto config = setup.manager->getAudioDeviceSetup();
    return (type == inputChannels ? config.inputChannels : config.outputChannels)[row];
}

// An output that is on stays on: the engine needs both of its outputs, so only switching another one on moves it.
bool ChannelList::clickMayFlip (int row) const
{
    return ! (type == outputChannels && isChannelEnabled (row));
}

void ChannelList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
    paintTickRow (g, items[row], isChannelEnabled (row), width, height);
}

void ChannelList::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    auto config = setup.manager->getAudioDeviceSetup();
    // The default flag has to be cleared along with the edit; otherwise the manager would use its
    // default channels in place of the mask changed here.
    if (type == inputChannels)
    {
        config.useDefaultInputChannels = false;
        flipBit (config.inputChannels, row, setup.minNumInputChannels, setup.maxNumInputChannels);
    }
    else
    {
        config.useDefaultOutputChannels = false;
        flipBit (config.outputChannels, row, setup.minNumOutputChannels, setup.maxNumOutputChannels);
    }
    const auto error = KwAudioDeviceSettingsPanel::applySetup (*setup.manager, config);
    // The list has no pointer to its panel and finds it through its parents; outside such a panel
    // the error is not shown.
    if (error.isNotEmpty())
        if (auto* panel = findParentComponentOfClass<KwAudioDeviceSettingsPanel>())
            panel->showError (error);
}

// Toggles one channel within the limits. Switching off stops at the minimum; switching on at the
// maximum first drops another channel. A maximum of 0 means no limit.
void ChannelList::flipBit (juce::BigInteger& channels, int index, int minNumber, int maxNumber)
{
    const auto active = channels.countNumberOfSetBits();
    if (channels[index])
    {
        // With a minimum of 1 the last input cannot be switched off: the mask then stays as it
        // was.
        if (active > minNumber)
            channels.setBit (index, false);
        return;
    }
    // A set-up that already holds too many channels (an old saved one) is brought down to the limit as well.
    while (maxNumber > 0 && channels.countNumberOfSetBits() >= maxNumber)
    {
        // Drops the lowest channel if the new one lies above it, otherwise the highest, so the
        // selection moves towards the click. With a maximum of 2, channels {0, 1} and a click on 2
        // give {1, 2}; a click on 0 then gives {0, 1}. From {0, 1, 2, 3} a click on 5 drops 0, 1
        // and 2 and leaves {3, 5}. Each pass clears one set bit, so the loop ends.
        const auto lowest = channels.findNextSetBit (0);
        channels.clearBit (index > lowest ? lowest : channels.getHighestBit());
    }
    channels.setBit (index, true);
}
