// The asynchronous socket and its session against servers on loopback run by the
// test itself.
#include "tests/tasks/SocketTestSupport.h"

#include "base/StartLog.h"
#include "settings/Params.h"
#include "tasks/net/WinSockErrors.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace sockettest;

namespace {

void PauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Holds a server thread until the test opens it. The waiter holds the state by a
// copy of the future, so the gate may go while the thread is still waking.
class SocketGate {
public:
    void Open() { m_promise.set_value(); }
    void Wait()
    {
        std::shared_future<void> opened = m_opened;
        opened.wait_for(std::chrono::seconds(10));
    }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_opened = m_promise.get_future().share();
};

// Reads until the client closes: keeps a server's side of the connection open.
void DrainUntilClosed(int fd)
{
    char buffer[4096];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

class SocketTest : public ::testing::Test {
protected:
    // A socket connected to the test server, which runs serve on its side.
    std::unique_ptr<RecordingSocket> Connected(std::function<void(int)> serve)
    {
        server.Serve(std::move(serve));
        auto socket = std::make_unique<RecordingSocket>(&session);
        socket->CreateSocket();
        socket->Connect(Loopback(), server.GetPort(), 5000);
        EXPECT_TRUE(Run([&] { return socket->Has("done CONNECT"); }));
        return socket;
    }
    bool Run(const std::function<bool()>& done, int ms = 5000) { return session.RunUntil(done, ms); }
    void Idle(int ms)
    {
        session.RunUntil([] { return false; }, ms);
    }
    // Receives lines until count have come (or the time is up).
    std::vector<std::string> ReadLines(RecordingSocket& socket, size_t count)
    {
        std::vector<std::string> lines;
        socket.onDone = [&](WinSocket::Op op) {
            if (op != WinSocket::RECEIVELINE)
                return;
            lines.push_back(socket.GetLine());
            if (lines.size() < count)
                socket.ReceiveLine(false, 5000);
        };
        socket.ReceiveLine(false, 5000);
        Run([&] { return lines.size() >= count; });
        socket.onDone = nullptr;
        return lines;
    }

    // Short ticks keep the time-out tests fast.
    WinSockSession session{0x0101, 20};
    LoopbackServer server;
};

TEST_F(SocketTest, LinesSplitAcrossReadsComeOutWhole)
{
    auto socket = Connected([](int fd) {
        WriteText(fd, "200 hello\r");  // CR at the end of one read, LF at the start of the next
        PauseMs(40);
        WriteText(fd, "\nsecond");
        PauseMs(40);
        WriteText(fd, " line\r\nthird\r\nfourth\r\na\rb\r\n\r\nlast\r");
        PauseMs(40);
        WriteText(fd, "\n");
        DrainUntilClosed(fd);
    });
    std::vector<std::string> expected = {"200 hello", "second line", "third", "fourth", "a\rb", "", "last"};
    EXPECT_EQ(ReadLines(*socket, expected.size()), expected);
}

TEST_F(SocketTest, DataWaitForAReceiveAndTheCloseIsReportedOnceAfterThem)
{
    auto socket = Connected([](int fd) { WriteText(fd, "one\r\ntwo\r\n"); });  // then closes
    double cpu = ThreadCpuMs();
    Idle(400);
    // Nothing reads, so nothing is reported: neither the data nor the close behind them,
    // and waiting for them costs no processor time.
    EXPECT_EQ(socket->events, (std::vector<std::string>{"done CONNECT"}));
    EXPECT_LT(ThreadCpuMs() - cpu, 40.0);

    EXPECT_EQ(ReadLines(*socket, 1), (std::vector<std::string>{"one"}));
    Idle(100);
    EXPECT_EQ(socket->Count("close"), 0u);
    EXPECT_EQ(ReadLines(*socket, 1), (std::vector<std::string>{"two"}));
    ASSERT_TRUE(Run([&] { return socket->Has("close"); }));
    Idle(100);
    EXPECT_EQ(socket->events,
              (std::vector<std::string>{"done CONNECT", "done RECEIVELINE", "done RECEIVELINE", "close"}));
    EXPECT_FALSE(socket->IsOpen());
}

TEST_F(SocketTest, AnIdleConnectionCostsNoCpuEvenWithUnreadData)
{
    SocketGate done;
    auto socket = Connected([&](int fd) {
        WriteText(fd, "unread\r\n");
        done.Wait();
    });
    Idle(100);
    double cpu = ThreadCpuMs();
    Idle(500);
    EXPECT_LT(ThreadCpuMs() - cpu, 40.0);
    EXPECT_EQ(ReadLines(*socket, 1), (std::vector<std::string>{"unread"}));
    done.Open();
    ASSERT_TRUE(Run([&] { return socket->Has("close"); }));
}

TEST_F(SocketTest, APeerResetIsACloseWhileReceivingAndAnErrorWhileSending)
{
    {
        auto socket = Connected([](int fd) {
            PauseMs(50);
            ResetConnection(fd);
        });
        socket->ReceiveLine(false, 5000);
        ASSERT_TRUE(Run([&] { return socket->Has("close"); }));
        Idle(100);
        EXPECT_EQ(socket->Count("close"), 1u);
        EXPECT_EQ(socket->events.size(), 2u) << socket->Last();
    }
    {
        testsupport::ScopedStrings strings({{10773, "The server reset the connection"}});
        auto socket = Connected([](int fd) {
            char buffer[1000];
            (void)!recv(fd, buffer, sizeof buffer, 0);
            ResetConnection(fd);
        });
        std::string big(8 << 20, 'x');
        socket->SendBuffer(big.data(), big.size(), 5000, false);
        // The send fails with the reset (no signal ends the process) and the close
        // follows once.
        ASSERT_TRUE(Run([&] { return socket->Has("close"); }));
        Idle(100);
        EXPECT_EQ(socket->Count("close"), 1u);
        EXPECT_FALSE(socket->Has("done SEND"));
        bool failed = false;
        for (const std::string& event : socket->events)
            failed |= event.rfind("exception " + WinSockErrorText(WSE_CONNRESET), 0) == 0;
        EXPECT_TRUE(failed) << socket->events.front() << " / " << socket->Last();
    }
}

TEST_F(SocketTest, RefusedConnectsAndTimeOuts)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &length);
    close(probe);  // nobody listens there now
    RecordingSocket refused(&session);
    refused.CreateSocket();
    refused.Connect(Loopback(), InetPort::FromNetwork(sa.sin_port), 5000);
    ASSERT_TRUE(Run([&] { return !refused.events.empty(); }));
    std::string refusal = refused.events.front();
    EXPECT_TRUE(refusal == "winsock CONNECT 10061" || refusal == "error CONNECT 10061") << refusal;

