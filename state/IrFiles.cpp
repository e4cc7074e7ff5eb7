#include "state/IrFiles.h"

#include "engine/dsp/KwCabIR.h"
#include "state/FreeName.h"
#include "state/PathOrder.h"
#include "state/PresetFile.h"

#include <filesystem>

namespace irfiles
{
namespace
{
// Why a file named as a WAV file does not read as a usable response; empty for any other file. Only usable
// responses are imported, so that everything the list shows can be played.
juce::String whyNotImported (const juce::File& file)
{
    return file.hasFileExtension ("wav") ? KwCabIR::whyUnusable (file) : juce::String();
}

// Copies a folder with everything in it but the WAV files that are no usable responses, whose reasons go to
// `refused`. Links to folders are not followed, so a link back to a folder above (or to the IR folder itself)
// cannot make the copy contain itself.
bool copyFolder (const juce::File& source, const juce::File& target, juce::StringArray& refused)
{
    if (! target.createDirectory())
        return false;
    bool ok = true;
    for (const auto& entry : source.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto destination = target.getChildFile (entry.getFileName());
        if (entry.isDirectory())
            ok = (entry.isSymbolicLink() || copyFolder (entry, destination, refused)) && ok;
        else if (const auto why = whyNotImported (entry); why.isNotEmpty())
            refused.add (why);
        else
            ok = entry.copyFileTo (destination) && ok;
    }
    return ok;
}

// The path with every symbolic link resolved; empty when it does not exist.
std::filesystem::path resolved (const juce::File& file)
{
    std::error_code error;
    auto path = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? std::filesystem::path() : path;
}

// Whether resolved path `inner` is `outer` or lies below it.
bool isSameOrBelow (const std::filesystem::path& outer, const std::filesystem::path& inner)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *o != *i)
            return false;
    return true;
}

juce::String notInsideProblem (const juce::File& target)
{
    return target.getFullPathName() + " does not lie inside the IR folder and is not deleted.";
}
} // namespace

juce::Array<juce::File> listedWavFiles (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    files.removeIf ([] (const juce::File& f) { return f.getFileNameWithoutExtension().isEmpty(); });
    sortByPathIgnoringCase (files);
    return files;
}

bool isStrictlyInside (const juce::File& folder, const juce::File& item)
{
    if (folder == juce::File() || item == juce::File() || ! statefiles::isInside (folder, item))
        return false;
    const auto root = resolved (folder), target = resolved (item);
    return ! root.empty() && ! target.empty() && root != target && isSameOrBelow (root, target);
}

Import importInto (const juce::File& irFolder, const juce::File& chosen)
{
    Import result;
    if (chosen == juce::File() || ! chosen.exists())
        return result;
    // Compared with links resolved, however the chosen path or the IR folder's path is spelt.
    const auto chosenPath = resolved (chosen), rootPath = resolved (irFolder);
    if (chosenPath.empty() || rootPath.empty() || isSameOrBelow (rootPath, chosenPath))
        return result;
    const bool isFolder = chosen.isDirectory();
    if (isFolder && isSameOrBelow (chosenPath, rootPath))
    {
        result.problems.add ("The folder " + chosen.getFullPathName()
                             + " holds the IR folder and cannot be imported into it.");
        return result;
    }

    const auto extension = chosen.getFileExtension();
    result.taken = true;

    if (! isFolder)
        if (const auto why = KwCabIR::whyUnusable (chosen); why.isNotEmpty())
        {
            result.problems.add ("Not imported: " + why);
            return result;
        }

    juce::StringArray existing;
    for (const auto& entry : irFolder.findChildFiles (isFolder ? juce::File::findDirectories : juce::File::findFiles, false))
        existing.add (entry.getFileNameWithoutExtension());
    const auto base = freeName (chosen.getFileNameWithoutExtension(),
                                [&existing] (const juce::String& name) { return existing.contains (name); });

    const auto target = irFolder.getChildFile (isFolder ? base : base + extension);
    juce::StringArray refused;
    const bool copied = isFolder ? copyFolder (chosen, target, refused) : chosen.copyFileTo (target);
    if (! copied)
        result.problems.add ("Could not copy " + chosen.getFullPathName() + " to " + target.getFullPathName() + ".");
    if (! refused.isEmpty())
        result.problems.add ("Not imported from " + chosen.getFileName() + ":\n" + refused.joinIntoString ("\n"));
    result.copied = true;
    return result;
}

juce::File deletionTarget (const juce::File& irFolder, const juce::String& currentPath, const juce::String& defaultPath,
                           bool wholeFolder, juce::String& problem)
{
    if (! wholeFolder && currentPath.equalsIgnoreCase (defaultPath))
        return {};
    if (! juce::File::isAbsolutePath (currentPath))
        return {};
    const auto target = wholeFolder ? juce::File (currentPath).getParentDirectory() : juce::File (currentPath);
    if (wholeFolder && target.getFullPathName().equalsIgnoreCase (irFolder.getFullPathName()))
        return {};
    if (! isStrictlyInside (irFolder, target))
    {
        problem = notInsideProblem (target);
        return {};
    }
    return target;
}

juce::String deleteTarget (const juce::File& irFolder, const juce::File& target, bool wholeFolder)
{
    // Checked again: the folder may have changed while the question was open.
    if (! isStrictlyInside (irFolder, target))
        return notInsideProblem (target);
    if (! (wholeFolder ? target.deleteRecursively (false) : target.deleteFile()))
        return "Could not delete " + target.getFullPathName() + ".";
    return {};
}
} // namespace irfiles
