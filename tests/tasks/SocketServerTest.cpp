// The socket against a real news server: INN's nnrpd, started by the test on
// loopback for each connection (inetd style, the connection as its standard input
// and output) with a private configuration, and through a proxy that forwards seven
// bytes at a time.
#include "tests/tasks/SocketTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace sockettest;

namespace {

constexpr const char* kNnrpd = "/usr/lib/news/bin/nnrpd";
constexpr const char* kTdxUtil = "/usr/lib/news/bin/tdx-util";
constexpr const char* kSocat = "/usr/bin/socat";
constexpr int kGroups = 40;

// Starts a program for every connection to a loopback port, the connection as its
// standard input and output; waits for (and if need be ends) them all at the end.
class SpawningServer {
public:
    SpawningServer(std::vector<std::string> argv, std::vector<std::string> env)
        : m_argv(std::move(argv)), m_env(std::move(env))
    {
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~SpawningServer()
    {
        m_stop = true;
        m_acceptor.join();
        for (pid_t pid : m_children) {
            int status;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    InetPort GetPort() const { return m_listener.GetPort(); }
    uint16_t Port() const { return m_listener.Port(); }

private:
    void Accept()
    {
        while (!m_stop) {
            pollfd p{m_listener.ListenFd(), POLLIN, 0};
            if (poll(&p, 1, 50) != 1)
                continue;
            int fd = accept4(m_listener.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, fd, 0);
            posix_spawn_file_actions_adddup2(&actions, fd, 1);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            std::vector<char*> argv, envp;
            for (std::string& a : m_argv)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            for (char** e = environ; *e; ++e)
                envp.push_back(*e);
            for (std::string& e : m_env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            pid_t pid;
            if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
                m_children.push_back(pid);
            posix_spawn_file_actions_destroy(&actions);
            close(fd);
        }
    }

    std::vector<std::string> m_argv;
    std::vector<std::string> m_env;
    LoopbackServer m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<pid_t> m_children;
};

int RunProgram(std::vector<std::string> args, const std::vector<std::string>& env)
{
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// A pass-through filter that takes at most seven bytes a read, as the proxy sends
// them, however many the kernel has gathered meanwhile; it counts the reads.
class SevenByteFilter : public NullWinSockFilter {
public:
    size_t GetFreeSpace() override { return std::min<size_t>(7, NullWinSockFilter::GetFreeSpace()); }
    void CommitReceived(size_t count) override
    {
        ++reads;
        NullWinSockFilter::CommitReceived(count);
    }
    size_t reads = 0;
};

class SocketServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kNnrpd, X_OK) != 0)
            GTEST_SKIP() << "INN2's nnrpd is not installed (Debian package inn2)";
        // nnrpd drops to its run-as user when started as root: make that us.
        passwd* user = getpwuid(geteuid());
        group* grp = getgrgid(getegid());
        ASSERT_TRUE(user && grp);
        std::string dir = testsupport::MakeTempDir("nnrpd");
        for (const char* sub : {"etc", "run", "db", "spool", "log", "tmp", "overview"})
            ASSERT_EQ(mkdir((dir + "/" + sub).c_str(), 0700), 0);
        testsupport::WriteFileText(dir + "/etc/inn.conf",
                                   "domain: localdomain\n"
                                   "pathhost: pelbo.test\n"
                                   "pathnews: /usr/lib/news\n"
                                   "pathetc: " + dir + "/etc\n"
                                   "pathrun: " + dir + "/run\n"
                                   "pathdb: " + dir + "/db\n"
                                   "pathspool: " + dir + "/spool\n"
                                   "pathlog: " + dir + "/log\n"
                                   "pathtmp: " + dir + "/tmp\n"
                                   "pathoverview: " + dir + "/overview\n"
                                   "ovmethod: tradindexed\n"
                                   "hismethod: hisv6\n"
                                   "enableoverview: true\n"
                                   "mta: \"/bin/true %s\"\n"
                                   "nnrpdloadlimit: 0\n"
                                   "runasuser: " + std::string(user->pw_name) + "\n"
                                   "runasgroup: " + std::string(grp->gr_name) + "\n");
        testsupport::WriteFileText(dir + "/etc/readers.conf",
                                   "auth \"local\" {\n  hosts: \"127.0.0.1\"\n  default: \"<local>\"\n}\n"
                                   "access \"local\" {\n  users: \"<local>\"\n  newsgroups: \"*\"\n  access: R\n}\n");
        testsupport::WriteFileText(dir + "/etc/storage.conf",
                                   "method tradspool {\n  newsgroups: *\n  class: 0\n}\n");
        std::string active;
        for (int i = 0; i < kGroups; ++i)
            active += "local.test.group" + std::to_string(i) + " 0000000000 0000000001 y\n";
        testsupport::WriteFileText(dir + "/db/active", active);
        testsupport::WriteFileText(dir + "/db/newsgroups", "");
        m_env = {"INNCONF=" + dir + "/etc/inn.conf"};
        ASSERT_EQ(RunProgram({kTdxUtil, "-c", "-n", "local.test.group0"}, m_env), 0);
        m_nnrpd = std::make_unique<SpawningServer>(std::vector<std::string>{kNnrpd, "-n"}, m_env);
    }

    bool Run(const std::function<bool()>& done, int ms = 5000) { return session.RunUntil(done, ms); }

    // Resolves "localhost", connects to the port, reads the greeting, sends MODE READER,
    // LIST and QUIT, and answers the lines received; the connection must close once.
    std::vector<std::string> Converse(uint16_t port, WinSockFilter* filter = nullptr)
    {
        RecordingSocket socket(&session);
        socket.SetFilter(filter);
        socket.CreateSocket();
        std::vector<std::string> lines;
        const char* commands[] = {"MODE READER\r\n", "LIST\r\n", "QUIT\r\n"};
        size_t next = 0;
        bool inList = false;
        socket.onDone = [&](WinSocket::Op op) {
            switch (op) {
            case WinSocket::GETHOSTBYNAME:
                socket.Connect(socket.GetHostEntry().address, InetPort::FromHost(port), 5000);
                break;
            case WinSocket::CONNECT:
            case WinSocket::SEND:
                socket.ReceiveLine(false, 5000);
                break;
            case WinSocket::RECEIVELINE:
                lines.push_back(socket.GetLine());
                if (lines.back().rfind("215", 0) == 0)
                    inList = true;
                else if (lines.back() == ".")
                    inList = false;
                if (inList)
                    socket.ReceiveLine(false, 5000);
                else if (next < 3)
                    socket.SendString(commands[next++], 5000, false);
                break;
            default:
                break;
            }
        };
        socket.Resolve("localhost", 10000, false);
        EXPECT_TRUE(Run([&] { return socket.Has("close"); })) << socket.Last();
        Run([] { return false; }, 100);
        EXPECT_EQ(socket.Count("close"), 1u);
        EXPECT_EQ(socket.Last(), "close");
        EXPECT_EQ(socket.GetHostEntry().address.ToString(), "127.0.0.1");
        return lines;
    }

    WinSockSession session;
    std::vector<std::string> m_env;
    std::unique_ptr<SpawningServer> m_nnrpd;
};

void ExpectNewsConversation(const std::vector<std::string>& lines)
{
    ASSERT_EQ(lines.size(), size_t(3 + kGroups + 2)) << (lines.empty() ? "" : lines.back());
    EXPECT_TRUE(lines[0].rfind("200 ", 0) == 0 || lines[0].rfind("201 ", 0) == 0) << lines[0];
    EXPECT_TRUE(lines[1].rfind("200 ", 0) == 0 || lines[1].rfind("201 ", 0) == 0) << lines[1];
    EXPECT_EQ(lines[2].substr(0, 4), "215 ");
    for (int i = 0; i < kGroups; ++i)
        EXPECT_EQ(lines[3 + i], "local.test.group" + std::to_string(i) + " 0000000000 0000000001 y");
    EXPECT_EQ(lines[3 + kGroups], ".");
    EXPECT_EQ(lines[4 + kGroups].substr(0, 4), "205 ");
}

TEST_F(SocketServerTest, TalksToANewsServerAndSeesItCloseOnce)
{
    ExpectNewsConversation(Converse(m_nnrpd->Port()));
}

TEST_F(SocketServerTest, LinesCutIntoSevenBytePiecesComeOutWhole)
{
    if (access(kSocat, X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    SpawningServer proxy({kSocat, "-b", "7", "-t", "0.1", "STDIO", "TCP:127.0.0.1:" + std::to_string(m_nnrpd->Port())}, {});
    SevenByteFilter sevenBytes;
    std::vector<std::string> lines = Converse(proxy.Port(), &sevenBytes);
    ExpectNewsConversation(lines);
    size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 2;
    EXPECT_GE(sevenBytes.reads, (bytes + 6) / 7);
}

} // namespace
