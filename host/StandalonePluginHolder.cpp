#include "host/StandalonePluginHolder.h"

#include "engine/ConsoleLog.h"
#include "engine/KwPluginAudioProcessor.h"
#include "host/StandaloneSettingsFile.h"
#include "state/PresetFile.h"
#include "state/StateFormat.h"
#include "state/UserManual.h"

// Sits in the global namespace, which is why createPlugin() calls it with a leading "::". The
// caller takes ownership of the new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KwPluginAudioProcessor();
}

namespace juce
{
namespace
{
StandalonePluginHolder* currentHolder = nullptr;
} // namespace

//======================================================================================================================
// The content of the audio/MIDI dialog: the framework's device selector and, when the processor could feed its
// output back into its input, the input-mute switch.
class StandalonePluginHolder::SettingsComponent : public Component
{
public:
    SettingsComponent (StandalonePluginHolder& holder, int maxInputs, int maxOutputs)
        : owner (holder),
          deviceSelector (holder.deviceManager, 0, maxInputs, 0, maxOutputs, true,
                          holder.processor != nullptr && holder.processor->producesMidi(), true, false),
          shouldMuteLabel ("Feedback Loop:", "Feedback Loop:"),
          shouldMuteButton ("Mute audio input")
    {
        // An opaque component must cover its whole area itself, so paint() has to fill the
        // complete background.
        setOpaque (true);
        shouldMuteButton.setClickingTogglesState (true);
        // The button shares the holder's Value instead of copying it: a click changes
        // shouldMuteInput directly, and the holder's valueChanged() passes it on to the audio
        // callback.
        shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);
        addAndMakeVisible (deviceSelector);
        if (owner.getProcessorHasPotentialFeedbackLoop())
        {
            addAndMakeVisible (shouldMuteButton);
            addAndMakeVisible (shouldMuteLabel);
            // The label is placed to the left of the button and follows it, in the 35 percent of
            // the width that resized() leaves free there.
            shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
        }
    }

    void paint (Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        // Placing the selector below triggers childBoundsChanged(), which would set this
        // component's size again from inside its own layout. The guard blocks that and is restored
        // on leaving the method.
        const ScopedValueSetter<bool> guard (resizing, true);
        auto area = getLocalBounds();
        if (owner.getProcessorHasPotentialFeedbackLoop())
        {
            const int itemHeight = deviceSelector.getItemHeight();
            // With an item height of 24 the button covers y 12 to 36, and the strip removed from
            // the top is 24 + 12 = 36, so the selector begins right under it.
            shouldMuteButton.setBounds (proportionOfWidth (0.35f), itemHeight / 2, proportionOfWidth (0.6f),
                                        itemHeight);
            area.removeFromTop (itemHeight + itemHeight / 2);
        }
        deviceSelector.setBounds (area);
    }

    void childBoundsChanged (Component* child) override
    {
        // The selector alters its own height when its controls change, for example after another
        // device type is picked. Only such changes resize the dialog's content, not those made by
        // resized().
        if (! resizing && child == &deviceSelector)
            setToRecommendedSize();
    }

    void setToRecommendedSize()
    {
        const int itemHeight = deviceSelector.getItemHeight();
        // Must equal the strip that resized() takes off the top, or the selector would be given a
        // height other than the one it asked for.
        const int extra = owner.getProcessorHasPotentialFeedbackLoop() ? itemHeight + itemHeight / 2 : 0;
        setSize (getWidth(), deviceSelector.getHeight() + extra);
    }

private:
    StandalonePluginHolder& owner;
    AudioDeviceSelectorComponent deviceSelector;
    Label shouldMuteLabel;
    ToggleButton shouldMuteButton;
    bool resizing = false;
};

//======================================================================================================================
StandalonePluginHolder::StandalonePluginHolder (PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                                const String& preferredDefaultDeviceName,
                                                const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const Array<PluginInOuts>& channels, bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    currentHolder = this;
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    createPlugin();

    const int inputChannels = channelConfiguration.size() > 0 ? channelConfiguration[0].numIns
                                                              : processor->getMainBusNumInputChannels();
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    removeStaleTemporaryFiles();
    init (inputChannels > 0, preferredDefaultDeviceName);
    sessionSaver = std::make_unique<SessionSaver> (*this);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    sessionSaver = nullptr;
    stopTimer();
    deletePlugin();
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
    deviceWatch = nullptr;

    // An error box still open goes with the holder whose state it reports on.
    if (messageBox != nullptr)
        delete messageBox.getComponent();
    if (currentHolder == this)
        currentHolder = nullptr;
}

