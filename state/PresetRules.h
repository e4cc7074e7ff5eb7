#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>

class KwPluginAudioProcessor;

// Why a save-as name cannot become a preset file name, or the empty text when it can. The name becomes the file
// name in the user folder, so it must not lead anywhere else: no separators, no "..", no leading dot, no control
// characters, and not blank.
juce::String presetNameProblem (const juce::String& name);

// The rules of the preset files the preset bar lists, imports and compares with the sound.
namespace presetrules
{
// The preset file as the loader reads it: capped, in the container, rooted in the state's tag (any letter case).
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file);

// The impulse response a stored relative path names; a path that would leave the IR folder names the folder itself,
// which is no file, so the cabinet takes its default.
juce::File irFileNamed (const juce::File& irFolder, const juce::String& relativePath);

// What importing chosen preset files came to: the names of those that are no presets, and of those that could not
// be copied.
struct Import
{
    juce::StringArray refused, failed;
};

// Chosen files that read as presets become active when they lie in the factory or user folder already (`activate`
// with `listed` true); any other is copied into the user folder under a plain name no file there has, and made
// active when it was chosen alone (`listed` false). `userFiles` are the user folder's presets as listed.
Import importPresetFiles (const juce::Array<juce::File>& chosen, const juce::File& factoryFolder,
                          const juce::File& userFolder, const juce::Array<juce::File>& userFiles,
                          const std::function<void (const juce::File& file, bool listed)>& activate);

// Whether the processor's sound differs from its active preset file: a parameter other than the global ones more
// than 0.01 away from what loading the file would give it, or another impulse response than the load would pick.
// The file is read again only when its path, modification time or size changed.
class ActivePresetComparison
{
public:
    bool soundDiffers (const KwPluginAudioProcessor& processor);

private:
    juce::String path;
    juce::Time modified;
    juce::int64 size = -1;
    bool readable = false;
    std::map<juce::String, float> stored; // "value" of each parameter the file names
    juce::String storedIr;
};
} // namespace presetrules
