#pragma once

#include "host/KwAudioDeviceSettingsPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KwHeadphoneCorrection;

// The audio and MIDI device panel of the standalone application: the driver choice and the MIDI inputs, over a
// settings panel for the current driver. It works on the holder's device manager and follows its change messages.
// Channel limits are fixed by the engine's buses: two outputs, one or two inputs, no stereo pairs.
//
// The panel's look-and-feel is handed in by its creator (the editor builds it from its own look-and-feel, which
// host/ cannot see); the selector owns it, colours it and sets it on itself and every child.
class KwAudioDeviceSelectorComponent : public juce::Component, private juce::ChangeListener
{
public:
    class KwMidiInputSelectorComponentListBox;

    KwAudioDeviceSelectorComponent (juce::AudioDeviceManager& deviceManager, KwHeadphoneCorrection* headphoneCorrection,
                                    std::unique_ptr<juce::LookAndFeel> lookAndFeel);
    ~KwAudioDeviceSelectorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateAllControls();

    juce::AudioDeviceManager& deviceManager;
    KwHeadphoneCorrection* const headphoneCorrection;
    const std::unique_ptr<juce::LookAndFeel> audioSettingsLookAndFeel;
    std::unique_ptr<juce::ComboBox> deviceTypeComboBox;
    juce::Label audioDriverLabel { "AUDIO DRIVER", "AUDIO DRIVER" };
    // Stands in for the driver choice when there is only one driver: it shows that driver's name.
    juce::Label coreAudioLabel;
    juce::Label midiInputLabel { "MIDI INPUT", "MIDI INPUT" };
    std::unique_ptr<KwAudioDeviceSettingsPanel> settingsPanel;
    juce::String settingsPanelType;
    const int minOutputChannels = 2, maxOutputChannels = 2;
    const int minInputChannels = 1, maxInputChannels = 2;
    const bool showChannelsAsStereoPairs = false;
    std::unique_ptr<KwMidiInputSelectorComponentListBox> midiInputList;
    juce::Rectangle<float> midiArea;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void deviceTypeChanged();
    juce::AudioIODeviceType* findType (const juce::String& typeName) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KwAudioDeviceSelectorComponent)
};

// The MIDI inputs the system offers, each with a tick box that opens or closes it in the device manager.
class KwAudioDeviceSelectorComponent::KwMidiInputSelectorComponentListBox : public DeviceTickListBox
{
public:
    KwMidiInputSelectorComponentListBox (juce::AudioDeviceManager& deviceManager, const juce::String& noItemsText);
    ~KwMidiInputSelectorComponentListBox() override = default;

    // Re-reads the available inputs; the caller updates the content and repaints.
    void refresh();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void flipEnablement (int row) override;

    // Where the inputs come from: the system's MIDI inputs; tests stand in a list without a sequencer.
    std::function<juce::Array<juce::MidiDeviceInfo>()> availableInputs = [] {
        return juce::MidiInput::getAvailableDevices();
    };

    juce::AudioDeviceManager& deviceManager;
    juce::Array<juce::MidiDeviceInfo> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KwMidiInputSelectorComponentListBox)
};