StandalonePluginHolder* StandalonePluginHolder::getInstance() noexcept
{
    return currentHolder;
}

void StandalonePluginHolder::init (bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    audioInputEnabled = enableAudioInput;
    preferredDeviceName = preferredDefaultDeviceName;
    startDeviceWatch();
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    std::unique_ptr<XmlElement> savedSetup;
    if (settings != nullptr)
    {
        savedSetup = StandaloneSettingsFile::parseAudioSetup (settings->getValue (StandaloneSettingsFile::audioSetup));
        shouldMuteInput.setValue (settings->getBoolValue (StandaloneSettingsFile::shouldMuteInput, true));
    }
    // The value tells its listeners later, from the message loop; the first blocks must already follow it.
    muteInput = (bool) shouldMuteInput.getValue();

    openAudioDevices (savedSetup.get(), true);
    nameADriverWhenNoneHasDevices();
    deviceWatch->check();

    reloadPluginState();
    startPlaying();

    if (autoOpenMidiDevices)
        startTimer (500);
}

String StandalonePluginHolder::openAudioDevices (const XmlElement* savedSetup, bool fallBackToDefaultDevices)
{
    const int inputs = getNumInputChannels();
    int outputs = getNumOutputChannels();
    if (inputs == 0 && outputs == 0 && processor->isMidiEffect())
        outputs = 1;

    const auto error = deviceManager.initialise (audioInputEnabled ? inputs : 0, outputs, savedSetup,
                                                 fallBackToDefaultDevices, preferredDeviceName, options.get());
    if (error.isNotEmpty())
        consoleLog (LogLevel::warning, "Audio device: %s", error.toRawUTF8());
    return error;
}

void StandalonePluginHolder::createPlugin()
{
    // The framework's factory for a plug-in of a given wrapper type, written out: the processor reads its wrapper
    // type while it is constructed.
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor.reset (::createPluginFilter());
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
    if (auto* kw = dynamic_cast<KwPluginAudioProcessor*> (processor.get()))
        usermanual::install (kw->dataFolder);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    // The player holds a plain pointer to the processor and must let go of it before it is
    // deleted.
    stopPlaying();
    processor = nullptr;
}

int StandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;
    // Only the first channel configuration counts, and it takes precedence over the processor's
    // own main bus. getNumOutputChannels() follows the same rule.
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numIns : processor->getMainBusNumInputChannels();
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numOuts
                                           : processor->getMainBusNumOutputChannels();
}

void StandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void StandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

//======================================================================================================================
void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    MemoryBlock data;
    processor->getStateInformation (data);
    // Stored as text in the size-prefixed form that reloadPluginState() decodes.
    settings->setValue (StandaloneSettingsFile::filterState, data.toBase64Encoding());
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    const auto text = settings->getValue (StandaloneSettingsFile::filterState);
    if (text.isEmpty())
        return;

    // The framework's decoder trusts the size prefix: "-1.x" would ask for all memory.
    MemoryBlock data;
    if (! StandaloneSettingsFile::decodeFilterState (text, data))
    {
        consoleLog (LogLevel::error, "The saved state in the settings file is damaged and was ignored");
        return;
    }
    if (data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;
    const auto xml = deviceManager.createStateXml();
    // createStateXml() returns null while no device setup has been chosen explicitly; an empty
    // entry is stored then.
    settings->setValue (StandaloneSettingsFile::audioSetup,
                        xml != nullptr ? xml->toString (XmlElement::TextFormat().singleLine().withoutHeader())
                                       : String());
    settings->setValue (StandaloneSettingsFile::shouldMuteInput, (bool) shouldMuteInput.getValue());
}

//======================================================================================================================
// Asks once a second; the settings only count a value as changed, and start their delayed save, when its text
// differs. The state is a few kilobytes: reading it costs well under a millisecond.
class StandalonePluginHolder::SessionSaver final : private Timer
{
public:
    explicit SessionSaver (StandalonePluginHolder& holderToWatch) : holder (holderToWatch) { startTimer (1000); }
    ~SessionSaver() override { stopTimer(); }