    SocketGate done;
    auto silent = Connected([&](int) { done.Wait(); });
    struct Case {
        uint32_t timeoutMs;
        bool expires;
    } cases[] = {{30, true}, {0, false}, {0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        silent->events.clear();
        silent->ReceiveLine(false, c.timeoutMs);
        Run([&] { return !silent->events.empty(); }, c.expires ? 5000 : 300);
        EXPECT_EQ(silent->Has("timeout RECEIVELINE"), c.expires) << c.timeoutMs;
        EXPECT_EQ(silent->GetOperation(), c.expires ? WinSocket::IDLE : WinSocket::RECEIVELINE);
    }
    done.Open();
}

// A reply that came while the thread was held up elsewhere (longer than the time-out)
// is read when the loop looks again, not reported late.
TEST_F(SocketTest, AReplyThatArrivedWhileTheLoopWasHeldIsReadNotTimedOut)
{
    SocketGate send, written, done;
    auto socket = Connected([&](int fd) {
        send.Wait();
        WriteText(fd, "211 here\r\n");
        written.Open();
        done.Wait();
    });
    socket->events.clear();
    socket->ReceiveLine(false, 300);
    Idle(30);  // the receive is under way and waits
    ASSERT_TRUE(socket->events.empty());
    // The loop is not served: first a tick waits (the session ticks every 20 ms), then
    // the reply (on loopback it is readable once written), then more ticks past the
    // time-out.
    PauseMs(30);
    send.Open();
    written.Wait();
    PauseMs(400);
    ASSERT_TRUE(Run([&] { return !socket->events.empty(); }));
    EXPECT_EQ(socket->events, (std::vector<std::string>{"done RECEIVELINE"}));
    EXPECT_EQ(socket->GetLine(), "211 here");
    done.Open();
}

// Bytes of a fixed random pattern whose period (a prime) is no multiple of any chunk
// size, so lost, repeated or reordered chunks show.
class PatternReceiver : public WinSockReceiver {
public:
    static constexpr size_t kPeriod = 65521;
    static const std::vector<char>& Pattern()
    {
        static const std::vector<char> pattern = [] {
            std::vector<char> p(kPeriod * 2);
            uint32_t x = 2463534242u;
            for (char& c : p) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                c = char(x);
            }
            std::copy(p.begin(), p.begin() + kPeriod, p.begin() + kPeriod);
            return p;
        }();
        return pattern;
    }
    bool OnReceive(const char* data, size_t length) override
    {
        maxChunk = std::max(maxChunk, length);
        while (length > 0 && intact) {
            size_t n = std::min(length, kPeriod);
            intact = memcmp(data, Pattern().data() + received % kPeriod, n) == 0;
            received += n, data += n, length -= n;
        }
        return declineAfter == 0 || received < declineAfter;
    }

