#include "state/PresetFile.h"

#include <filesystem>

namespace statefiles
{
namespace
{
bool hasDotStep (const juce::String& path)
{
    juce::StringArray steps;
    steps.addTokens (path, "/\\", {});
    return steps.contains (".") || steps.contains ("..");
}

std::filesystem::path nativePath (const juce::File& file)
{
   #if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toStdString());
   #endif
}
} // namespace

bool writeFileReplacing (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target == juce::File() || target.isDirectory())
        return false;
    if (! target.getParentDirectory().createDirectory())
        return false;

    // Hidden, so that a folder scan never lists the half-written file; the destructor removes it if it is left.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! write (out))
            return false;
        out.flush();
        if (out.getStatus().failed() || temporary.getFile().getSize() != out.getPosition())
            return false;
    }

    // rename() replaces the target in one step; the framework's moveFileTo would delete it first.
    std::error_code error;
    std::filesystem::rename (nativePath (temporary.getFile()), nativePath (target), error);
    return ! error;
}

bool writeFileReplacing (const juce::File& target, const void* data, size_t size)
{
    return writeFileReplacing (target, [data, size] (juce::OutputStream& out) {
        return size == 0 || out.write (data, size);
    });
}

bool isInside (const juce::File& folder, const juce::File& file)
{
    return ! hasDotStep (file.getFullPathName()) && file.isAChildOf (folder);
}

juce::File resolveInside (const juce::File& folder, const juce::String& relativePath)
{
    const bool absolute = relativePath.startsWithChar ('/') || relativePath.startsWithChar ('\\')
                          || relativePath.startsWithChar ('~') || relativePath.containsChar (':');
    if (absolute)
        return {};

    juce::StringArray steps;
    steps.addTokens (relativePath, "/\\", {});
    steps.removeEmptyStrings (false);
    steps.removeString (".");
    if (steps.contains (".."))
        return {};
    if (steps.isEmpty())
        return folder;

    // Joined by hand: getChildFile would take a step beginning with '~' as a path from the home folder.
    const juce::File resolved (folder.getFullPathName() + juce::File::getSeparatorString()
                               + steps.joinIntoString (juce::File::getSeparatorString()));
    return resolved.isAChildOf (folder) ? resolved : juce::File();
}

juce::String relativePathInside (const juce::File& folder, const juce::File& file)
{
    if (! isInside (folder, file))
        return file.getFileName();
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

juce::String lastPathStep (const juce::String& storedPath)
{
    return storedPath.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

juce::File fileFromAbsolutePath (const juce::String& storedPath)
{
    // The framework asserts on a relative path and would take it from the working folder; '~' would be the home
    // folder.
    if (! juce::File::isAbsolutePath (storedPath) || storedPath.startsWithChar ('~'))
        return {};
    return juce::File (storedPath);
}
} // namespace statefiles
