// The processor state (host or standalone holder) and the preset files: both are the parameter tree in the binary
// XML container of stateformat, with a few extra root attributes.

#include "engine/ConsoleLog.h"
#include "engine/KwPluginAudioProcessor.h"
#include "state/PresetFile.h"
#include "state/PresetRules.h"
#include "state/StateFormat.h"

namespace
{
// How long after a preset becomes active the preset bar is told that a preset is being applied.
constexpr int presetLoadingMs = 200;

// A whole new sound applied while playing: the audio thread crossfades to it from what played.
struct SoundSwitch
{
    explicit SoundSwitch (KwPluginAudioProcessor& p) : processor (p) { processor.markSoundSwitch(); }
    ~SoundSwitch() { processor.markSoundSwitch(); }
    KwPluginAudioProcessor& processor;
};

int editorSizeFrom (const juce::XmlElement& xml, const char* attribute, int current, int minimum, int maximum)
{
    if (! xml.hasAttribute (attribute))
        return current;
    return juce::jlimit (minimum, maximum, xml.getIntAttribute (attribute));
}
} // namespace

void KwPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;

    auto* editor = getActiveEditor();
    const bool editorSize = runningStandalone && editor != nullptr;
    xml->setAttribute ("windowWidth", editorSize ? editor->getWidth() : editorWidth);
    xml->setAttribute ("windowHeight", editorSize ? editor->getHeight() : editorHeight);
    xml->setAttribute ("cab_IRid", cabIR.currentIRPath);
    xml->setAttribute ("activePreset", activePresetPath);
    xml->setAttribute ("verId", stateformat::writerVersion);
    xml->setAttribute ("headphone_EQid", headphoneCorrection.getCurrentModelName());
    xml->setAttribute ("inputMode", inputMode.load());
    stateformat::encode (*xml, destData);
}

void KwPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    presetLoading = true;
    auto xml = stateformat::decodeState (data, (size_t) juce::jmax (0, sizeInBytes));
    if (xml != nullptr)
    {
        const SoundSwitch soundSwitch (*this);
        editorWidth = editorSizeFrom (*xml, "windowWidth", editorWidth, stateformat::editorMinWidth,
                                      stateformat::editorMaxWidth);
        editorHeight = editorSizeFrom (*xml, "windowHeight", editorHeight, stateformat::editorMinHeight,
                                       stateformat::editorMaxHeight);
        xml->removeAttribute ("windowWidth");
        xml->removeAttribute ("windowHeight");

        headphoneCorrection.selectModelByName (xml->getStringAttribute ("headphone_EQid"));
        xml->removeAttribute ("headphone_EQid");

        // Made active, not loaded: the values come from this state.
        setActivePresetFile (statefiles::fileFromAbsolutePath (xml->getStringAttribute ("activePreset")), false, true);
        xml->removeAttribute ("activePreset");

        // A full path is taken only inside the IR folder; anything else falls back to its file name there.
        const auto storedIR = xml->getStringAttribute ("cab_IRid");
        auto ir = statefiles::fileFromAbsolutePath (storedIR);
        if (! (statefiles::isInside (irFolder, ir) && ir.existsAsFile()))
            ir = presetrules::irFileNamed (irFolder, statefiles::lastPathStep (storedIR));
        cabIR.setIRFile (ir.getFullPathName());
        xml->removeAttribute ("verId");
        xml->removeAttribute ("cab_IRid");

        const int mode = xml->getIntAttribute ("inputMode", inputMono);
        inputMode = (mode >= inputMono && mode <= inputStereo) ? mode : (int) inputMono;
        xml->removeAttribute ("inputMode");

        stateformat::prepareParameterChildren (*xml, apvts);
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
        bindParameters();
    }
    presetLoading = false;
}

juce::File KwPluginAudioProcessor::getDefaultPresetFile() const
{
    return presetsFolder.getChildFile ("Default.xml");
}

void KwPluginAudioProcessor::setActivePresetFile (const juce::File& file, bool loadNow, bool clearSlot)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;
    // The preset bar saves to and deletes the active preset: it must be one of ours.
    if (! statefiles::isInside (presetsFolder, file))
    {
        consoleLog (LogLevel::warning, "Preset outside the presets folder ignored: %s",
                    file.getFullPathName().toRawUTF8());
        return;
    }

    presetLoading = true;
    activePresetPath = file.getFullPathName();
    if (clearSlot)
        currentSlot = -1;
    if (loadNow)
        loadActivePreset();

    presetLoadingEnd.callAfter (presetLoadingMs);
}

bool KwPluginAudioProcessor::savePresetToFile (const juce::File& file)
{
    if (! statefiles::isInside (presetsFolder, file))
    {
        consoleLog (LogLevel::error, "Preset not saved, outside the presets folder: %s",
                    file.getFullPathName().toRawUTF8());
        return false;
    }
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return false;

    xml->setAttribute ("cab_IRid",
                       statefiles::relativePathInside (irFolder, statefiles::fileFromAbsolutePath (cabIR.currentIRPath)));
    xml->setAttribute ("verId", stateformat::writerVersion);
    juce::MemoryBlock block;
    stateformat::encode (*xml, block);
    if (! statefiles::writeFileReplacing (file, block.getData(), block.getSize()))
    {
        consoleLog (LogLevel::error, "Could not save the preset %s", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

void KwPluginAudioProcessor::loadActivePreset()
{
    try
    {
        // Only the bytes a container could use are read: a huge file must not fill the memory.
        auto xml = presetrules::readPresetDocument (statefiles::fileFromAbsolutePath (activePresetPath));
        if (xml == nullptr)
            return;
        const SoundSwitch soundSwitch (*this);

        // Every child of the ID, not only the first: the last one read is the one the parameter state keeps. An ID
        // without a child keeps its value all the same (prepareParameterChildren).
        for (const auto& id : globalParameterIds)
            for (auto* child : xml->getChildIterator())
                if (child->getTagName() == "PARAM" && child->getStringAttribute ("id") == id)
                    child->setAttribute ("value", stateformat::currentValueText (apvts, id));

        stateformat::prepareParameterChildren (*xml, apvts);
        apvts.replaceState (juce::ValueTree::fromXml (*xml));

        cabIR.setIRFile (presetrules::irFileNamed (irFolder, xml->getStringAttribute ("cab_IRid")).getFullPathName());

        bindParameters();
        if (auto* editor = getActiveEditor())
            editor->repaint();
    }
    catch (...)
    {
        resetDsp();
    }
}
