/*
 * Exercises a lock that is found by its name: between threads of one process, between two
 * processes, and under the name derived from a file path. The tests take the lock in one place and
 * try it elsewhere with a short timeout, so that a refused attempt ends soon instead of hanging.
 * The names contain the process id, which keeps test runs going on at the same time apart.
 */
#include "platform/NamedMutex.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
std::string UniqueName(const char* tag)
{
    return std::string("test-") + tag + "-" + std::to_string(getpid());
}
} // namespace

TEST(NamedMutex, ThreadsOfOneProcess)
{
    std::string name = UniqueName("threads");
    std::optional<platform::NamedMutex> held;
    held.emplace(name, 1000);
    ASSERT_TRUE(held->IsHeld());
    {
        // The holding thread takes it again at once.
        platform::NamedMutex again(name, 0);
        EXPECT_TRUE(again.IsHeld());
    }
    // Both start with the value that fails the test, so they must be set by the thread.
    bool otherHeld = true, otherTimedOut = false;
    std::thread([&] {
        platform::NamedMutex other(name, 50);
        otherHeld = other.IsHeld();
        otherTimedOut = other.TimedOut();
    }).join();
    EXPECT_FALSE(otherHeld);
    EXPECT_TRUE(otherTimedOut);

    // Released by the holder, another thread that waits gets it.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        platform::NamedMutex other(name, 5000);
        got = other.IsHeld();
    });
    // Lets the waiter block first. If it starts later it finds the lock free, and the test passes
    // but proves less.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.reset();
    waiter.join();
    EXPECT_TRUE(got);
}

TEST(NamedMutex, OtherProcessAndItsDeath)
{
    // Built before the fork: getpid() differs in the child, which would then lock another name.
    std::string name = UniqueName("process");
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::NamedMutex mine(name, 1000);
        char c = mine.IsHeld() ? 'y' : 'n';
        if (write(pipefd[1], &c, 1) != 1)
            _exit(1);
        // Holds the lock until SIGKILL, which runs no destructor.
        pause();
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock, so the attempt below can't come first.
    ASSERT_EQ(read(pipefd[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    {
        platform::NamedMutex blocked(name, 50);
        EXPECT_FALSE(blocked.IsHeld());
        EXPECT_TRUE(blocked.TimedOut());
    }
    // The kernel releases the lock of a process that dies holding it.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    platform::NamedMutex after(name, 2000);
    EXPECT_TRUE(after.IsHeld());
    close(pipefd[0]);
    close(pipefd[1]);
}

TEST(NamedMutex, FileMutexName)
{
    std::string path = "C:\\data\\junk-" + std::to_string(getpid()) + ".zf";
    FMutex mutex(path, 1000);
    ASSERT_TRUE(mutex.IsHeld());
    bool otherHeld = true;
    std::thread([&] {
        // The name keeps the colon and has an underscore for each backslash.
        platform::NamedMutex other("C:_data_junk-" + std::to_string(getpid()) + ".zf", 20);
        otherHeld = other.IsHeld();
    }).join();
    EXPECT_FALSE(otherHeld);
}
