// The stage-mode reader on arbitrary bytes as the text of "StageMode.json": the parsing, upgrade and
// command-table building the processor runs at start-up, without writing any file.

#include "state/StageCommands.h"
#include "state/StageMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never deleted: JUCE's singletons must outlive whatever libFuzzer tears down at exit.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    static const auto commandIds = stagemode::commandKeys();

    auto parsed = stagemode::parseDocument (data, size);
    auto document = parsed.problem.isEmpty() ? parsed.document : stagemode::createDefaultDocument();
    stagemode::upgradeDocument (document, [&document] { juce::ignoreUnused (stagemode::toFileText (document)); });
    if (! stagemode::isUsableDocument (document))
        __builtin_trap();

    const auto tables = buildStageModeTables (document, commandIds);
    if (tables.oscAddresses.size() != commandIds.size() || tables.listenAddresses.size() != commandIds.size())
        __builtin_trap();
    int silent = 0;
    for (const auto& address : tables.listenAddresses)
        silent += address.isEmpty() ? 1 : 0;
    if (silent != tables.refused.size())
        __builtin_trap();
    for (int i = 0; i < commandIds.size(); ++i)
        juce::ignoreUnused (tables.midiMapping.mappingText (i, true));
    for (int scene = 0; scene < stagemode::numScenes; ++scene)
        juce::ignoreUnused (stagemode::slotPresetName (document, scene, scene % 7 - 1));
    return 0;
}