    // The settings file saves a few seconds after the last change; a state that never rests (a morph moving
    // parameters while the guitarist plays) would put that off for ever, so it is saved at least this often.
    static constexpr int longestUnsavedSeconds = 5;

private:
    void timerCallback() override
    {
        holder.storeSession();
        auto* file = dynamic_cast<PropertiesFile*> (holder.settings.get());
        unsavedSeconds = file != nullptr && file->needsToBeSaved() ? unsavedSeconds + 1 : 0;
        if (unsavedSeconds >= longestUnsavedSeconds)
        {
            file->saveIfNeeded();
            unsavedSeconds = 0;
        }
    }

    StandalonePluginHolder& holder;
    int unsavedSeconds = 0;
};

void StandalonePluginHolder::storeSession()
{
    savePluginState();
    saveAudioDeviceState();
}

void StandalonePluginHolder::removeStaleTemporaryFiles() const
{
    // The program's own replacing writes in the data folder use hidden temporary files (".Name_temp1a2b3c.xml").
    if (const auto* kw = dynamic_cast<const KwPluginAudioProcessor*> (processor.get()))
        statefiles::removeStaleTemporaryFiles (kw->dataFolder, ".*_temp*", true);
}

//======================================================================================================================
String StandalonePluginHolder::getFilePatterns (const String& fileSuffix)
{
    if (fileSuffix.isEmpty())
        return {};
    // Both "abc" and ".abc" become "*.abc".
    return (fileSuffix.startsWithChar ('.') ? "*" : "*.") + fileSuffix;
}

File StandalonePluginHolder::getLastFile() const
{
    const auto path = settings != nullptr ? settings->getValue (StandaloneSettingsFile::lastStateFile) : String();
    // File's constructor expects an absolute path. A missing entry yields an empty string, which
    // isn't one, so the chooser then opens in the documents folder.
    if (File::isAbsolutePath (path))
        return File (path);
    return File::getSpecialLocation (File::userDocumentsDirectory);
}

void StandalonePluginHolder::setLastFile (const File& file)
{
    if (settings != nullptr)
        settings->setValue (StandaloneSettingsFile::lastStateFile, file.getFullPathName());
}

void StandalonePluginHolder::askUserToSaveState (const String& fileSuffix)
{
    // Kept in a member because launchAsync() returns while the chooser is still open, and
    // destroying the chooser would close it. A new request replaces the previous chooser.
    stateFileChooser = std::make_unique<FileChooser> ("Save current state", getLastFile(),
                                                      getFilePatterns (fileSuffix));
    const auto flags = FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                       | FileBrowserComponent::warnAboutOverwriting;
    stateFileChooser->launchAsync (flags, [this] (const FileChooser& chooser) {
        // A cancelled chooser reports an empty File, which leaves everything as it was.
        if (chooser.getResult() != File())
            saveStateToFile (chooser.getResult());
    });
}

void StandalonePluginHolder::askUserToLoadState (const String& fileSuffix)
{
    stateFileChooser = std::make_unique<FileChooser> ("Load a saved state", getLastFile(),
                                                      getFilePatterns (fileSuffix));
    const auto flags = FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles;
    stateFileChooser->launchAsync (flags, [this] (const FileChooser& chooser) {
        if (chooser.getResult() != File())
            loadStateFromFile (chooser.getResult());
    });
}

bool StandalonePluginHolder::saveStateToFile (const File& file)
{
    MemoryBlock data;
    if (processor != nullptr)
        processor->getStateInformation (data);

    // An empty state would leave an empty file that no load accepts; the old file is kept instead.
    if (data.isEmpty() || ! statefiles::writeFileReplacing (file, data.getData(), data.getSize()))
    {
        showErrorBox ("Error whilst saving", "Couldn't write to the specified file!");
        return false;
    }
    // Remembered only after a successful write, so a failed attempt doesn't change where the next
    // chooser opens.
    setLastFile (file);
    return true;
}

