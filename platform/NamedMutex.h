// Named inter-process mutexes. A name stands for a lock file in the user's private
// runtime directory, taken with flock(2): the kernel releases it when the holding
// process dies, so a crashed holder never blocks the others. Like the mutexes the
// program was designed around, a thread that holds a name may take it again.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class NamedMutex {
public:
    // Waits up to timeoutMs for the mutex. IsHeld tells whether it was obtained;
    // it is not when the wait timed out or the lock file could not be made.
    NamedMutex(const std::string& name, uint32_t timeoutMs);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool IsHeld() const { return m_held; }
    // True when the wait ran out (as opposed to no lock file being available).
    bool TimedOut() const { return m_timedOut; }

private:
    std::string m_name;
    bool m_held = false;
    bool m_timedOut = false;
};

// A lock on a file of a given path (created 0600 when missing), never waited for:
// the kernel drops it when the holder dies. A lock file in a directory stands for
// the directory itself, however its path is spelt (aliases, symbolic links).
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // True when this object now holds the lock; false with errno (EWOULDBLOCK: another
    // open file holds it).
    bool TryLock(const std::string& path);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Whether another open file holds the lock of the path now (false when the file does
// not exist).
bool IsFileLocked(const std::string& path);

// The lock file that stands for a name (tests and diagnostics); empty when the
// private lock directory is not available.
std::string NamedMutexLockPath(const std::string& name);

} // namespace platform

// The named inter-process mutex for one file: its name is the file path with every
// backslash replaced by an underscore; constructing it waits up to the time-out.
class FMutex {
public:
    FMutex(const std::string& path, uint32_t timeoutMs);
    virtual ~FMutex();
    bool IsHeld() const { return m_mutex.IsHeld(); }

private:
    platform::NamedMutex m_mutex;
};
