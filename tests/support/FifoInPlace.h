#pragma once

// A FIFO where the program expects one of its files, and a way to run a reading step against it that cannot hang
// the test: a step still blocked in open() after the time limit is let go by opening the FIFO for writing, so a
// program that waits on it fails the test instead of stopping the run.

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testutil
{
class FifoInPlace
{
public:
    explicit FifoInPlace (const juce::File& place) : file (place)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
    }

    ~FifoInPlace() { release(); }

    bool isMade() const { return made; }

    bool isStillThere() const
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    // True when `step` ended within `limit` by itself.
    bool finishesWithin (const std::function<void()>& step, std::chrono::milliseconds limit)
    {
        std::atomic<bool> done { false };
        std::thread worker ([&] {
            step();
            done = true;
        });
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const bool inTime = done;
        while (! done)
        {
            release();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        worker.join();
        return inTime;
    }

private:
    // A writer that opens and closes lets a reader blocked in open() go on; it then reads an empty file.
    void release() const
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }

    juce::File file;
    bool made = false;
};
} // namespace testutil
