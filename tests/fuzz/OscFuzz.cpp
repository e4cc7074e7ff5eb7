// OSC packets as a network peer sends them, through the stage-command receiver's own path: the reading of the
// datagram, the exact address lookup and the bounded queue to the message thread (this one).

#include "engine/OscCommandReceiver.h"
#include "state/StageMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never deleted: JUCE's singletons must outlive whatever libFuzzer tears down at exit.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    static auto* receiver = [] {
        const auto keys = stagemode::commandKeys();
        auto* r = new OscCommandReceiver ([count = keys.size()] (int command) {
            if (command < 0 || command >= count)
                __builtin_trap();
        });
        juce::StringArray addresses;
        for (const auto& key : keys)
            addresses.add ("/VESKA/" + key);
        r->setAddresses (addresses);
        return r;
    }();

    const auto address = OscCommandReceiver::messageAddress (data, size);
    if (address.isNotEmpty() && (address[0] != '/' || (size_t) address.length() >= size))
        __builtin_trap();
    receiver->packetArrived (data, size);
    receiver->runQueuedCommands();
    return 0;
}
