#include "state/PresetFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

namespace
{
bool readRegular (const juce::File& file, juce::int64 maxBytes, bool refuseLarger, juce::MemoryBlock& destination)
{
    destination.reset();
    // Non-blocking, so that a FIFO without a writer cannot hold the open; the type is then checked on the open
    // descriptor itself, so a file swapped in between cannot slip through.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode)
              && (! refuseLarger || (juce::int64) info.st_size <= maxBytes);
    if (ok)
    {
        // A file that shrinks while being read is taken as far as it goes; one that grows, up to its size at open.
        destination.setSize ((size_t) juce::jmin ((juce::int64) info.st_size, maxBytes));
        size_t done = 0;
        while (ok && done < destination.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (destination.getData()) + done, destination.getSize() - done);
            if (n == 0)
                break;
            if (n > 0)
                done += (size_t) n;
            else if (errno != EINTR)
                ok = false;
        }
        destination.setSize (done);
    }
    ::close (fd);
    if (! ok)
        destination.reset();
    return ok;
}
} // namespace

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    return readRegular (file, maxBytes, true, destination);
}

bool readRegularFileStart (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    return readRegular (file, maxBytes, false, destination);
}

void removeStaleTemporaryFiles (const juce::File& folder, const juce::String& wildcard, bool recursive,
                                juce::RelativeTime minimumAge)
{
    if (! folder.isDirectory())
        return;
    const auto cutOff = juce::Time::getCurrentTime() - minimumAge;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, wildcard, juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto stem = entry.getFile().getFileNameWithoutExtension();
        const auto tail = stem.fromLastOccurrenceOf ("_temp", false, false);
        const bool temporaryName = stem.contains ("_temp") && tail.isNotEmpty() && tail.length() <= 8
                                   && tail.containsOnly ("0123456789abcdef");
        if (temporaryName && entry.getModificationTime() < cutOff && ! entry.isDirectory())
            entry.getFile().deleteFile();
    }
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
