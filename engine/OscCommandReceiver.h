#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Stage commands by OSC over UDP. A thread of this class reads each datagram and takes from it only what a stage
// command needs, the address of an OSC message (a message's arguments are never looked at, a bundle runs
// nothing); the framework's OSC reader is not used, as it has undefined behaviour on damaged packets. The address
// is looked up as exact text in the command table (a wildcard pattern is never matched against anything), and the
// command numbers reach the message thread through a queue of fixed size: what does not fit is dropped and
// counted, so a flood costs bounded memory and bounded message-thread time. The socket is bound without port
// reuse, so a port another program holds is refused instead of shared.
class OscCommandReceiver : private juce::Thread,
                           private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    static constexpr int queueCapacity = 64;

    // `runCommand` is called on the message thread with the index of the address a message matched.
    explicit OscCommandReceiver (std::function<void (int command)> runCommand);
    ~OscCommandReceiver() override;

    // Binds UDP `port` (0: any free port) and starts receiving; false when the port cannot be bound. Staying
    // connected, a later call changes nothing.
    bool connect (int port);
    void disconnect();
    bool isConnected() const noexcept { return socket != nullptr; }
    int getBoundPort() const;

    // A message whose address is exactly addresses[i] runs command i; an empty entry never matches. Any thread.
    void setAddresses (const juce::StringArray& addresses);

    // What the receiving thread does with each datagram, and with the address of a message in it (one thread at a
    // time: the queue has one writer).
    void packetArrived (const void* data, size_t size);
    void messageArrived (const juce::String& address);
    // Runs the commands queued so far (the message thread does this on its own after each arrival).
    void runQueuedCommands();

    // The address of an OSC message packet: an OSC string of printable ASCII starting with '/', followed by a type
    // tag string; the empty text for a bundle or anything else.
    static juce::String messageAddress (const void* data, size_t size);

    juce::uint64 getPacketsSeen() const noexcept { return packetsSeen.load(); }
    juce::uint64 getDroppedTotal() const noexcept { return droppedTotal.load(); }

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void reportDrops();

    const std::function<void (int)> runCommand;
    std::unique_ptr<juce::DatagramSocket> socket;

    std::mutex tableLock;
    juce::StringArray table;

    juce::AbstractFifo fifo { queueCapacity };
    std::array<int, queueCapacity> queued {};
    std::atomic<juce::uint64> packetsSeen { 0 }, droppedTotal { 0 };
    std::atomic<juce::uint32> droppedUnreported { 0 };
    juce::uint32 lastReportMs = 0;

    JUCE_DECLARE_NON_COPYABLE (OscCommandReceiver)
};
