#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

// Writing the program's files and resolving the paths that files name.
//
// A file is written whole to a temporary file beside it, checked, and then renamed over the target in one step:
// the target is never deleted first, never appended to, and never left empty or half-written; a failed write
// leaves the old file as it was.
//
// Paths read from files are resolved so that they stay inside the folder they belong to (impulse responses in the
// IR folder, presets in the presets folder): the program later writes and deletes through them.
namespace statefiles
{
// `write` fills the stream and returns false on a failure of its own. False when anything failed.
bool writeFileReplacing (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);
bool writeFileReplacing (const juce::File& target, const void* data, size_t size);

// Reads `file` whole into `destination` when it is a regular file of at most `maxBytes`. A FIFO, a device or a
// socket in its place is refused without waiting for a writer: opening one could block the program for good.
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);
// The same, but a larger regular file is not refused: its first `maxBytes` are read.
bool readRegularFileStart (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);

// Removes the temporary files that replacing writes leave beside their targets when the program is killed
// mid-write: files matching `wildcard` whose name is that of a juce::TemporaryFile ("stem_temp" + hex digits, then
// the extension), once they are older than `minimumAge`. A younger one may belong to a write another running
// instance is making now.
void removeStaleTemporaryFiles (const juce::File& folder, const juce::String& wildcard, bool recursive,
                                juce::RelativeTime minimumAge = juce::RelativeTime::minutes (1));

// True when `file` lies below `folder` (not the folder itself) and its path holds no "." or ".." step.
bool isInside (const juce::File& folder, const juce::File& file);

// `relativePath` taken inside `folder`; '/' and '\' both separate. An empty path gives the folder itself; an
// absolute path, a drive letter or a ".." step gives juce::File() (no file).
juce::File resolveInside (const juce::File& folder, const juce::String& relativePath);

// The path of `file` relative to `folder` with '/' separators; the bare file name when it does not lie inside.
juce::String relativePathInside (const juce::File& folder, const juce::File& file);

// The last step of a stored path, whichever separator it uses.
juce::String lastPathStep (const juce::String& storedPath);

// The file an absolute stored path names, when it is absolute (never relative to a working folder); juce::File()
// otherwise.
juce::File fileFromAbsolutePath (const juce::String& storedPath);
} // namespace statefiles