    uint64_t received = 0;
    size_t maxChunk = 0;
    bool intact = true;
    uint64_t declineAfter = 0;
};

// A receiver that offers its own room: the socket receives into it, and the bytes
// are checked as OnReceive checks them.
class RoomPatternReceiver : public PatternReceiver {
public:
    // Not a multiple of the pattern's period nor of the socket's buffer.
    static constexpr size_t kRoom = 100003;
    char* ReceiveRoom(size_t& size) override
    {
        size = kRoom;
        return room.data();
    }
    bool ReceivedInRoom(size_t length) override
    {
        ++roomReads;
        maxRoomRead = std::max(maxRoomRead, length);
        const size_t chunk = maxChunk;
        const bool more = OnReceive(room.data(), length);
        maxChunk = chunk;
        return more;
    }

    std::vector<char> room = std::vector<char>(kRoom);
    uint64_t roomReads = 0;
    size_t maxRoomRead = 0;
};

// Through the socket's buffer or straight into a receiver's room (also behind a reply
// line whose read brought the stream's first bytes into the buffer): every byte once,
// in order, and no read larger than the buffer's rounds at one event would take.
TEST_F(SocketTest, AStreamedHundredMegabytesArriveByteExactBeforeTheClose)
{
    constexpr uint64_t kTotal = 100ull << 20;
    struct Case {
        bool room;
        bool lineFirst;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", line first " << c.lineFirst);
        auto socket = Connected([c](int fd) {
            const std::vector<char>& pattern = PatternReceiver::Pattern();
            std::string first = c.lineFirst ? "222 body follows\r\n" : "";
            first.append(pattern.data(), 1000);
            if (!WriteAll(fd, first.data(), first.size()))
                return;
            for (uint64_t sent = 1000; sent < kTotal;) {
                size_t n = size_t(std::min<uint64_t>(kTotal - sent, PatternReceiver::kPeriod));
                if (!WriteAll(fd, pattern.data() + sent % PatternReceiver::kPeriod, n))
                    return;
                sent += n;
            }
        });
        if (c.lineFirst) {
            ASSERT_EQ(ReadLines(*socket, 1), (std::vector<std::string>{"222 body follows"}));
        }
        RoomPatternReceiver roomReceiver;
        PatternReceiver plainReceiver;
        PatternReceiver& receiver = c.room ? roomReceiver : plainReceiver;
        uint64_t atClose = 0;
        socket->onClose = [&] { atClose = receiver.received; };
        socket->ReceiveStream(&receiver, false, 10000);
        ASSERT_TRUE(Run([&] { return socket->Has("close"); }, 60000));
        EXPECT_EQ(atClose, kTotal);
        EXPECT_TRUE(receiver.intact);
        EXPECT_LE(receiver.maxChunk, NullWinSockFilter::kBufferSize);
        if (c.room) {
            EXPECT_GT(roomReceiver.roomReads, 0u);
            EXPECT_LE(roomReceiver.maxRoomRead, WinSocket::kStreamReadRounds * NullWinSockFilter::kBufferSize);
        }
        std::vector<std::string> events{"done CONNECT", "close"};
        if (c.lineFirst)
            events.insert(events.begin() + 1, "done RECEIVELINE");
        EXPECT_EQ(socket->events, events);
    }
}

