/*
 * Starts a message server on a socket path and sends to it, first as the same user and then from a
 * forked child that has switched to another user id. The server's handlers put what they are given
 * into an Inbox under its lock. The test thread only sleeps and looks there, so it has to wait for
 * the expected counts before it reads the lists.
 */
#include "platform/LocalMessages.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Collects what a server receives; waits with a deadline.
struct Inbox {
    std::mutex lock;
    std::vector<platform::LocalMessage> messages;
    std::vector<uint32_t> refused;

    // The counts are minimums, so a test that must rule out extra messages compares the size
    // itself afterwards. The lock is let go before each sleep, or the handlers could not add
    // anything; after ten seconds the answer is false.
    bool WaitFor(size_t messageCount, size_t refusedCount)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (messages.size() >= messageCount && refused.size() >= refusedCount)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

} // namespace

TEST(LocalMessages, MessagesArriveInOrderAndTheSocketIsTheOwners)
{
    std::string dir = testsupport::MakeTempDir("sock");
    // A path longer than a socket address holds is reached through its directory.
    std::string deep = dir + "/" + std::string(120, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    for (const std::string& path : {dir + "/pelbo.sock", deep + "/pelbo.sock"}) {
        Inbox inbox;
        platform::LocalMessageServer server;
        ASSERT_TRUE(server.Start(path, [&](const platform::LocalMessage& m) {
            std::lock_guard<std::mutex> guard(inbox.lock);
            inbox.messages.push_back(m);
        }));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Two calls bring three messages: index 1 shows the order within a call, index 2 the order
        // across calls.
        EXPECT_TRUE(platform::SendLocalMessages(path, {{0, 0}, {4, 0}}));
        EXPECT_TRUE(platform::SendLocalMessages(path, {{10, 0x10002}}));
        ASSERT_TRUE(inbox.WaitFor(3, 0));
        EXPECT_EQ(inbox.messages[1].wParam, 4u);
        EXPECT_EQ(inbox.messages[2].lParam, 0x10002u);
        server.Stop();
        EXPECT_FALSE(testsupport::FileExists(path));
        EXPECT_FALSE(platform::SendLocalMessages(path, {{1, 0}}));  // nobody listens
    }
}

TEST(LocalMessages, AConnectionOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs a second user: runs as the superuser only";
    std::string dir = testsupport::MakeTempDir("sock");
    std::string path = dir + "/pelbo.sock";
    Inbox inbox;
    // Declared after the inbox its handlers refer to, so it is destroyed first, also when a failed
    // assertion returns early.
    platform::LocalMessageServer server;
    ASSERT_TRUE(server.Start(
        path,
        [&](const platform::LocalMessage& m) {
            std::lock_guard<std::mutex> guard(inbox.lock);
            inbox.messages.push_back(m);
        },
        [&](uint32_t uid) {
            std::lock_guard<std::mutex> guard(inbox.lock);
            inbox.refused.push_back(uid);
        }));
    // Opened up, so that the peer check is what refuses the other user.
    chmod(dir.c_str(), 0755);
    chmod(path.c_str(), 0666);
    pid_t child = fork();
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. Exit code
        // 2 tells a failed switch from the result of the send, 0 or 1, either of which the test
        // accepts.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        // _exit leaves without running the destructors and exit handlers the child copied from the
        // test process.
        _exit(platform::SendLocalMessages(path, {{1, 0}}) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2);
    ASSERT_TRUE(inbox.WaitFor(0, 1));
    EXPECT_EQ(inbox.refused, std::vector<uint32_t>{65534});
    // The owner still gets through; the other user's message never arrived.
    EXPECT_TRUE(platform::SendLocalMessages(path, {{7, 0}}));
    ASSERT_TRUE(inbox.WaitFor(1, 1));
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0].wParam, 7u);
}
