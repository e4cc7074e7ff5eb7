// First-run installation of the data folders and the factory content embedded in the resource table.

#include "engine/ConsoleLog.h"
#include "engine/KwPluginAudioProcessor.h"
#include "state/PresetFile.h"

#include <BinaryData.h>

#include <vector>

namespace
{
// Factory files last changed before this moment (local midnight starting 5 January 2025) are outdated copies and
// are replaced; anything changed since is taken to be the user's and stays.
juce::int64 cutOffTime()
{
    return juce::Time (2025, 0, 5, 0, 0, 0, 0, true).toMilliseconds();
}

void createFolder (const juce::File& folder)
{
    if (! folder.isDirectory() && folder.createDirectory().failed())
        consoleLog (LogLevel::error, "Could not create the folder %s", folder.getFullPathName().toRawUTF8());
}

struct Resource
{
    const char* data = nullptr;
    int size = 0;
    juce::String fileName;
};

Resource resourceNamed (const char* name)
{
    Resource r;
    r.data = BinaryData::getNamedResource (name, r.size);
    if (const char* fileName = BinaryData::getNamedResourceOriginalFilename (name))
        r.fileName = fileName;
    return r;
}

bool writeResource (const juce::File& target, const Resource& resource)
{
    if (resource.data == nullptr)
        return false;
    if (statefiles::writeFileReplacing (target, resource.data, (size_t) resource.size))
        return true;
    consoleLog (LogLevel::error, "Could not install %s", target.getFullPathName().toRawUTF8());
    return false;
}

void install (const juce::File& folder, const Resource& resource, juce::int64 cutOff)
{
    if (resource.fileName.isEmpty() || resource.fileName.containsAnyOf ("/\\"))
        return;
    const auto target = folder.getChildFile (resource.fileName);
    if (target.exists() && target.getLastModificationTime().toMilliseconds() >= cutOff)
        return;
    // An empty folder in the way goes; one with contents is the user's and stays.
    if (target.isDirectory() && ! target.deleteFile())
        return;
    writeResource (target, resource);
}
} // namespace

void KwPluginAudioProcessor::installFactoryContent()
{
    const auto cutOff = cutOffTime();
    createFolder (dataFolder);
    createFolder (presetsFolder);

    // The stage-mode file is the user's once it exists, whatever its age.
    if (! stageModeFile.exists())
        if (const auto stageMode = resourceNamed ("StageMode_json"); stageMode.data != nullptr)
            writeResource (stageModeFile, stageMode);

    const auto factoryFolder = presetsFolder.getChildFile ("Factory");
    createFolder (presetsFolder.getChildFile ("User"));
    createFolder (factoryFolder);

    std::vector<Resource> presets, irs;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (name.contains ("xml"))
            presets.push_back (resourceNamed (BinaryData::namedResourceList[i]));
        else if (name.contains ("wav"))
            irs.push_back (resourceNamed (BinaryData::namedResourceList[i]));
    }

    for (const auto& preset : presets)
        install (preset.fileName.contains ("Default") ? presetsFolder : factoryFolder, preset, cutOff);

    createFolder (irFolder);
    for (const auto& ir : irs)
        install (irFolder, ir, cutOff);
}