// A filter of its own (as TLS has) decides what a read takes: a receiver's room is
// passed by, and every byte goes through the filter.
TEST_F(SocketTest, AStreamThroughAFilterOfItsOwnIsNotReceivedIntoTheRoom)
{
    struct SmallReads : NullWinSockFilter {
        size_t GetFreeSpace() override { return std::min<size_t>(7, NullWinSockFilter::GetFreeSpace()); }
    } filter;
    constexpr size_t kTotal = 70000;
    auto socket = Connected([](int fd) {
        WriteAll(fd, PatternReceiver::Pattern().data(), kTotal);
    });
    socket->SetFilter(&filter);
    RoomPatternReceiver receiver;
    socket->ReceiveStream(&receiver, false, 10000);
    ASSERT_TRUE(Run([&] { return socket->Has("close"); }, 20000));
    EXPECT_EQ(receiver.received, kTotal);
    EXPECT_TRUE(receiver.intact);
    EXPECT_EQ(receiver.roomReads, 0u);
    EXPECT_LE(receiver.maxChunk, 7u);
    socket->SetFilter(nullptr);
}

TEST_F(SocketTest, AReceiverThatDeclinesEndsTheReceptionWithItsChunkConsumed)
{
    auto socket = Connected([](int fd) {
        WriteText(fd, "abcdef");
        PauseMs(60);
        WriteText(fd, "ghi\r\n");
        DrainUntilClosed(fd);
    });
    struct Decliner : WinSockReceiver {
        bool OnReceive(const char* data, size_t length) override
        {
            seen.append(data, length);
            return false;
        }
        std::string seen;
    } decliner;
    socket->ReceiveStream(&decliner, false, 5000);
    ASSERT_TRUE(Run([&] { return socket->Has("done RECEIVESTREAM"); }));
    EXPECT_EQ(decliner.seen, "abcdef");
    EXPECT_EQ(ReadLines(*socket, 1), (std::vector<std::string>{"ghi"}));
}

