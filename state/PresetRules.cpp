#include "state/PresetRules.h"

#include "engine/KwPluginAudioProcessor.h"
#include "state/FreeName.h"
#include "state/PresetFile.h"
#include "state/StateFormat.h"

#include <cmath>

juce::String presetNameProblem (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "TYPE A NAME";
    if (name.containsAnyOf ("/\\"))
        return "NO / OR \\ IN A NAME";
    if (name.contains (".."))
        return "NO .. IN A NAME";
    if (name.startsWithChar ('.'))
        return "A NAME CANNOT START WITH .";
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return "NO CONTROL CHARACTERS IN A NAME";
    return {};
}

namespace presetrules
{
namespace
{
// The name a copy in the user folder gets. A name chosen elsewhere may spell a path ('\' is a separator on other
// systems, a legal character here), begin with '.' (hidden) or '~' (taken for the home folder), or hold control
// characters; the copy keeps the last step of that path, made into a name the save-as field would take.
struct PlainName
{
    juce::String base, extension;
};

PlainName plainPresetFileName (const juce::String& chosenName)
{
    juce::String name;
    for (auto c : statefiles::lastPathStep (chosenName))
        name << (c < 0x20 || c == 0x7f ? (juce::juce_wchar) '_' : c);

    // Split where the framework splits a file name, so a plain name keeps its own parts.
    const int dot = name.lastIndexOfChar ('.');
    PlainName plain { dot >= 0 ? name.substring (0, dot) : name, dot >= 0 ? name.substring (dot) : juce::String() };
    while (plain.base.contains (".."))
        plain.base = plain.base.replace ("..", ".");
    plain.base = plain.base.trimCharactersAtStart (".~");
    if (presetNameProblem (plain.base).isNotEmpty())
        plain.base = "Imported";
    return plain;
}
} // namespace

std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! stateformat::readContainerFile (file, data))
        return nullptr;
    return stateformat::decodeState (data.getData(), data.getSize());
}

juce::File irFileNamed (const juce::File& irFolder, const juce::String& relativePath)
{
    const auto file = statefiles::resolveInside (irFolder, relativePath);
    return file == juce::File() ? irFolder : file;
}

Import importPresetFiles (const juce::Array<juce::File>& chosen, const juce::File& factoryFolder,
                          const juce::File& userFolder, const juce::Array<juce::File>& userFiles,
                          const std::function<void (const juce::File& file, bool listed)>& activate)
{
    Import result;
    // Every name taken, the copies of this import included, so that no copy lands on another file.
    juce::StringArray names;
    for (const auto& file : userFiles)
        names.add (file.getFileNameWithoutExtension());

    for (const auto& file : chosen)
    {
        if (file.getFullPathName().isEmpty() || ! file.exists())
            continue;

        // Read as the loader reads it, so that only what would load is made active or copied, and no more of a
        // huge file is held than a preset could use.
        juce::MemoryBlock bytes;
        if (! stateformat::readContainerFile (file, bytes)
            || stateformat::decodeState (bytes.getData(), bytes.getSize()) == nullptr)
        {
            result.refused.add (file.getFileName());
            continue;
        }

        if (file.isAChildOf (factoryFolder) || file.isAChildOf (userFolder))
        {
            activate (file, true);
            continue;
        }

        const auto plain = plainPresetFileName (file.getFileName());
        const auto& extension = plain.extension;
        const auto base = freeName (plain.base, [&] (const juce::String& candidate) {
            return names.contains (candidate, false) || userFolder.getChildFile (candidate + extension).exists();
        });
        const auto target = userFolder.getChildFile (base + extension);

        if (! statefiles::writeFileReplacing (target, bytes.getData(),
                                              stateformat::containerExtent (bytes.getData(), bytes.getSize())))
        {
            result.failed.add (file.getFileName());
            continue;
        }
        names.add (base);
        if (chosen.size() == 1)
            activate (target, false);
    }
    return result;
}

bool ActivePresetComparison::soundDiffers (const KwPluginAudioProcessor& processor)
{
    const auto file = statefiles::fileFromAbsolutePath (processor.activePresetPath);
    const auto fileModified = file.getLastModificationTime();
    const auto fileSize = file.getSize();
    if (processor.activePresetPath != path || fileModified != modified || fileSize != size)
    {
        path = processor.activePresetPath;
        modified = fileModified;
        size = fileSize;
        stored.clear();
        storedIr = {};
        const auto preset = readPresetDocument (file);
        readable = preset != nullptr;
        if (readable)
        {
            for (auto* child : preset->getChildWithTagNameIterator ("PARAM"))
                if (child->hasAttribute ("value"))
                    stored[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");
            storedIr = preset->getStringAttribute ("cab_IRid");
        }
    }
    if (! readable)
        return false;

    // What loading the file gives each parameter: its "value" there, or its default when the file has none.
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || processor.globalParameterIds.contains (parameter->getParameterID()))
            continue;
        float presetValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        const auto found = stored.find (parameter->getParameterID());
        if (found != stored.end() && std::isfinite (found->second))
            presetValue = parameter->convertFrom0to1 (parameter->convertTo0to1 (found->second));
        const float currentValue = parameter->convertFrom0to1 (parameter->getValue());
        if (std::abs (currentValue - presetValue) > 0.01f)
            return true;
    }

    // The response the load picks: the named file in the IR folder, else the cabinet's default.
    const auto presetIr = irFileNamed (processor.irFolder, storedIr);
    const auto presetIrPath = presetIr.existsAsFile() ? presetIr.getFullPathName() : processor.getDefaultIRPath();
    return ! presetIrPath.equalsIgnoreCase (processor.getCurrentIRPath());
}
} // namespace presetrules
