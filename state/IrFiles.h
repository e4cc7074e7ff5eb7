#pragma once

#include <juce_core/juce_core.h>

// The impulse-response files of the IR folder as the cabinet card manages them: what the list shows, importing
// copies, and deleting. Everything is checked with symbolic links resolved, so that nothing outside the folder is
// ever written or deleted through a link, however the paths are spelt.
namespace irfiles
{
// The WAV files directly in `folder` that give a list item (a name without extension that is not empty), sorted.
juce::Array<juce::File> listedWavFiles (const juce::File& folder);

// True when `item`, with every symbolic link resolved, lies below `folder` (resolved likewise), not being it.
bool isStrictlyInside (const juce::File& folder, const juce::File& item);

// What importing a chosen file or folder came to.
struct Import
{
    bool taken = false;  // the choice was taken up (the next chooser starts beside it)
    bool copied = false; // a copy was made or tried: the folder's list is read again
    juce::StringArray problems; // to be told, in order
};

// Copies `chosen` into `irFolder` under a name that clashes with nothing there; WAV files that are no usable
// responses are left out and told. Something already in the IR folder, or a folder that holds it, is not copied.
Import importInto (const juce::File& irFolder, const juce::File& chosen);

// The file (or, for `wholeFolder`, the folder holding it) that deleting the response in use would remove; no file
// when there is nothing to delete: the default response, a relative path, or the IR folder itself. `problem` is
// set when the target lies outside the IR folder.
juce::File deletionTarget (const juce::File& irFolder, const juce::String& currentPath, const juce::String& defaultPath,
                           bool wholeFolder, juce::String& problem);

// Deletes a target deletionTarget gave, checked again; the problem to tell, or empty.
juce::String deleteTarget (const juce::File& irFolder, const juce::File& target, bool wholeFolder);
} // namespace irfiles
