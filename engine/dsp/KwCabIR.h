#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Interface the processor's chain calls; the unit passes audio through unchanged until it is built.
class KwCabIR
{
public:
    void prepare (double sampleRate, int blockSize) { juce::ignoreUnused (sampleRate, blockSize); }
    void bind (juce::AudioProcessorValueTreeState& state) { juce::ignoreUnused (state); }
    void setDefaultIRFile (const juce::File& file) { defaultIRPath = currentIRPath = file.getFullPathName(); }
    // A path that is empty or names no existing file selects the default.
    void setIRFile (const juce::String& path)
    {
        if (path != currentIRPath)
            currentIRPath = path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile()
                                ? path
                                : defaultIRPath;
    }
    bool isOn() const noexcept { return false; }
    // Convolves the first `processedChannels` channels, then applies the output gain to every channel.
    void process (juce::dsp::AudioBlock<float>& block, int processedChannels) noexcept { juce::ignoreUnused (block, processedChannels); }
    void reset() noexcept {}

    juce::String defaultIRPath, currentIRPath;
};
