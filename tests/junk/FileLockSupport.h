// The junk dictionary file's lock in tests: a short wait for it, and the lock held by
// another process.
#pragma once

#include "junk/AnnoyFilter.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Lets a save or load give up on a held lock in 200 ms instead of the program's wait.
struct ShortMutexWait {
    ShortMutexWait() : saved(AnnoyFilter::s_fileMutexTimeoutMs) { AnnoyFilter::s_fileMutexTimeoutMs = 200; }
    ~ShortMutexWait() { AnnoyFilter::s_fileMutexTimeoutMs = saved; }
    uint32_t saved;
};

// A child process takes the file's lock and keeps it until this object goes. The
// constructor returns once the child says whether it got the lock (IsHeld), never
// after a guessed sleep.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const std::string& path)
    {
        if (pipe(m_ready) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            FMutex held(path, 1000);
            char c = held.IsHeld() ? 'y' : 'n';
            (void)!write(m_ready[1], &c, 1);
            pause();
            _exit(0);
        }
        char c = 0;
        m_held = m_child > 0 && read(m_ready[0], &c, 1) == 1 && c == 'y';
    }
    ~LockHeldElsewhere()
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_ready[0] >= 0) {
            close(m_ready[0]);
            close(m_ready[1]);
        }
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    bool IsHeld() const { return m_held; }

private:
    int m_ready[2] = {-1, -1};
    pid_t m_child = -1;
    bool m_held = false;
};
