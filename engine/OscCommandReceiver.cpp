#include "engine/OscCommandReceiver.h"

#include "engine/ConsoleLog.h"

#include <algorithm>
#include <cstring>

namespace
{
// Dropped commands are told at most this often, so that a flood cannot flood the log as well.
constexpr juce::uint32 reportIntervalMs = 1000;
} // namespace

OscCommandReceiver::OscCommandReceiver (std::function<void (int)> commandRunner)
    : juce::Thread ("OSC stage commands"), runCommand (std::move (commandRunner))
{
}

OscCommandReceiver::~OscCommandReceiver()
{
    disconnect();
    cancelPendingUpdate();
    stopTimer();
}

bool OscCommandReceiver::connect (int port)
{
    if (socket != nullptr)
        return true;
    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    newSocket->setEnablePortReuse (false);
    if (! newSocket->bindToPort (port))
        return false;
    socket = std::move (newSocket);
    startThread();
    return true;
}

void OscCommandReceiver::disconnect()
{
    // The thread ends (it waits at most 100 ms for a datagram) before the socket it reads is closed.
    signalThreadShouldExit();
    stopThread (2000);
    socket.reset();
}

int OscCommandReceiver::getBoundPort() const { return socket != nullptr ? socket->getBoundPort() : -1; }

void OscCommandReceiver::setAddresses (const juce::StringArray& addresses)
{
    const std::lock_guard<std::mutex> lock (tableLock);
    table = addresses;
}

void OscCommandReceiver::run()
{
    constexpr int largestDatagram = 65536;
    juce::HeapBlock<char> buffer (largestDatagram);
    while (! threadShouldExit())
    {
        const int ready = socket->waitUntilReady (true, 100);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        const int bytes = socket->read (buffer.getData(), largestDatagram, false);
        if (bytes < 0)
            return;
        packetArrived (buffer.getData(), (size_t) bytes);
    }
}

juce::String OscCommandReceiver::messageAddress (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    if (size < 8 || size % 4 != 0 || bytes[0] != '/')
        return {};
    const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, size));
    if (nul == nullptr)
        return {};
    const auto length = (size_t) (nul - bytes);
    if (! std::all_of (bytes, nul, [] (char c) { return c > ' ' && c < 127; }))
        return {};
    // The type tag string starts at the next multiple of four and ends within the packet.
    const auto tags = (length / 4 + 1) * 4;
    if (tags >= size || bytes[tags] != ',' || std::memchr (bytes + tags, 0, size - tags) == nullptr)
        return {};
    return juce::String (bytes, length);
}

void OscCommandReceiver::packetArrived (const void* data, size_t size)
{
    ++packetsSeen;
    const auto address = messageAddress (data, size);
    if (address.isNotEmpty())
        messageArrived (address);
}

void OscCommandReceiver::messageArrived (const juce::String& address)
{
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

void OscCommandReceiver::handleAsyncUpdate() { runQueuedCommands(); }

void OscCommandReceiver::timerCallback()
{
    stopTimer();
    reportDrops();
}

void OscCommandReceiver::reportDrops()
{
    if (droppedUnreported.load() == 0)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    const auto since = now - lastReportMs;
    if (since < reportIntervalMs)
    {
        if (! isTimerRunning())
            startTimer ((int) (reportIntervalMs - since));
        return;
    }
    lastReportMs = now;
    consoleLog (LogLevel::warning, "OSC: %u stage commands dropped; they arrived faster than they could run",
                (unsigned) droppedUnreported.exchange (0));
}
