#pragma once

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Stage commands by OSC. The receiver thread looks each message's address up as exact text in the command table
// (a wildcard pattern is never matched against anything, so no packet can cost more than a comparison per
// command) and hands the command numbers to the message thread through a queue of fixed size: what does not fit is
// dropped and counted, so a flood costs bounded memory and bounded message-thread time. The socket is bound
// without port reuse, so a port another program holds is refused instead of shared. The one listener is
// registered before the receiver thread ever runs.
class OscCommandReceiver : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>,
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

    // What the receiver thread does with each message it reads (one thread at a time: the queue has one writer).
    void messageArrived (const juce::OSCMessage& message);
    // Runs the commands queued so far (the message thread does this on its own after each arrival).
    void runQueuedCommands();

    // Packets the receiver thread has read and handled: messages, bundles and packets of no OSC form.
    juce::uint64 getPacketsSeen() const noexcept { return packetsSeen.load(); }
    juce::uint64 getDroppedTotal() const noexcept { return droppedTotal.load(); }

private:
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle&) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void reportDrops();

    const std::function<void (int)> runCommand;
    juce::OSCReceiver receiver;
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
