#include "platform/FileSyncer.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

struct FileSyncer::State {
    FileHandle file;
    std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool stop = false;
    uint32_t error = 0;
    // Started by the first request: a file that is never synced early costs nothing.
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return wanted || stop; });
            if (!wanted)
                return;
            wanted = false;
            lock.unlock();
            uint32_t failed = 0;
            FlushFile(file, &failed);
            lock.lock();
            if (error == 0)
                error = failed;
        }
    }
};

FileSyncer::FileSyncer(FileHandle file) : m_state(std::make_unique<State>())
{
    m_state->file = file;
}

FileSyncer::~FileSyncer()
{
    Finish();
}

void FileSyncer::Request()
{
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stop)
        return;
    s.wanted = true;
    if (s.thread.joinable()) {
        s.wake.notify_one();
        return;
    }
    try {
        s.thread = std::thread([&s] { s.Run(); });
    } catch (const std::system_error&) {
        // No thread to spare: the owner's closing sync does it all, as without early syncs.
        s.wanted = false;
    }
}

uint32_t FileSyncer::Finish()
{
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stop = true;
    }
    s.wake.notify_one();
    if (s.thread.joinable())
        s.thread.join();
    return s.error;
}

} // namespace platform
