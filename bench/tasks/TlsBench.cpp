// A gigabyte through TLS 1.3 (AES-GCM) over loopback into a counting receiver, and a
// gigabyte written into and read back from the virtual buffer with 64 KiB blocks.
#include "tasks/TaskMgr.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"
#include "tasks/net/VirtualBuffer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Moves one GiB through each of two paths and reports the rate: a TLS 1.3 stream from socket to
// receiver, and a buffer that is written in full and then read back. For the stream, a thread
// plays the server with plain OpenSSL calls, while the benchmark's own thread drives the client
// through socket callbacks. These callbacks pass handshake bytes between socket and sequencer
// until the sequencer's filter can be installed; only then does the counting receiver take the
// payload. Both benchmarks run a single iteration and report an error when the number of bytes
// that came back differs from kGiB.
extern char** environ;

namespace tlsbench {

constexpr uint64_t kGiB = 1ull << 30;

// Takes the strings by value because argv needs writable pointers into storage that outlives the
// spawn call. Returns true only for an exit code of 0; status starts at -1, so a failed spawn
// counts as failure too.
bool RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the tool's standard error to /dev/null, which keeps its progress output out of the
    // benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0;
}

// A self-signed "localhost" certificate that the client trusts through SSL_CERT_FILE.
std::string MakeCertificate()
{
    char pattern[] = "/tmp/pelbo-tlsbench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    RunTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
             "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout", dir + "/key.pem",
             "-out", dir + "/cert.pem"});
    // OpenSSL reads this variable when the default trust locations are loaded, so it has to be set
    // before the client builds its TLS context.
    setenv("SSL_CERT_FILE", (dir + "/cert.pem").c_str(), 1);
    return dir;
}

class BenchProps : public ServerProps {
public:
    // The host has to match the certificate's subjectAltName, localhost, or a client that checks
    // host names would refuse the server.
    BenchProps() : ServerProps(ServerKey(SK_NNTP, 1))
    {
        ServerSettings settings;
        settings.name = settings.host = "localhost";
        Set(settings);
    }
    std::unique_ptr<ServerProps> Clone() const override { return std::make_unique<BenchProps>(); }
    bool NeedsLogin() const override { return false; }
    void Refresh() override {}
    bool SaveCredentials() override { return true; }
};

class BenchSocket : public WinSocket {
public:
    using WinSocket::WinSocket;
    // Must be set before the first operation starts, because calling an empty std::function
    // throws.
    std::function<void(Op)> onDone;
    bool failed = false, closed = false;

protected:
    void OnOperationDone(Op op) override { onDone(op); }
    void OnTimeout(Op) override { failed = true; }
    void OnOperationError(Op, int) override { failed = true; }
    void OnError(int, const XError&) override { failed = true; }
    void OnClose() override
    {
        closed = true;
        WinSocket::OnClose();
    }
};

struct CountingReceiver : WinSockReceiver {
    bool OnReceive(const char*, size_t length) override
    {
        bytes += length;
        return true;
    }
    uint64_t bytes = 0;
};

