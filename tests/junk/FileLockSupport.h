// The filter files' locks in tests: a short wait for the junk dictionary's, the lock
// held by another process, a wait until a new write gets a newer file time, and the
// cases of two filters training on one file.
#pragma once

#include "junk/AnnoyFilter.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <csignal>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Waits (without sleeping a fixed time) until a file written now gets a later
// modification time than the file at path has: file times are as coarse as the
// kernel's clock tick.
inline void WaitForNewerFileTime(const std::string& path)
{
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    const std::string probe = path + ".probe";
    for (;;) {
        testsupport::WriteFileText(probe, "x");
        struct stat now;
        ASSERT_EQ(0, stat(probe.c_str(), &now));
        if (now.st_mtim.tv_sec > st.st_mtim.tv_sec ||
            (now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec > st.st_mtim.tv_nsec))
            break;
        std::this_thread::yield();
    }
    unlink(probe.c_str());
}

// Two filters on one file, as two processes have them: this side with unsaved training
// or not, the other side saved after this side read the file or not, and this side
// reloading before its save or saving at once. name: for SCOPED_TRACE.
struct TwoWritersCase {
    bool dirty;
    bool otherSaved;
    bool reloadFirst;
    std::string name;
};

inline std::vector<TwoWritersCase> TwoWritersCases()
{
    std::vector<TwoWritersCase> cases;
    for (bool dirty : {false, true}) {
        for (bool otherSaved : {false, true}) {
            for (bool reloadFirst : {false, true})
                cases.push_back({dirty, otherSaved, reloadFirst,
                                 std::string(dirty ? "this side trained" : "this side clean") +
                                     (otherSaved ? ", the other saved since" : ", the other saved nothing") +
                                     (reloadFirst ? ", reloaded before the save" : ", saved at once")});
        }
    }
    return cases;
}
