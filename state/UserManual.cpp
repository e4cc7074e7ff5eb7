#include "state/UserManual.h"

#include "engine/ConsoleLog.h"
#include "state/PresetFile.h"

#include <ManualData.h>

namespace usermanual
{
juce::File folder (const juce::File& dataFolder) { return dataFolder.getChildFile ("Manual"); }

juce::File page (const juce::File& dataFolder) { return folder (dataFolder).getChildFile ("UserManual.html"); }

bool install (const juce::File& dataFolder)
{
    const auto target = folder (dataFolder);
    if (! target.isDirectory() && target.createDirectory().failed())
    {
        consoleLog (LogLevel::error, "Could not create the folder %s", target.getFullPathName().toRawUTF8());
        return false;
    }

    bool allWritten = true;
    for (int i = 0; i < ManualData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = ManualData::getNamedResource (ManualData::namedResourceList[i], size);
        const juce::String fileName (ManualData::originalFilenames[i]);
        if (data == nullptr || fileName.isEmpty() || fileName.containsAnyOf ("/\\"))
            continue;

        const auto file = target.getChildFile (fileName);
        juce::MemoryBlock existing;
        if (file.existsAsFile() && file.getSize() == (juce::int64) size && file.loadFileAsData (existing)
            && existing.matches (data, (size_t) size))
            continue;
        if (! statefiles::writeFileReplacing (file, data, (size_t) size))
        {
            consoleLog (LogLevel::error, "Could not install %s", file.getFullPathName().toRawUTF8());
            allWritten = false;
        }
    }
    return allWritten;
}
} // namespace usermanual
