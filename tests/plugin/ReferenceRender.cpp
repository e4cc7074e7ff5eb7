// The processor's own render, for the plug-in hosting tests, which load the built bundles with the framework's
// plug-in hosting and cannot link the processor themselves (the bundles and this program each carry the
// framework). Run in the hosting test's HOME, so that both see the same data folders.
//
//   veska_reference_render state OUT                       a state with most of the chain switched on
//   veska_reference_render render STATE IN OUT RATE BLOCK  IN (raw float32 mono) through the processor

#include "plugin/HostedProcessor.h"
#include "plugin/HostedRender.h"

#include <cstdlib>
#include <iostream>

namespace
{
int writeState (const juce::File& out)
{
    auto p = makeHostedProcessor();
    for (const auto& [id, value] : hostedrender::stateParameters)
    {
        auto* parameter = p->apvts.getParameter (id);
        if (parameter == nullptr)
            return 3;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    p->cabIR.setIRFile (p->irFolder.getChildFile (hostedrender::stateImpulseResponse).getFullPathName());
    p->editorWidth = hostedrender::stateEditorWidth;
    p->editorHeight = hostedrender::stateEditorHeight;
    juce::MemoryBlock state;
    p->getStateInformation (state);
    return out.replaceWithData (state.getData(), state.getSize()) ? 0 : 4;
}

int render (const juce::File& stateFile, const juce::File& in, const juce::File& out, double rate, int block)
{
    auto p = makeHostedProcessor();
    p->setPlayConfigDetails (2, 2, rate, block);
    juce::MemoryBlock state;
    if (! stateFile.loadFileAsData (state))
        return 3;
    p->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock input;
    if (! in.loadFileAsData (input))
        return 3;
    std::vector<float> signal ((const float*) input.getData(), (const float*) input.getData() + input.getSize() / sizeof (float));
    const auto output = hostedrender::renderLikeTheHost (*p, signal, rate, block);
    return out.replaceWithData (output.data(), output.size() * sizeof (float)) ? 0 : 4;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() == 2 && args[0] == "state")
        return writeState (args[1]);
    if (args.size() == 6 && args[0] == "render")
        return render (args[1], args[2], args[3], args[4].getDoubleValue(), args[5].getIntValue());
    std::cerr << "usage: veska_reference_render state OUT | render STATE IN OUT RATE BLOCK\n";
    return 2;
}
