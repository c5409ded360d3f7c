// The asynchronous socket over loopback: a streamed gigabyte into a counting receiver,
// a million short request/response lines, and the processor time of an idle
// connection. The socket's loop runs on the benchmark's thread; the peer is a plain
// blocking server thread.
#include "tasks/net/WinSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Turns the socket's virtual callbacks into things a benchmark can wait for: a hook for completed
// operations and two flags that the RunUntil conditions test.
class BenchSocket : public WinSocket {
public:
    using WinSocket::WinSocket;
    std::function<void(Op)> onDone;
    bool failed = false;
    bool closed = false;

protected:
    void OnOperationDone(Op op) override
    {
        if (onDone)
            onDone(op);
    }
    // A timeout and both kinds of error end in the same flag, and nothing here clears it. The
    // waits for a connection, for the stream and for the lines test it, so a failure ends them at
    // once instead of at their time limit.
    void OnTimeout(Op) override { failed = true; }
    void OnOperationError(Op, int) override { failed = true; }
    void OnError(int, const XError&) override { failed = true; }
    void OnClose() override
    {
        // The flag only adds to the base class's handling of the close, which still has to run.
        closed = true;
        WinSocket::OnClose();
    }
};

// A loopback listener whose one connection is served by fn on a thread.
class BenchServer {
public:
    // The socket is already listening and port is filled in before the thread starts. A client may
    // therefore connect as soon as the constructor returns, even if accept4 has not been reached
    // yet.
    explicit BenchServer(std::function<void(int)> fn)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed sin_port lets the kernel choose a free port, which getsockname reads back
        // after the bind.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof sa;
        bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(m_listen, 1);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &length);
        port = InetPort::FromNetwork(sa.sin_port);
        // fn is captured by copy because the constructor's parameter is gone while the thread
        // still runs.
        m_thread = std::thread([this, fn] {
            int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                fn(fd);
                close(fd);
            }
        });
    }
    ~BenchServer()
    {
        // The thread uses m_listen, so it is joined before the descriptor is closed. The join
        // waits until fn returns, so each handler needs a way to end: all data sent, the peer gone
        // or a stop flag.
        m_thread.join();
        close(m_listen);
    }
    InetPort port;

private:
    int m_listen;
    std::thread m_thread;
};

bool Connect(WinSockSession& session, BenchSocket& socket, InetPort port)
{
    bool connected = false;
    socket.onDone = [&](WinSocket::Op op) { connected = op == WinSocket::CONNECT; };
    socket.CreateSocket();
    socket.Connect(InetAddress(htonl(INADDR_LOOPBACK)), port, 5000);
    // RunUntil also stops on a failure, so its result alone does not mean success; connected has
    // to be set as well.
    return session.RunUntil([&] { return connected || socket.failed; }, 5000) && connected;
}

// Counts only the calling thread. The session's loop runs on that thread, so the server thread's
// work stays out of the figure.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct CountingReceiver : WinSockReceiver {
    bool OnReceive(const char*, size_t length) override
    {
        bytes += length;
        return true;
    }
    uint64_t bytes = 0;
};