// A stream whose data end inside a read (the next reply already behind them, as when
// commands go out back to back): the bytes behind the end are the next reply's, read
// as its line, whether the stream came through the socket's buffer or its own room.
TEST_F(SocketTest, BytesBehindAStreamsEndAreKeptForTheNextReply)
{
    struct EndMarkReceiver : WinSockReceiver {
        bool OnReceive(const char* data, size_t length) override
        {
            seen.append(data, length);
            const size_t end = seen.find("END");
            if (end == std::string::npos)
                return true;
            unused = seen.size() - (end + 3);
            seen.resize(end);
            return false;
        }
        char* ReceiveRoom(size_t& size) override
        {
            size = useRoom ? room.size() : 0;
            return useRoom ? room.data() : nullptr;
        }
        bool ReceivedInRoom(size_t length) override { return OnReceive(room.data(), length); }
        size_t UnusedTail() const override { return unused; }
        bool useRoom = false;
        std::vector<char> room = std::vector<char>(65536);
        std::string seen;
        size_t unused = 0;
    };
    for (bool useRoom : {false, true}) {
        SCOPED_TRACE(useRoom ? "room" : "buffer");
        const std::string data(10000, 'x');
        auto socket = Connected([&data](int fd) {
            WriteText(fd, data + "END220 next\r\nmore\r\n");
            DrainUntilClosed(fd);
        });
        // The whole write is there before the reception starts: one read takes it.
        Idle(100);
        EndMarkReceiver receiver;
        receiver.useRoom = useRoom;
        socket->ReceiveStream(&receiver, false, 5000);
        ASSERT_TRUE(Run([&] { return socket->Has("done RECEIVESTREAM"); }));
        EXPECT_EQ(receiver.seen, data);
        EXPECT_EQ(ReadLines(*socket, 2), (std::vector<std::string>{"220 next", "more"}));
    }
}

