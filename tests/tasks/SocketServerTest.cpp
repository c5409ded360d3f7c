// The socket against a real news server: INN's nnrpd, started by the test on
// loopback for each connection (inetd style, the connection as its standard input
// and output) with a private configuration, and through a proxy that forwards seven
// bytes at a time.
#include "tests/tasks/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace sockettest;

namespace {

constexpr const char* kSocat = "/usr/bin/socat";
constexpr int kGroups = NnrpdServer::kGroups;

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
        if (!NnrpdServer::IsInstalled())
            GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
        m_nnrpd.Start();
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
    NnrpdServer m_nnrpd;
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
    ExpectNewsConversation(Converse(m_nnrpd.Port()));
}

TEST_F(SocketServerTest, LinesCutIntoSevenBytePiecesComeOutWhole)
{
    if (access(kSocat, X_OK) != 0)
        GTEST_FAIL() << "socat is not installed (Debian package socat)";
    SpawningServer proxy({kSocat, "-b", "7", "-t", "0.1", "STDIO", "TCP:127.0.0.1:" + std::to_string(m_nnrpd.Port())}, {});
    SevenByteFilter sevenBytes;
    std::vector<std::string> lines = Converse(proxy.Port(), &sevenBytes);
    ExpectNewsConversation(lines);
    size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 2;
    EXPECT_GE(sevenBytes.reads, (bytes + 6) / 7);
}

} // namespace