bool StandalonePluginHolder::loadStateFromFile (const File& file)
{
    MemoryBlock data;
    // The order matters: the size is tested before loading, so a file above the limit is never
    // read into memory. A file of exactly the limit is accepted.
    const bool read = processor != nullptr && file.existsAsFile() && file.getSize() <= maxStateFileBytes
                      && file.loadFileAsData (data);

    // Checked before the processor sees it, so that the user hears why nothing changed.
    if (! read || stateformat::decodeState (data.getData(), data.getSize()) == nullptr)
    {
        showErrorBox ("Error whilst loading", "Couldn't read from the specified file!");
        return false;
    }
    // The processor can't be null here, since a missing one already counts as a failed read above.
    processor->setStateInformation (data.getData(), (int) data.getSize());
    setLastFile (file);
    return true;
}

void StandalonePluginHolder::showErrorBox (const String& title, const String& message)
{
    if (messageBox != nullptr)
        delete messageBox.getComponent();

    // Without a display there is no one to show a box to.
    if (Desktop::getInstance().isHeadless())
    {
        consoleLog (LogLevel::error, "%s: %s", title.toRawUTF8(), message.toRawUTF8());
        return;
    }

    auto* box = new AlertWindow (title, message, MessageBoxIconType::WarningIcon);
    box->addButton ("OK", 1, KeyPress (KeyPress::returnKey), KeyPress (KeyPress::escapeKey));
    messageBox = box;
    box->enterModalState (true, nullptr, true);
}

void StandalonePluginHolder::showAudioSettingsDialog()
{
    int maxInputs = 0, maxOutputs = 0;
    if (channelConfiguration.size() > 0)
    {
        maxInputs = jmax (0, (int) channelConfiguration.getReference (0).numIns);
        maxOutputs = jmax (0, (int) channelConfiguration.getReference (0).numOuts);
    }
    // An existing bus overrides the configured count: with 1 configured input and a stereo input
    // bus the selector offers 2. The configuration only decides when the processor has no such
    // bus.
    if (auto* bus = processor->getBus (true, 0))
        maxInputs = jmax (0, bus->getDefaultLayout().size());
    if (auto* bus = processor->getBus (false, 0))
        maxOutputs = jmax (0, bus->getDefaultLayout().size());

    auto content = std::make_unique<SettingsComponent> (*this, maxInputs, maxOutputs);
    content->setSize (500, 550);
    // The first size fixes the width of 500 and makes the selector lay itself out. Its resulting
    // height then replaces the provisional 550.
    content->setToRecommendedSize();

    DialogWindow::LaunchOptions dialog;
    // Ownership passes to the dialog, so "content" is null from here on and the colour below is
    // read through dialog.content.
    dialog.content.setOwned (content.release());
    dialog.dialogTitle = "Audio/MIDI Settings";
    dialog.dialogBackgroundColour = dialog.content->getLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    dialog.escapeKeyTriggersCloseButton = true;
    dialog.useNativeTitleBar = true;
    dialog.resizable = false;
    dialog.launchAsync();
}

//======================================================================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                               int numInputChannels, float* const* outputChannelData,
                                                               int numOutputChannels, int numSamples,
                                                               const AudioIODeviceCallbackContext& context)
{
    // Channels beyond those announced at start have no slice pointers; they are left silent.
    const int inputs = jmin (numInputChannels, (int) inputSlice.size());
    const int outputs = jmin (numOutputChannels, (int) outputSlice.size());
    for (int channel = outputs; channel < numOutputChannels; ++channel)
        FloatVectorOperations::clear (outputChannelData[channel], numSamples);
    // The size is zero while no device is prepared. Besides having nothing to play, the loop below
    // would never advance with a step of zero.
    if (preparedBlockSize <= 0)
    {
        for (int channel = 0; channel < outputs; ++channel)
            FloatVectorOperations::clear (outputChannelData[channel], numSamples);
        return;
    }

    // Read once per callback, so a switch made meanwhile takes effect at the next device block and
    // not between two slices.
    const bool muted = muteInput.load();
    if (muted)
        emptyBuffer.clear();

    // A device may deliver a longer block than it announced (JACK changes its period at run time): the player and
    // the processor only ever see slices of the prepared size.
    for (int position = 0; position < numSamples; position += preparedBlockSize)
    {
        // With a prepared size of 512, a block of 1200 samples is played as slices of 512, 512 and
        // 176.
        const int length = jmin (preparedBlockSize, numSamples - position);
        // Muted channels point at the start of emptyBuffer for every slice, without adding the
        // position: the buffer is just one prepared block long, and no slice is longer than that.
        for (int channel = 0; channel < inputs; ++channel)
            inputSlice[(size_t) channel] = muted ? emptyBuffer.getReadPointer (channel)
                                                 : inputChannelData[channel] + position;
        for (int channel = 0; channel < outputs; ++channel)
            outputSlice[(size_t) channel] = outputChannelData[channel] + position;

        player.audioDeviceIOCallbackWithContext (inputSlice.data(), inputs, outputSlice.data(), outputs, length,
                                                 context);
    }
}

void StandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    const int inputs = device->getActiveInputChannels().countNumberOfSetBits();
    const int outputs = device->getActiveOutputChannels().countNumberOfSetBits();
    preparedBlockSize = device->getCurrentBufferSizeSamples();
    // Slices and silence are sized here, before audio runs, so the callback itself doesn't have to
    // allocate. The counts cover active channels only, which is how the device numbers the
    // channels it delivers.
    inputSlice.assign ((size_t) inputs, nullptr);
    outputSlice.assign ((size_t) outputs, nullptr);
    emptyBuffer.setSize (inputs, jmax (0, preparedBlockSize));
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
    // Puts the callback back into its silent branch until audioDeviceAboutToStart() prepares it
    // again.
    preparedBlockSize = 0;
    inputSlice.clear();
    outputSlice.clear();
}

void StandalonePluginHolder::audioDeviceError (const String&)
{
    deviceWatch->reportError();
}

//======================================================================================================================
void StandalonePluginHolder::startDeviceWatch()
{
    AudioDeviceWatch::Actions actions;
    actions.reopen = [this] (const XmlElement* setup) { reopenAudioDevices (setup); };
    actions.silence = [this] { silenceMeters(); };
    deviceWatch = std::make_unique<AudioDeviceWatch> (deviceManager, std::move (actions));
}

void StandalonePluginHolder::reopenAudioDevices (const XmlElement* setup)
{
    // The manager scans its device types only once; the device that went away must be listed again before the
    // manager agrees to open it.
    const auto typeName = setup != nullptr ? setup->getStringAttribute ("deviceType") : String();
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (typeName.isEmpty() || type->getTypeName() == typeName)
            type->scanForDevices();

    // What is left of the old device goes first: the manager would otherwise take the unchanged set-up as open.
    deviceManager.closeAudioDevice();
    openAudioDevices (setup, false);
}

void StandalonePluginHolder::nameADriverWhenNoneHasDevices()
{
    // With no device anywhere the manager is left without a current type, and the settings would offer an empty
    // driver box with nothing under it. The first type is named without being taken as the user's choice, so the
    // retries still look for the default devices.
    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (deviceManager.getCurrentAudioDeviceType().isEmpty() && ! types.isEmpty())
        deviceManager.setCurrentAudioDeviceType (types.getFirst()->getTypeName(), false);
}

void StandalonePluginHolder::silenceMeters()
{
    // No block runs while no device plays, so the last levels the audio thread published would stand for ever.
    if (auto* kw = dynamic_cast<KwPluginAudioProcessor*> (processor.get()))
        for (auto& level : kw->meters.levels)
            level.store (0.0f, std::memory_order_relaxed);
}

void StandalonePluginHolder::timerCallback()
{
    const auto devices = MidiInput::getAvailableDevices();
    if (devices == lastMidiDevices)
        return;
    // Only differences are acted on. If the list goes from A, B to B, C, then A is disabled, C is
    // enabled and B is untouched, so a choice the user made for B in the settings dialog survives.
    for (const auto& gone : lastMidiDevices)
        if (! devices.contains (gone))
            deviceManager.setMidiInputDeviceEnabled (gone.identifier, false);
    for (const auto& added : devices)
        if (! lastMidiDevices.contains (added))
            deviceManager.setMidiInputDeviceEnabled (added.identifier, true);
    lastMidiDevices = devices;
}

void StandalonePluginHolder::valueChanged (Value& value)
{
    // Runs on the message thread, some time after the switch changed. The audio callback reads
    // only this copy, never the Value itself.
    muteInput = (bool) value.getValue();
}
} // namespace juce
