#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KwAudioDeviceSelectorComponent;

// The two colours of the device panel. host/ sits below ui/, so it cannot read the editor's palette; the values are
// the palette's light and dark, and a ui test keeps them equal.
namespace DevicePanelColours
{
inline const juce::Colour light { 0xffebebeb };
inline const juce::Colour dark { 0xff171717 };
} // namespace DevicePanelColours

// The proportional grid the selector and its panel share: two columns of 0.45 of the width with equal gaps,
// rows of 0.07 of the height, and labels at 0.7 of a row.
struct DevicePanelGrid
{
    explicit DevicePanelGrid (const juce::Component& component);

    // The list bounds inside a rounded background: the area rounded (halves to even), less 5 on every side.
    static juce::Rectangle<int> listBounds (juce::Rectangle<float> area);

    float w, h, colW, gap, vgap, rowH, half;
    juce::Font labelFont;
};

// What the selector hands each settings panel: the manager and the channel limits the engine's buses accept.
struct DeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 1, maxNumInputChannels = 2;
    int minNumOutputChannels = 2, maxNumOutputChannels = 2;
    bool useStereoPairs = false;
};

// What the channel lists and the MIDI input list share: a ring-and-dot tick box left of each row's name, a click on
// the tick (or a double click, or Return) flipping the row, and a text in place of an empty list. The derived list
// refreshes its rows and then makes itself the model.
class DeviceTickListBox : public juce::ListBox, public juce::ListBoxModel
{
public:
    DeviceTickListBox (const juce::String& noItemsText, float emptyTextRowFactor);
    ~DeviceTickListBox() override = default;

    void paint (juce::Graphics& g) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void returnKeyPressed (int row) override;

    virtual void flipEnablement (int row) = 0;

    const juce::String noItemsMessage;

protected:
    // Whether a click or double click may flip the row (Return always may).
    virtual bool clickMayFlip (int) const { return true; }
    // The tick box, ticked when `enabled`, and the row text, dimmed to half when the row is off.
    void paintTickRow (juce::Graphics& g, const juce::String& text, bool enabled, int width, int height);

private:
    const float emptyTextFactor;
};

// The controls of one audio device type: output and input device (or the one device of a type without separate
// directions), active channels, sample rate, buffer size, the device's control panel and reset, and the headphone
// correction model. Only the sample rates 44100, 48000 and 96000 and the power-of-two buffer sizes 32 to 1024 are
// offered, and only those the device supports.
class KwAudioDeviceSettingsPanel : public juce::Component, private juce::ChangeListener
{
public:
    class ChannelSelectorListBox;

    KwAudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const DeviceSetupDetails& setup,
                                KwAudioDeviceSelectorComponent& parent);
    ~KwAudioDeviceSettingsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateAllControls();
    // The control whose choice changed.
    enum class Changed
    {
        outputDevice,
        inputDevice,
        sampleRate,
        bufferSize
    };
    void updateConfig (Changed changed);
    void addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs);
    void updateControlPanelButton();
    // The framework's error box, titled "Error when trying to open audio device!".
    void showError (const juce::String& error);

    // Applies `chosen` as the user's choice; when it does not open, the set-up that was running is opened again.
    // Returns the framework's error text, empty when the choice opened.
    static juce::String applySetup (juce::AudioDeviceManager& manager,
                                    const juce::AudioDeviceManager::AudioDeviceSetup& chosen);

    // The rates and sizes the panel offers out of what a device reports.
    static bool isOfferedSampleRate (int rate) noexcept;
    static bool isOfferedBufferSize (int samples) noexcept;

    juce::AudioIODeviceType& type;
    const DeviceSetupDetails setup;
    KwAudioDeviceSelectorComponent& parent;

    std::unique_ptr<juce::ComboBox> outputDeviceComboBox, inputDeviceComboBox, sampleRateComboBox, bufferSizeComboBox,
        headphoneComboBox;
    juce::Label audioInputLabel { "AUDIO INPUT", "AUDIO INPUT" };
    juce::Label audioOutputLabel { "AUDIO OUTPUT", "AUDIO OUTPUT" };
    juce::Label sampleRateLabel { "SAMPLE RATE", "SAMPLE RATE" };
    juce::Label bufferSizeLabel { "BUFFER SIZE", "BUFFER SIZE" };
    juce::Label audioDeviceLabel { "AUDIO DEVICE", "AUDIO DEVICE" };
    juce::Label headphonesLabel { "HEADPHONES", "HEADPHONES" };
    juce::Label correctionLabel { "CORRECTION", "CORRECTION" };
    juce::Label* const labels[7] { &audioInputLabel,  &audioOutputLabel, &sampleRateLabel, &bufferSizeLabel,
                                   &audioDeviceLabel, &headphonesLabel,  &correctionLabel };
    std::unique_ptr<juce::TextButton> controlPanelButton, resetDeviceButton;
    juce::Rectangle<float> inputArea, outputArea;
    std::unique_ptr<ChannelSelectorListBox> inputChannelList, outputChannelList;
    // The last error box; closed with the panel (the framework's scoped message box is newer than this JUCE).
    juce::Component::SafePointer<juce::AlertWindow> messageBox;
    juce::String lastErrorText;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void updateDeviceComboBox (bool isInput);
    void showCurrentDevice (juce::ComboBox* combo, bool isInput);
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice& device);
    void updateBufferSizeComboBox (juce::AudioIODevice& device);
    void updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list, bool isInput, int deviceChannels);
    void buildHeadphoneComboBox();
    std::unique_ptr<juce::ComboBox> makeComboBox();
    // Makes the combo, or empties it and takes its handler away while it is filled again.
    void resetValueComboBox (std::unique_ptr<juce::ComboBox>& combo);
    std::unique_ptr<juce::TextButton> makeDeviceButton (const juce::String& text, const juce::String& tooltip);
    void showDeviceControlPanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KwAudioDeviceSettingsPanel)
};

// The input or output channels of the current device, each with a tick box. Channels are switched within the
// set-up's limits; an output that is on stays on when clicked (switching another one on moves the pair instead).
class KwAudioDeviceSettingsPanel::ChannelSelectorListBox : public DeviceTickListBox
{
public:
    enum ChannelKind
    {
        inputChannels = 0,
        outputChannels = 1
    };

    ChannelSelectorListBox (const DeviceSetupDetails& setup, ChannelKind kind, const juce::String& noItemsText);
    ~ChannelSelectorListBox() override = default;

    void refresh();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;

    // Switches the row's channel within [min, max] active channels.
    void flipEnablement (int row) override;
    bool isChannelEnabled (int row) const;

    // Flips bit `index` of `channels`, keeping between `minNumber` and `maxNumber` bits set: a full set gives up its
    // lowest bit when that lies below `index`, else its highest.
    static void flipBit (juce::BigInteger& channels, int index, int minNumber, int maxNumber);

    const DeviceSetupDetails setup;
    const ChannelKind type;
    juce::StringArray items;

private:
    bool clickMayFlip (int row) const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
};