void BM_SocketStreamGiB(benchmark::State& state)
{
    constexpr uint64_t kTotal = 1ull << 30;
    for (auto _ : state) {
        BenchServer server([](int fd) {
            std::vector<char> block(1 << 16, 'x');
            for (uint64_t sent = 0; sent < kTotal;) {
                // send may accept fewer bytes than offered, so the loop advances by n, and the
                // minimum keeps the last block from passing kTotal. MSG_NOSIGNAL turns a vanished
                // peer into an error return instead of a SIGPIPE that would end the process.
                ssize_t n = send(fd, block.data(), std::min<uint64_t>(block.size(), kTotal - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += uint64_t(n);
            }
        });
        WinSockSession session;
        BenchSocket socket(&session);
        if (!Connect(session, socket, server.port)) {
            state.SkipWithError("no connection");
            return;
        }
        CountingReceiver receiver;
        double cpu = ThreadCpuSeconds();
        socket.ReceiveStream(&receiver, false, 30000);
        // The server closes its end after the last byte, and that close ends the wait. If a
        // failure or the time limit ends it earlier, the byte count below shows it.
        session.RunUntil([&] { return socket.closed || socket.failed; }, 120000);
        state.counters["receiver_cpu_s"] = ThreadCpuSeconds() - cpu;
        if (receiver.bytes != kTotal)
            state.SkipWithError("bytes lost");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_SocketStreamGiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Request lines answered one by one; with a depth above 1 that many requests are
// sent together and their responses read line by line.
void BM_SocketRequestResponseLines(benchmark::State& state)
{
    const int64_t lines = state.range(0);
    const int64_t depth = state.range(1);
    for (auto _ : state) {
        // Answers every request line with one response line.
        BenchServer server([](int fd) {
            char in[4096];
            std::string out;
            // Bytes of an unfinished request line, kept at the front of in for the next recv to
            // continue.
            size_t partial = 0;
            for (;;) {
                ssize_t n = recv(fd, in + partial, sizeof in - partial, 0);
                if (n <= 0)
                    return;
                size_t have = partial + size_t(n), start = 0;
                out.clear();
                for (size_t i = 0; i < have; ++i) {
                    if (in[i] == '\n') {
                        out += "223 0 <ok@example>\r\n";
                        start = i + 1;
                    }
                }
                // For example, when "STAT 12345\r\nSTAT 1" arrives, have is 18 and start is 12:
                // one response is queued, and the 6 bytes "STAT 1" move to the front. The two
                // ranges may overlap, hence memmove.
                partial = have - start;
                memmove(in, in + start, partial);
                if (!out.empty() && send(fd, out.data(), out.size(), MSG_NOSIGNAL) <= 0)
                    return;
            }
        });
        WinSockSession session;
        BenchSocket socket(&session);
        if (!Connect(session, socket, server.port)) {
            state.SkipWithError("no connection");
            return;
        }
        std::string batch;
        for (int64_t i = 0; i < depth; ++i)
            batch += "STAT 12345\r\n";
        int64_t answered = 0;
        // Each completion starts the next operation, so the whole exchange runs inside RunUntil.
        // With a depth of 16, answers 1 to 15 of a batch each ask for another line and the 16th
        // sends the next batch; with a depth of 1, each answer sends. The last answer starts
        // nothing.
        socket.onDone = [&](WinSocket::Op op) {
            if (op == WinSocket::SEND)
                socket.ReceiveLine(false, 5000);
            else if (op == WinSocket::RECEIVELINE && ++answered < lines)
                answered % depth ? socket.ReceiveLine(false, 5000) : socket.SendString(batch, 5000, false);
        };
        // Sets the chain going; without this first batch there would be no completion to react to.
        socket.SendString(batch, 5000, false);
        session.RunUntil([&] { return answered >= lines || socket.failed; }, 600000);
        // The server's handler returns once recv reports that the peer has gone, and the server's
        // destructor waits for that.
        socket.Close(false);
        if (answered != lines)
            state.SkipWithError("lines lost");
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_SocketRequestResponseLines)
    ->Args({1000000, 1})
    ->Args({1000000, 16})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocketIdleConnectionCpu(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared before the server, so it is destroyed after the thread that reads it has been
        // joined.
        std::atomic<bool> stop{false};
        BenchServer server([&](int fd) {
            send(fd, "200 ready\r\n", 11, MSG_NOSIGNAL);
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                // Wakes every 100 ms to look at stop. Data or a close from the client also makes
                // the descriptor readable and ends the loop.
                if (poll(&p, 1, 100) == 1)
                    break;
            }
        });
        WinSockSession session;
        BenchSocket socket(&session);
        if (!Connect(session, socket, server.port)) {
            state.SkipWithError("no connection");
            return;
        }
        double cpu = ThreadCpuSeconds();
        // The condition never holds, so the loop runs for the full time given, here 10,000 ms,
        // with no request from the benchmark.
        session.RunUntil([] { return false; }, int(state.range(0)));
        state.counters["loop_cpu_ms"] = (ThreadCpuSeconds() - cpu) * 1000.0;
        // Lets the server thread finish, which the server's destructor waits for at the end of the
        // iteration.
        stop = true;
        socket.Close(false);
    }
}
BENCHMARK(BM_SocketIdleConnectionCpu)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
