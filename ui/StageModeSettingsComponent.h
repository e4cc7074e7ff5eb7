#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/KwLookAndFeel.h"
#include "ui/OverlayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The address at which this machine receives OSC: the first private IPv4 address (10/8, 172.16/12, 192.168/16)
// that is not a loopback one, or the empty text when there is none.
juce::String privateOscAddress (const juce::Array<juce::IPAddress>& addresses);

// The stage-command table over the stage-mode page: per command its name, OSC address, MIDI message and a learn
// cell that arms MIDI learn; under it the address at which OSC is received.
class StageModeSettingsComponent : public OverlayComponent,
                                   public juce::TableListBoxModel
{
public:
    explicit StageModeSettingsComponent (KwPluginAudioProcessor&);
    ~StageModeSettingsComponent() override;

    // The table's columns, by id.
    enum Column
    {
        nameColumn = 1,
        oscColumn = 2,
        midiColumn = 3,
        learnColumn = 4
    };

    int getNumRows() override { return MidiMappingTable::numCommands; }
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;

    // The texts of a cell, as painted.
    juce::String cellText (int row, int columnId) const;

    void paint (juce::Graphics&) override;
    void resized() override;

    KwPluginAudioProcessor& processor;
    KwLookAndFeel lookAndFeel;
    float margin = 10.0f;
    juce::Label addressLabel;
    juce::TextButton closeButton;
    juce::TableListBox table;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageModeSettingsComponent)
};