// Counts the calling thread alone, so the encryption done by the server thread is not charged to
// the receiver. 2 s and 500,000,000 ns give 2.5.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_TlsStreamGiB(benchmark::State& state)
{
    std::string dir = MakeCertificate();
    for (auto _ : state) {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof sa;
        // The port in sa is still 0, so the kernel picks a free one; getsockname writes it back
        // into sa for the Connect below.
        bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length);
        // The socket already listens, so a client that connects before accept4 runs waits in the
        // backlog. The lambda holds references to locals and has to be joined before they go.
        std::thread server([&] {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
            SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
            SSL_CTX_use_certificate_file(ctx, (dir + "/cert.pem").c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(ctx, (dir + "/key.pem").c_str(), SSL_FILETYPE_PEM);
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                std::vector<char> block(16384, 'x');
                for (uint64_t sent = 0; sent < kGiB;) {
                    int n = SSL_write(ssl, block.data(), int(std::min<uint64_t>(block.size(), kGiB - sent)));
                    if (n <= 0)
                        break;
                    sent += uint64_t(n);
                }
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            SSL_CTX_free(ctx);
            close(fd);
        });
        WinSockSession session;
        BenchSocket sock(&session);
        SspiSequencer sequencer(std::make_shared<BenchProps>(), true);
        CountingReceiver receiver;
        bool ready = false;
        std::string error;
        auto install = [&] {
            sock.SetFilter(sequencer.GetFilter());
            ready = true;
        };
        // The handshake as a chain of events: CONNECT sends the first message, and after each SEND
        // or RECEIVESTREAM the sequencer's state decides. 1 goes on with the opposite direction, 0
        // installs the filter, and other values close the socket. Once ready is set, a
        // RECEIVESTREAM belongs to the payload and must not be taken for a handshake step.
        sock.onDone = [&](WinSocket::Op op) {
            if (op == WinSocket::CONNECT) {
                sock.SendStream(*sequencer.StartSsl(), 5000, false);
            } else if (op == WinSocket::SEND) {
                int s = sequencer.GetSendState(error);
                if (s == 1)
                    sock.ReceiveStream(&sequencer, false, 5000);
                else if (s == 0)
                    install();
                else
                    sock.Close(false);
            } else if (op == WinSocket::RECEIVESTREAM && !ready) {
                int r = sequencer.GetReceiveState(error);
                if (r == 1)
                    sock.SendStream(*sequencer.GetOutputStream(), 5000, false);
                else if (r == 0)
                    install();
                else
                    sock.Close(false);
            }
        };
        sock.CreateSocket();
        sock.Connect(InetAddress(htonl(INADDR_LOOPBACK)), InetPort::FromNetwork(sa.sin_port), 5000);
        session.RunUntil([&] { return ready || sock.failed || !sock.IsOpen(); }, 10000);
        // Read after the handshake, so the counter covers only the receiving of the payload.
        double cpu = ThreadCpuSeconds();
        if (ready) {
            sock.ReceiveStream(&receiver, false, 30000);
            session.RunUntil([&] { return sock.closed || sock.failed; }, 300000);
        }
        state.counters["receiver_cpu_s"] = ThreadCpuSeconds() - cpu;
        sock.Close(false);
        // The sequencer is declared after sock and so destroyed before it; the socket has to let
        // go of the filter first.
        sock.SetFilter(nullptr);
        server.join();
        close(listener);
        if (receiver.bytes != kGiB)
            state.SkipWithError(("bytes lost: " + error).c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kGiB));
}
BENCHMARK(BM_TlsStreamGiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// On Linux ru_maxrss is in KiB and is a peak that does not fall again, so a difference of two
// readings shows only growth beyond the earlier peak.
long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_VirtualBufferGiB(benchmark::State& state)
{
    char pattern[] = "/tmp/pelbo-vbufbench-XXXXXX";
    std::string dir = std::string(mkdtemp(pattern)) + "/";
    std::vector<char> block(65536, 'y');
    long rssBefore = MaxRssKiB();
    for (auto _ : state) {
        VirtualBuffer buffer((dir + "FAbench").c_str(), 65536);
        for (uint64_t written = 0; written < kGiB; written += block.size())
            buffer.sputn(block.data(), std::streamsize(block.size()));
        uint64_t read = 0;
        std::streamsize n;
        while ((n = buffer.sgetn(block.data(), std::streamsize(block.size()))) > 0)
            read += uint64_t(n);
        if (read != kGiB)
            state.SkipWithError("bytes lost");
    }
    state.counters["rss_growth_KiB"] = double(MaxRssKiB() - rssBefore);
    // The factor 2 counts each byte once for writing and once for reading.
    state.SetBytesProcessed(int64_t(state.iterations() * 2 * kGiB));
}
BENCHMARK(BM_VirtualBufferGiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace tlsbench
