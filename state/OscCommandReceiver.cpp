#include "state/OscCommandReceiver.h"

#include "engine/ConsoleLog.h"

namespace
{
// Dropped commands are told at most this often, so that a flood cannot flood the log as well.
constexpr juce::uint32 reportIntervalMs = 1000;
} // namespace

OscCommandReceiver::OscCommandReceiver (std::function<void (int)> commandRunner)
    : runCommand (std::move (commandRunner))
{
    receiver.addListener (this);
    receiver.registerFormatErrorHandler ([this] (const char*, int) { ++packetsSeen; });
}

OscCommandReceiver::~OscCommandReceiver()
{
    disconnect();
    cancelPendingUpdate();
    stopTimer();
    receiver.removeListener (this);
}

bool OscCommandReceiver::connect (int port)
{
    if (socket != nullptr)
        return true;
    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    newSocket->setEnablePortReuse (false);
    if (! newSocket->bindToPort (port) || ! receiver.connectToSocket (*newSocket))
        return false;
    socket = std::move (newSocket);
    return true;
}

void OscCommandReceiver::disconnect()
{
    // The receiver thread ends before the socket it reads is closed.
    receiver.disconnect();
    socket.reset();
}

int OscCommandReceiver::getBoundPort() const { return socket != nullptr ? socket->getBoundPort() : -1; }

void OscCommandReceiver::setAddresses (const juce::StringArray& addresses)
{
    const std::lock_guard<std::mutex> lock (tableLock);
    table = addresses;
}

void OscCommandReceiver::messageArrived (const juce::OSCMessage& message)
{
    const auto address = message.getAddressPattern().toString();
    int command = -1;
    if (address.isNotEmpty())
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        command = table.indexOf (address);
    }
    if (command < 0)
        return;

    const auto scope = fifo.write (1);
    if (scope.blockSize1 == 1)
        queued[(size_t) scope.startIndex1] = command;
    else
    {
        ++droppedTotal;
        ++droppedUnreported;
    }
    triggerAsyncUpdate();
}

void OscCommandReceiver::runQueuedCommands()
{
    // Only what is queued now: commands arriving meanwhile wait for the next turn of the message loop.
    const int ready = fifo.getNumReady();
    for (int i = 0; i < ready; ++i)
    {
        // The inner scope frees the slot before the command runs, so a long command does not hold
        // it.
        int command = -1;
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 == 1)
                command = queued[(size_t) scope.startIndex1];
        }
        if (command >= 0 && runCommand)
            runCommand (command);
    }
    reportDrops();
}

void OscCommandReceiver::oscMessageReceived (const juce::OSCMessage& message)
{
    ++packetsSeen;
    messageArrived (message);
}

void OscCommandReceiver::oscBundleReceived (const juce::OSCBundle&)
{
    // Stage commands come as single messages; a bundle runs nothing.
    ++packetsSeen;
}

void OscCommandReceiver::handleAsyncUpdate() { runQueuedCommands(); }

void OscCommandReceiver::timerCallback()
{
    // Timers repeat, so this one is stopped first; reportDrops() starts it again if it is still
    // too early.
    stopTimer();
    reportDrops();
}

void OscCommandReceiver::reportDrops()
{
    if (droppedUnreported.load() == 0)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the millisecond counter wraps. With 400 ms gone, the
    // timer is set for the remaining 600.
    const auto since = now - lastReportMs;
    if (since < reportIntervalMs)
    {
        if (! isTimerRunning())
            startTimer ((int) (reportIntervalMs - since));
        return;
    }
    lastReportMs = now;
    // The exchange reads and clears in one step, so a drop counted meanwhile goes into the next
    // report.
    consoleLog (1, "OSC: %u stage commands dropped; they arrived faster than they could run",
                (unsigned) droppedUnreported.exchange (0));
}