TEST_F(SocketTest, LookUpsRunOneAtATimeAndACancelledAnswerIsDropped)
{
    RecordingSocket real(&session);
    real.Resolve("localhost", 10000, false);
    ASSERT_TRUE(Run([&] { return !real.events.empty(); }));
    EXPECT_EQ(real.Last(), "done GETHOSTBYNAME");
    EXPECT_EQ(real.GetHostEntry().address.ToString(), "127.0.0.1");

    SocketGate slow;
    std::atomic<int> calls{0};
    session.SetResolveFunction([&](bool, const std::string& name, InetAddress, HostEntry& entry) {
        ++calls;
        if (name == "slow")
            slow.Wait();
        if (name == "nowhere")
            return int(WSE_HOST_NOT_FOUND);
        entry.name = name;
        entry.address.Parse(name == "slow" ? "10.0.0.1" : "10.0.0.2");
        return 0;
    });
    RecordingSocket first(&session), second(&session);
    first.Resolve("slow", 10000, false);
    second.Resolve("fast", 10000, false);
    Idle(100);
    EXPECT_TRUE(second.events.empty());  // waits behind the first look-up
    first.Resolve("fast", 10000, false);  // cancels "slow"
    slow.Open();
    ASSERT_TRUE(Run([&] { return first.Has("done GETHOSTBYNAME") && second.Has("done GETHOSTBYNAME"); }));
    Idle(50);
    EXPECT_EQ(first.events, (std::vector<std::string>{"done GETHOSTBYNAME"}));
    EXPECT_EQ(first.GetHostEntry().address.ToString(), "10.0.0.2");

    // A name not found is asked again each tick until the time-out, with the retry flag.
    calls = 0;
    first.events.clear();
    first.Resolve("nowhere", 400, true);
    ASSERT_TRUE(Run([&] { return !first.events.empty(); }));
    EXPECT_EQ(first.events, (std::vector<std::string>{"timeout GETHOSTBYNAME"}));
    EXPECT_GE(calls.load(), 2);
    calls = 0;
    first.events.clear();
    first.Resolve("nowhere", 150, false);
    ASSERT_TRUE(Run([&] { return !first.events.empty(); }));
    EXPECT_EQ(first.events, (std::vector<std::string>{"error GETHOSTBYNAME 11001"}));
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(SocketTest, ADeferredDeletionHappensAfterTheHandlerAndDropsLaterMessages)
{
    int before = RecordingSocket::destroyed;
    auto owned = Connected([](int fd) {
        WriteText(fd, "x\r\n");
        DrainUntilClosed(fd);
    });
    RecordingSocket* socket = owned.release();
    bool destroyedInHandler = true;
    socket->onDone = [&](WinSocket::Op) {
        socket->PostKick(WinSocket::EV_READ);
        socket->PostOperation(WinSocket::SEND, 0);
        socket->Release(false);
        destroyedInHandler = RecordingSocket::destroyed != before;
    };
    socket->ReceiveLine(false, 5000);
    ASSERT_TRUE(Run([&] { return RecordingSocket::destroyed == before + 1; }));
    EXPECT_FALSE(destroyedInHandler);
    Idle(50);
    EXPECT_EQ(session.GetSocketCount(), 0u);

    // A deletion still waiting when the session ends is carried out by it.
    {
        WinSockSession other;
        (new RecordingSocket(&other))->Release(false);
        EXPECT_EQ(other.GetSocketCount(), 1u);
    }
    EXPECT_EQ(RecordingSocket::destroyed, before + 2);
}

TEST_F(SocketTest, AnyExceptionFromAHandlerReachesOnErrorAndTheLoopGoesOn)
{
    // A completion, a look-up answer and a time-out each run a handler from the loop;
    // whatever it throws is the socket's error, never the loop's.
    struct Thrower : RecordingSocket {
        using RecordingSocket::RecordingSocket;
        void OnTimeout(Op) override { throw std::runtime_error("late"); }
    };
    session.SetResolveFunction([](bool, const std::string& name, InetAddress, HostEntry& entry) {
        entry.name = name;
        return 0;
    });
    auto connected = Connected([](int fd) { DrainUntilClosed(fd); });
    Thrower idle(&session);
    RecordingSocket* sockets[] = {connected.get(), &idle};
    struct Case {
        const char* what;
        std::function<void()> start;
        const char* seen;
    } cases[] = {
        {"send done", [&] { connected->SendString("x\r\n", 5000, false); }, "exception boom"},
        {"look-up done", [&] { idle.Resolve("name", 5000, false); }, "exception boom"},
        {"time-out", [&] { idle.StartOperation(WinSocket::TIMER, 30); }, "exception late"},
        {"not a std::exception", [&] { connected->SendString("y\r\n", 5000, false); }, "exception"},
    };
    for (const Case& c : cases) {
        for (RecordingSocket* socket : sockets) {
            socket->events.clear();
            socket->onDone = [&](WinSocket::Op) {
                if (std::string(c.what) == "not a std::exception")
                    throw 42;
                throw std::runtime_error("boom");
            };
        }
        c.start();
        auto reported = [&] {
            for (RecordingSocket* socket : sockets)
                for (const std::string& event : socket->events)
                    if (event.rfind(c.seen, 0) == 0)
                        return true;
            return false;
        };
        EXPECT_NO_THROW(EXPECT_TRUE(Run(reported)) << c.what) << c.what;
    }
}

class SocketLogEnvironment : public StartLog::Environment {
public:
    SocketLogEnvironment() : dir(testsupport::MakeTempDir("socklog")) {}
    std::string FilePath(const char* name) const override { return dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override
    {
        return which != StartLog::Switch::AppendLog && (which != StartLog::Switch::LogPasswords || showPasswords);
    }
    std::string VersionText() const override { return "test"; }
    std::string Read(const char* name) const
    {
        std::ifstream in(FilePath(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir;
    bool showPasswords = false;
};

TEST_F(SocketTest, TheDataLogShowsASentPasswordOnlyWithLogPasswords)
{
    SocketLogEnvironment environment;
    const StartLog::Environment* previous = StartLog::SetEnvironment(&environment);
    SetParamBool(PRM_Debugging_WinsockLog, true);
    // The password straddles the socket's 4096-byte send chunks.
    std::string command = std::string(4090, 'x') + "PASS hunter2\r\n";
    StartLog::Secret secret{4095, 7};
    std::string data[2];
    for (bool show : {false, true}) {
        environment.showPasswords = show;
        StartLog::Open();
        auto socket = Connected([](int fd) {
            std::string line;
            ReadLine(fd, line);
            WriteText(fd, "281 ok\r\n");
            DrainUntilClosed(fd);
        });
        socket->SendString(command, 5000, false, secret);
        ASSERT_TRUE(Run([&] { return socket->Has("done SEND"); }));
        EXPECT_EQ(ReadLines(*socket, 1), (std::vector<std::string>{"281 ok"}));
        socket.reset();
        server.Join();
        StartLog::Close();
        data[show] = environment.Read("data.log");
        std::string main = environment.Read("pelbo.log");
        EXPECT_NE(main.find("SOCK send( s="), std::string::npos);
        EXPECT_EQ(main.find("hunter2"), std::string::npos);
    }
    SetParamBool(PRM_Debugging_WinsockLog, false);
    StartLog::SetEnvironment(previous);

    EXPECT_NE(data[0].find("xxxxPASS <password>\r\n"), std::string::npos);
    EXPECT_EQ(data[0].find("hunter2"), std::string::npos);
    EXPECT_EQ(data[0].find("unter2"), std::string::npos);
    EXPECT_NE(data[0].find("281 ok\r\n"), std::string::npos);
    EXPECT_NE(data[0].find(" send]\r\n"), std::string::npos);
    EXPECT_NE(data[0].find(" receive line]\r\n"), std::string::npos);
    EXPECT_NE(data[1].find("xxxxPASS hunter2\r\n"), std::string::npos);
}

} // namespace

namespace {

// A thread whose waiting for messages is the socket session's loop, as on "taskbg".
class SocketThread : public TaskThread {
public:
    SocketThread() : TaskThread("sockets", -1) {}
    ~SocketThread() override { Stop(); }

    std::unique_ptr<WinSockSession> session;
    std::unique_ptr<RecordingSocket> socket;

protected:
    void Init() override
    {
        session = std::make_unique<WinSockSession>();
        SetWaiter(session.get());
    }
    void Exit() override
    {
        socket.reset();
        SetWaiter(nullptr);
        session.reset();
    }
};

using SocketThreadTest = tasktest::TaskMgrFixture;

TEST_F(SocketThreadTest, OneLoopServesTheThreadsMessagesAndItsSockets)
{
    LoopbackServer server;
    SocketGate reply;
    server.Serve([&](int fd) {
        reply.Wait();
        WriteText(fd, "hello\r\n");
        DrainUntilClosed(fd);
    });
    SocketThread thread;
    thread.Start();
    std::atomic<bool> connected{false}, messageRan{false};
    std::atomic<int> lines{0};
    thread.PostMsg(new tasktest::CallMsg([&](TaskMgr*) {
        thread.socket = std::make_unique<RecordingSocket>(thread.session.get());
        thread.socket->onDone = [&](WinSocket::Op op) {
            if (op == WinSocket::CONNECT) {
                connected = true;
                thread.socket->ReceiveLine(false, 5000);
            } else if (op == WinSocket::RECEIVELINE && thread.socket->GetLine() == "hello") {
                ++lines;
            }
        };
        thread.socket->CreateSocket();
        thread.socket->Connect(Loopback(), server.GetPort(), 5000);
    }));
    ASSERT_TRUE(tasktest::PumpUntil([&] { return connected.load(); }));
    // While the socket waits for its line, messages still run at once.
    thread.PostMsg(new tasktest::CallMsg([&](TaskMgr*) { messageRan = true; }));
    ASSERT_TRUE(tasktest::PumpUntil([&] { return messageRan.load(); }));
    EXPECT_EQ(lines, 0);
    reply.Open();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return lines == 1; }));
    thread.Stop();
    EXPECT_FALSE(thread.session);
}

} // namespace

namespace {
// Gives a number of bytes, then fails the way a disk read error does.
class FailingStreamBuf : public std::streambuf {
public:
    explicit FailingStreamBuf(size_t good) : m_left(good) {}

protected:
    int_type underflow() override
    {
        if (m_left == 0)
            throw std::runtime_error("read error");
        size_t n = std::min(m_left, sizeof m_chunk);
        std::memset(m_chunk, 'm', n);
        m_left -= n;
        setg(m_chunk, m_chunk, m_chunk + n);
        return traits_type::to_int_type(m_chunk[0]);
    }

private:
    size_t m_left;
    char m_chunk[1000];
};
} // namespace

// A message cut by a read error must never go out as a whole one: the send reports
// an error, not its end.
TEST_F(SocketTest, AStreamReadErrorWhileSendingIsAnErrorNotTheEnd)
{
    for (size_t good : {size_t(0), size_t(2500), size_t(9000)}) {
        SCOPED_TRACE(good);
        auto socket = Connected([](int fd) { DrainUntilClosed(fd); });
        FailingStreamBuf buffer(good);
        std::istream stream(&buffer);
        socket->SendStream(stream, 5000, false);
        ASSERT_TRUE(Run([&] { return socket->Has("exception The data to send could not be read"); }));
        EXPECT_FALSE(socket->Has("done SEND"));
        socket.reset();
        server.Join();
    }
}

// A connect tries every address of a look-up in order: an IPv6 loopback where nobody
// listens gives way to the IPv4 one, a literal "[::1]" connects over IPv6, and only
// the last address's refusal is reported.
TEST_F(SocketTest, AConnectTriesEachAddressUntilOneAnswers)
{
    InetAddress v6;
    ASSERT_TRUE(v6.Parse("[::1]"));
    server.Serve([](int fd) { DrainUntilClosed(fd); });
    RecordingSocket fallback(&session);
    fallback.CreateSocket();
    fallback.ConnectAny({v6, Loopback()}, server.GetPort(), 5000);
    ASSERT_TRUE(Run([&] { return !fallback.events.empty(); }));
    EXPECT_EQ(fallback.events, (std::vector<std::string>{"done CONNECT"}));
    EXPECT_EQ(fallback.GetLocalAddress().address, Loopback());
    fallback.Close(false);
    server.Join();

    int listen6 = socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(listen6, 0);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof sa;
    ASSERT_EQ(bind(listen6, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(listen6, 4), 0);
    getsockname(listen6, reinterpret_cast<sockaddr*>(&sa), &length);
    InetPort port6 = InetPort::FromNetwork(sa.sin6_port);
    RecordingSocket literal(&session);
    literal.CreateSocket();
    literal.ConnectAny({v6}, port6, 5000);
    ASSERT_TRUE(Run([&] { return !literal.events.empty(); }));
    EXPECT_EQ(literal.events, (std::vector<std::string>{"done CONNECT"}));
    EXPECT_EQ(literal.GetLocalAddress().address.ToString(), "::1");
    literal.Close(false);
    close(listen6);  // nobody listens on that port now, over either family

    RecordingSocket refused(&session);
    refused.CreateSocket();
    refused.ConnectAny({Loopback(), v6}, port6, 5000);
    ASSERT_TRUE(Run([&] { return !refused.events.empty(); }));
    Idle(100);
    ASSERT_EQ(refused.events.size(), 1u);
    EXPECT_TRUE(refused.events[0] == "winsock CONNECT 10061" || refused.events[0] == "error CONNECT 10061")
        << refused.events[0];
}

#include <sys/resource.h>

namespace {

TEST_F(SocketTest, ASocketThatCannotBeMadeReportsTheCreationsOwnCode)
{
    testsupport::ArchiveStrings strings;
    RecordingSocket socket(&session);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;  // no descriptor can be opened now
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    XErrorCode code{};
    std::string text;
    try {
        socket.CreateSocket();
    } catch (const XError& error) {
        code = error.GetCode();
        text = error.GetText();
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(code, MakeXErrorCode(2, 207, 1410));
    EXPECT_NE(text.find("Too many open connections"), std::string::npos) << text;
    EXPECT_FALSE(socket.IsOpen());
}

} // namespace
