// TLS over the program's sockets against servers on loopback: an OpenSSL server on a
// thread of the test (certificates made for the test: a throw-away CA, a "localhost"
// certificate, one for another name, a self-signed one; the trust store given through
// SSL_CERT_FILE), also behind socat relaying one byte at a time.
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"
#include "tasks/net/WinSockErrors.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/SocketTestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>

// POSIX leaves it to the program to declare this. Spawn passes it on, so a child sees the
// environment as it is at that moment, with the changes a test has made.
extern char** environ;

using namespace sockettest;

namespace tasktest {
namespace {

// With wait, returns the raw waitpid status: 0 for a normal exit with code 0, while exit code 1
// arrives as 256. Without wait, returns the pid of the running child, which the caller has to end
// and reap. A program that cannot be started gives -1 either way.
int Spawn(std::vector<std::string> args, bool wait)
{
    // The pointers lead into the strings of args, which is taken by value to have writable
    // characters and lives until the spawn has returned. The list must end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0 && wait) {
        waitpid(pid, &status, 0);
        return status;
    }
    return pid;
}


// Waits until something listens on the loopback port (a relay started as a process).
bool WaitListening(uint16_t port, int ms)
{
    char local[32];
    snprintf(local, sizeof local, "0100007F:%04X", unsigned(port));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        // Reading the kernel's table leaves the port alone. A trial connection would be taken by
        // the relay, which is started without socat's fork option and serves a single one. The
        // file is opened anew on each turn to get a fresh snapshot.
        std::ifstream tcp("/proc/net/tcp");
        std::string line;
        while (std::getline(tcp, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state;
            fields >> slot >> address >> remote >> state;
            // 0A is the kernel's code for a listening socket. The heading line of the table never
            // matches the address, so it needs no special case.
            if (address == local && state == "0A")
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The certificates, made once per run with the openssl tool.
struct Certificates {
    std::string dir = testsupport::MakeTempDir("tls");
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Makes the authority first, because it signs the two named certificates, and gives up with
    // false at the first step that fails.
    bool Make()
    {
        auto ok = [](int status) { return status == 0; };
        // Each request gets a new P-256 key, written without a passphrase so that the server can
        // load it unattended.
        std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // Runs "openssl req" with the key options in front of the caller's. With -x509 among the
        // extras it writes a self-signed certificate, without it a signing request.
        auto req = [&](std::vector<std::string> extra) {
            std::vector<std::string> args = {"openssl", "req"};
            args.insert(args.end(), ec.begin(), ec.end());
            args.insert(args.end(), extra.begin(), extra.end());
            return ok(Spawn(args, true));
        };
        if (!req({"-x509", "-days", "30", "-subj", "/CN=Pelbo Test CA", "-keyout", Path("ca.key"), "-out",
                  Path("ca.crt")}))
            return false;
        for (const char* name : {"localhost", "wrong.example"}) {
            std::string base = Path(name);
            // The host name check goes by the alternative name, which the signing step takes from
            // this file. The temporary stream is closed at the end of the statement, so the text
            // is on disk before openssl reads it.
            std::ofstream(base + ".ext") << "subjectAltName=DNS:" << name << "\n";
            // Two steps for each name: a key with its request, then the certificate signed by the
            // test authority.
            if (!req({"-subj", std::string("/CN=") + name, "-keyout", base + ".key", "-out", base + ".csr"}) ||
                !ok(Spawn({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", Path("ca.crt"), "-CAkey",
                           Path("ca.key"), "-CAcreateserial", "-days", "30", "-extfile", base + ".ext", "-out",
                           base + ".crt"},
                          true)))
                return false;
        }
        // Carries the right host name, so the only thing wrong with it is that nobody but itself
        // vouches for it.
        if (!req({"-x509", "-days", "30", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                  "-keyout", Path("self.key"), "-out", Path("self.crt")}))
            return false;
        // The localhost certificate sent with the authority that issued it, as servers
        // send their chains.
        std::ofstream(Path("chain.crt")) << testsupport::ReadFileText(Path("localhost.crt"))
                                         << testsupport::ReadFileText(Path("ca.crt"));
        // The server derives both file names from one base name, so "chain" needs a key file of
        // its own although the key is that of localhost.
        if (!std::filesystem::copy_file(Path("localhost.key"), Path("chain.key"),
                                        std::filesystem::copy_options::overwrite_existing))
            return false;
        return true;
    }
};

// Shared by the tests of the suite. It goes back to null when the certificates cannot be made,
// which SetUp then reports.
Certificates* g_certs = nullptr;

// An OpenSSL server for one connection at a time, on a thread of its own.
class TlsServer {
public:
    struct Options {
        std::string cert = "localhost";  // the certificate's base name
        int version = 0;                 // 0: TLS 1.2 or 1.3
        bool wantClientCert = false;
    };
    using Script = std::function<void(SSL* ssl, int fd)>;

    explicit TlsServer(Options options) : m_options(std::move(options)) {}

    uint16_t Port() const { return m_listener.Port(); }

    // Accepts the next connection, runs the handshake and then the script.
    void Serve(Script script, bool plainFirst = false)
    {
        // Runs on the listener's thread, with a context of its own for the connection. The script
        // and flags are captured by value, because Serve returns before a client connects.
        m_listener.Serve([this, script, plainFirst](int fd) {
            SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
            std::string base = g_certs->Path(m_options.cert == "self" ? "self" : m_options.cert);
            // Loads the first certificate in the file as the server's own and sends those after it
            // along, which is what sets "chain" apart from "localhost".
            SSL_CTX_use_certificate_chain_file(ctx, (base + ".crt").c_str());
            SSL_CTX_use_PrivateKey_file(ctx, (base + ".key").c_str(), SSL_FILETYPE_PEM);
            // Equal lower and upper bounds pin the handshake to one version, so a test knows which
            // one it has exercised.
            if (m_options.version) {
                SSL_CTX_set_min_proto_version(ctx, m_options.version);
                SSL_CTX_set_max_proto_version(ctx, m_options.version);
            }
            // The callback accepts whatever certificate is presented, so the handshake can fail
            // here only because the client presents none.
            if (m_options.wantClientCert)
                SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                                   [](int, X509_STORE_CTX*) { return 1; });
            if (plainFirst) {
                // A plain conversation first: the greeting, then STARTTLS.
                WriteText(fd, "220 plain greeting\r\n");
                std::string line;
                ReadLine(fd, line);
                plainLine = line;
                // The last plain bytes on the connection: from here on the same descriptor belongs
                // to the TLS handshake.
                WriteText(fd, "220 go ahead\r\n");
            }
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                // The name the client asked for in its hello; null when it sent none, which is
                // kept as an empty string.
                const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
                sni = name ? name : "";
                protocol = SSL_get_version(ssl);
                // Runs only after a completed handshake. The SSL object is freed as soon as the
                // script returns, so a script that expects data has to read it before it ends.
                script(ssl, fd);
            } else {
                accepted = false;
            }
            SSL_free(ssl);
            SSL_CTX_free(ctx);
        });
    }
    void Join() { m_listener.Join(); }

    // Written on the server's thread without a lock, so they are to be read after Join.
    std::string sni, protocol, plainLine;
    std::atomic<bool> accepted{true};

private:
    Options m_options;
    LoopbackServer m_listener;
};

// Reads decrypted lines until the peer closes.
std::vector<std::string> ReadTlsLines(SSL* ssl)
{
    std::vector<std::string> lines;
    std::string pending;
    char buffer[4096];
    int n;
    // One read may bring part of a line or several lines, so the text is collected in pending
    // first. The loop ends on a close notify as well as on an error, and a last piece without a
    // line end is dropped.
    while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, size_t(n));
        size_t end;
        // Takes out each complete line: from "a\r\nb\r\nc" it stores "a" and "b" and leaves "c"
        // for the next read.
        while ((end = pending.find("\r\n")) != std::string::npos) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 2);
        }
    }
    return lines;
}

void WriteTls(SSL* ssl, const std::string& text) { SSL_write(ssl, text.data(), int(text.size())); }

// Settings of a TLS news server that live in memory only. The host is the name to be sent and
// checked in the handshake; the connection itself goes to the loopback address whatever it says.
class TlsTestProps : public ServerProps {
public:
    explicit TlsTestProps(const std::string& host) : ServerProps(ServerKey(SK_NNTP, 77))
    {
        ServerSettings settings;
        settings.name = "tls test";
        settings.host = host;
        settings.tls = true;
        Set(settings);
    }
    std::unique_ptr<ServerProps> Clone() const override { return std::make_unique<TlsTestProps>(GetHost()); }
    bool NeedsLogin() const override { return false; }
    void Refresh() override {}
    bool SaveCredentials() override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

// The connect machine's use of the sequencer, over a recording socket.
class TlsClient {
public:
    TlsClient(WinSockSession& session, std::shared_ptr<ServerProps> props)
        : socket(&session), sequencer(std::move(props), true)
    {
        // Only sets a flag, since the answer to a certificate question may be delivered on another
        // thread. Poll takes the handshake up again on the test's thread, which is why the flag is
        // atomic.
        sequencer.SetResume([this] { resumed = true; });
        socket.onDone = [this](WinSocket::Op op) { OnDone(op); };
    }
    // Members go in reverse order, the sequencer before the socket, so the filter obtained from
    // the sequencer is taken off the socket first.
    ~TlsClient() { socket.SetFilter(nullptr); }

    void Connect(uint16_t port, bool plainFirst = false)
    {
        m_plainFirst = plainFirst;
        socket.CreateSocket();
        socket.Connect(Loopback(), InetPort::FromHost(port), 5000);
    }
    // Sends the first handshake data. The "handshake" state is what makes OnDone treat the
    // following completions as handshake steps and not as ordinary lines.
    void StartTls() { socket.SendStream(*sequencer.StartSsl(), 5000, false), state = "handshake"; }
    void Poll()
    {
        // Reads and clears the flag in one step, so one answer continues the handshake once.
        if (resumed.exchange(false))
            AfterReceive();
    }
    // Meant for the "ready" state: the completion then reaches the last SEND branch of OnDone,
    // which sets sent and waits for the next line. The flag sent is not cleared again, so it tells
    // of the first such send only.
    void Send(const std::string& text, StartLog::Secret secret = {})
    {
        sending = true;
        socket.SendString(text, 5000, false, secret);
    }

    RecordingSocket socket;
    SspiSequencer sequencer;
    std::string state = "connecting";
    std::string error;
    std::vector<std::string> lines;
    std::atomic<bool> resumed{false};
    bool sending = false;
    bool sent = false;

private:
    // Each finished operation starts the next one. The path leads from the connect, through
    // greeting and STARTTLS when the talk begins in plain text, to turns of sending and receiving
    // until Install puts the filter in place. Since the same operations occur in several phases,
    // state decides what a completion means.
    void OnDone(WinSocket::Op op)
    {
        if (op == WinSocket::CONNECT) {
            if (m_plainFirst) {
                state = "plain";
                socket.ReceiveLine(false, 5000);
            } else {
                StartTls();
            }
        } else if (op == WinSocket::SEND && state == "plain") {
            // STARTTLS has gone out; its answer must be read as plain text before the handshake
            // may begin.
            socket.ReceiveLine(false, 5000);
        } else if (op == WinSocket::SEND && state == "handshake") {
            // 1 means the peer has to speak next and 0 that the handshake is complete with this
            // send; other results end it, with the reason in error.
            int s = sequencer.GetSendState(error);
            if (s == 1)
                socket.ReceiveStream(&sequencer, false, 5000);
            else if (s == 0)
                Install();
            else
                state = "failed";
        } else if (op == WinSocket::SEND) {
            sending = false;
            sent = true;
            socket.ReceiveLine(false, 5000);
        } else if (op == WinSocket::RECEIVESTREAM && state == "handshake") {
            AfterReceive();
        } else if (op == WinSocket::RECEIVELINE) {
            lines.push_back(socket.GetLine());
            // The first plain line is the greeting and is answered with STARTTLS; the second is
            // the server's consent and starts the handshake.
            if (state == "plain" && lines.size() == 1) {
                socket.SendString("STARTTLS\r\n", 5000, false);
            } else if (state == "plain") {
                StartTls();
            } else {
                // Keeps a reception pending at all times, so that further lines and the peer's
                // close are noticed without a request from the test.
                socket.ReceiveLine(false, 5000);
            }
        }
    }
    // Reached when handshake data has arrived, and again through Poll once a certificate question
    // is answered. Result 1 has data to send, 0 is complete, and 3 leaves the client in "asking"
    // until the resume callback sets the flag.
    void AfterReceive()
    {
        int r = sequencer.GetReceiveState(error);
        // Set before anything is sent, because after a question the state is still "asking" and
        // OnDone would take the completion for an ordinary send.
        state = "handshake";
        if (r == 1)
            socket.SendStream(*sequencer.GetOutputStream(), 5000, false);
        else if (r == 0)
            Install();
        else if (r == 3)
            state = "asking";
        else
            state = "failed";
    }
    void Install()
    {
        // The filter must be on the socket before the next line is asked for, otherwise the
        // encrypted records would be read as text.
        socket.SetFilter(sequencer.GetFilter());
        state = "ready";
        socket.ReceiveLine(false, 5000);
    }
    bool m_plainFirst = false;
};

class TlsTest : public TaskMgrFixture {
protected:
    // Runs before the first fixture object is built, as it must: the trust member's initializer
    // already needs the paths of the certificates.
    static void SetUpTestSuite()
    {
        if (!g_certs) {
            g_certs = new Certificates;
            if (!g_certs->Make()) {
                delete g_certs;
                g_certs = nullptr;
            }
        }
    }
    void SetUp() override
    {
        if (!g_certs)
            GTEST_FAIL() << "the openssl tool (Debian package openssl) could not make the test certificates";
        TaskMgrFixture::SetUp();
        // Stands in for the user: notes the question and whether No was preselected, then returns
        // the answer the test has set beforehand.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            questions.Add(r.text);
            noDefault.push_back((r.style & wxNO_DEFAULT) != 0);
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        TaskMgrFixture::TearDown();
    }

    // Runs the socket loop and the UI thread's messages until done.
    bool Drive(TlsClient& client, const std::function<bool()>& done, int ms = 5000)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            // Short turns let the socket loop alternate with the application's events. A pending
            // answer ends a turn early, so the handshake does not wait for the rest of it.
            session.RunUntil([&] { return done() || client.resumed.load(); }, 10);
            // A certificate question reaches the message box hook from here, on the test's thread.
            // Without this call the client would stay in "asking" until the time runs out.
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            client.Poll();
            // Looked at after Poll, because Poll itself may bring the client into the state the
            // test waits for.
            if (done())
                return true;
        }
        return false;
    }
    std::shared_ptr<TlsTestProps> Props(const std::string& host = "localhost")
    {
        return std::make_shared<TlsTestProps>(host);
    }

    // Makes the test authority the trusted one for the length of a test. OpenSSL looks in the
    // directory for files named by hash, and there are none there, so the directory adds nothing
    // to the store.
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", g_certs ? g_certs->Path("ca.crt") : ""},
                                         {"SSL_CERT_DIR", g_certs ? g_certs->dir : ""}};
    testsupport::ArchiveStrings strings;
    WinSockSession session{0x0101, 20};
    Journal questions;
    std::vector<bool> noDefault;  // each question's No was the default
    // A question that a test does not expect is thus refused and shows up as a failed handshake.
    int answer = ID_RESULT_NO;
    MessageBoxHook m_previousHook;
};

TEST_F(TlsTest, HandshakesOnTls12And13SendTheHostNameAndCarryLinesBothWays)
{
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        TlsServer server({"localhost", version, false});
        std::vector<std::string> received;
        server.Serve([&](SSL* ssl, int) {
            WriteTls(ssl, "200 hello\r\n");
            // Blocks the server until the client closes. The list is filled on the server's thread
            // and may be read after Join.
            received = ReadTlsLines(ssl);
        });
        TlsClient client(session, Props());
        client.Connect(server.Port());
        // Waiting for "failed" as well ends the test at once when the handshake breaks, and not
        // after the full five seconds.
        ASSERT_TRUE(Drive(client, [&] { return !client.lines.empty() || client.state == "failed"; }))
            << client.state;
        EXPECT_EQ(client.lines, std::vector<std::string>{"200 hello"}) << client.error;
        client.Send("QUIT\r\n");
        ASSERT_TRUE(Drive(client, [&] { return client.sent; }));
        // Closing only after the send has completed lets QUIT reach the server; the close then
        // ends its read loop, without which Join would not return.
        client.socket.Close(false);
        server.Join();
        EXPECT_EQ(received, std::vector<std::string>{"QUIT"});
        EXPECT_EQ(server.sni, "localhost");
        EXPECT_EQ(server.protocol, version == TLS1_2_VERSION ? "TLSv1.2" : "TLSv1.3");
        // The certificate was issued by the trusted test authority for this very name, so the user
        // is not asked.
        EXPECT_TRUE(questions.Lines().empty());
    }
}

TEST_F(TlsTest, ANewsServerSpeakingTlsFromTheStartGreetsThroughIt)
{
    if (!NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    NnrpdServer nnrpd;
    nnrpd.Start(g_certs->Path("localhost.crt"), g_certs->Path("localhost.key"));
    TlsClient client(session, Props());
    client.Connect(nnrpd.Port());
    ASSERT_TRUE(Drive(client, [&] { return !client.lines.empty() || client.state == "failed"; })) << client.state;
    ASSERT_EQ(client.lines.size(), 1u) << client.error;
    // NNTP greets with 200 when posting is allowed and 201 when it is not; which one comes depends
    // on how the server is set up.
    EXPECT_TRUE(client.lines[0].rfind("200 ", 0) == 0 || client.lines[0].rfind("201 ", 0) == 0) << client.lines[0];
    client.Send("QUIT\r\n");
    ASSERT_TRUE(Drive(client, [&] { return client.socket.Has("close"); })) << client.socket.Last();
    ASSERT_EQ(client.lines.size(), 2u);
    // 205 is the NNTP reply to QUIT, after which the server closes the connection by itself.
    EXPECT_EQ(client.lines[1].substr(0, 4), "205 ");
    EXPECT_TRUE(questions.Lines().empty());
}

TEST_F(TlsTest, ARenegotiationRequestFailsTheReceptionWithTheRecordError)
{
    // Pinned to TLS 1.2, because TLS 1.3 has no renegotiation.
    TlsServer server({"localhost", TLS1_2_VERSION, false});
    server.Serve([](SSL* ssl, int) {
        WriteTls(ssl, "200 hello\r\n");
        // Only marks the session; the request itself goes out with the SSL_do_handshake call that
        // follows.
        SSL_renegotiate(ssl);
        SSL_do_handshake(ssl);
        ReadTlsLines(ssl);
    });
    TlsClient client(session, Props());
    client.Connect(server.Port());
    auto excepted = [&] {
        for (const std::string& e : client.socket.events)
            if (e.rfind("exception", 0) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(Drive(client, excepted)) << client.socket.Last();
    // The line sent ahead of the request is still delivered, as it was complete before the
    // reception failed.
    EXPECT_EQ(client.lines, std::vector<std::string>{"200 hello"});
    std::string last;
    for (const std::string& e : client.socket.events)
        if (e.rfind("exception", 0) == 0)
            last = e;
    EXPECT_NE(last.find("renegotiate"), std::string::npos) << last;
    client.socket.Close(false);
    server.Join();
}

TEST_F(TlsTest, AClientCertificateRequestGetsOneMoreTryThenFails)
{
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        TlsServer server({"localhost", version, true});
        // The client has no certificate to offer, so the handshake does not complete on the server
        // and the script is not called.
        server.Serve([](SSL*, int) {});
        TlsClient client(session, Props());
        client.Connect(server.Port());
        ASSERT_TRUE(Drive(client, [&] { return client.state == "failed"; })) << client.state;
        // Both protocol versions have to end in the same text with the host name, although the
        // server's refusal comes at a different point in each.
        EXPECT_EQ(client.error, FormatMsg(12396, "localhost")) << version;
        client.socket.Close(false);
        server.Join();
    }
}

// Certificates that do not pass are put to the user, with what is wrong in words the
// user reads (another host's certificate defaults to No); yes remembers the certificate
// with the server, no ends the handshake with the reason.
TEST_F(TlsTest, UntrustedCertificatesAreAskedAboutAndAnAcceptedOneIsRemembered)
{
    struct Case {
        const char* cert;
        std::string reason;
        bool noDefault;
    } cases[] = {{"wrong.example", "This certificate is for wrong.example, not for localhost.", true},
                 {"self", Resources::GetString(21377), false}};
    for (const Case& c : cases) {
        // Shared by the connections of one case, because the accepted certificate is remembered in
        // these properties.
        auto props = Props();
        // No comes first: after a Yes the certificate is known to the server's properties and a
        // second question would never appear.
        for (int answerNow : {int(ID_RESULT_NO), int(ID_RESULT_YES)}) {
            answer = answerNow;
            questions.Clear();
            noDefault.clear();
            TlsServer server({c.cert, 0, false});
            server.Serve([](SSL* ssl, int) {
                WriteTls(ssl, "200 hello\r\n");
                ReadTlsLines(ssl);
            });
            TlsClient client(session, props);
            client.Connect(server.Port());
            ASSERT_TRUE(Drive(client, [&] { return client.state == "failed" || !client.lines.empty(); }))
                << c.cert << " " << client.state;
            ASSERT_EQ(questions.Lines().size(), 1u) << c.cert;
            std::string question = questions.Lines()[0];
            EXPECT_NE(question.find("localhost"), std::string::npos) << question;
            EXPECT_NE(question.find(c.reason), std::string::npos) << question;
            // The reason has to stand before the fingerprint, so that the user reads what is wrong
            // ahead of the technical details.
            EXPECT_LT(question.find(c.reason), question.find("SHA-256")) << "the reason comes first";
            EXPECT_EQ(noDefault, std::vector<bool>{c.noDefault});
            if (answerNow == ID_RESULT_NO) {
                EXPECT_EQ(client.state, "failed");
                // The message is formatted with an empty reason and cut to its first ten
                // characters, which gives its fixed beginning without repeating the wording here.
                EXPECT_EQ(client.error.rfind(FormatMsg(12398, "localhost", "").substr(0, 10), 0), 0u) << client.error;
                EXPECT_NE(client.error.find(c.reason), std::string::npos) << client.error;
                EXPECT_TRUE(props->GetCertificateFingerprint().empty());
            } else {
                EXPECT_EQ(client.lines, std::vector<std::string>{"200 hello"});
                EXPECT_FALSE(props->GetCertificateFingerprint().empty());
                // The fingerprint that is stored must be the one the user saw in the question.
                EXPECT_NE(question.find(props->GetCertificateFingerprint()), std::string::npos);
            }
            client.socket.Close(false);
            server.Join();
        }
        // The next connection to the same certificate passes without a question.
        questions.Clear();
        TlsServer again({c.cert, 0, false});
        again.Serve([](SSL* ssl, int) {
            WriteTls(ssl, "200 again\r\n");
            ReadTlsLines(ssl);
        });
        TlsClient client(session, props);
        client.Connect(again.Port());
        ASSERT_TRUE(Drive(client, [&] { return !client.lines.empty() || client.state == "failed"; }));
        EXPECT_EQ(client.lines, std::vector<std::string>{"200 again"});
        EXPECT_TRUE(questions.Lines().empty());
        client.socket.Close(false);
        again.Join();
        // Another certificate on that server asks again.
        answer = ID_RESULT_NO;
        // Presents the other one of the two certificates, so the remembered fingerprint does not
        // fit: after "self" comes "wrong.example", and the other way round.
        TlsServer changed({std::string(c.cert) == "self" ? "wrong.example" : "self", 0, false});
        changed.Serve([](SSL* ssl, int) { ReadTlsLines(ssl); });
        TlsClient next(session, props);
        next.Connect(changed.Port());
        ASSERT_TRUE(Drive(next, [&] { return next.state == "failed"; }));
        // Having accepted one certificate does not cover another on the same server; the question
        // comes up again and the No ends the handshake.
        EXPECT_EQ(questions.Lines().size(), 1u);
        next.socket.Close(false);
        changed.Join();
    }
}

TEST_F(TlsTest, EachVerifyFailureIsExplainedByItsOwnReason)
{
    const std::string unknown = Resources::GetString(21376);
    const std::string self = Resources::GetString(21377);
    struct Case {
        const char* what;
        const char* cert;
        const char* trusted;  // the trust store: the test authority, or another one
        // These refer to the two strings declared above, which therefore have to live as long as
        // the table.
        const std::string& reason;
        const std::string& notSaid;
    } cases[] = {
        {"a certificate that is its own issuer", "self", "ca.crt", self, unknown},
        {"a chain up to an authority this computer does not know", "chain", "self.crt", unknown, self},
        {"a certificate without the authority that issued it", "localhost", "self.crt", unknown, self},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the fixture's trust store for one case. With self.crt as the only trusted
        // certificate, the test authority is unknown even when the server sends it along.
        testsupport::ScopedEnvironment store{{"SSL_CERT_FILE", g_certs->Path(c.trusted)}, {"SSL_CERT_DIR", ""}};
        questions.Clear();
        TlsServer server({c.cert, 0, false});
        server.Serve([](SSL* ssl, int) { ReadTlsLines(ssl); });
        TlsClient client(session, Props());
        client.Connect(server.Port());
        ASSERT_TRUE(Drive(client, [&] { return client.state == "failed"; })) << client.state;
        ASSERT_EQ(questions.Lines().size(), 1u);
        const std::string question = questions.Lines()[0];
        EXPECT_NE(question.find(c.reason), std::string::npos) << question;
        // A chain that ends in an unknown authority also contains a self-signed certificate, its
        // root. The user must not be told that the server's own certificate is self-signed, and
        // the reverse holds for the first case.
        EXPECT_EQ(question.find(c.notSaid), std::string::npos) << question;
        client.socket.Close(false);
        server.Join();
    }
}

TEST_F(TlsTest, WithoutAUserInterfaceAnUntrustedCertificateIsRefused)
{
    // The manager is stopped while its UI target is taken away and then started again, so no
    // message is under way during the change.
    StopTaskMgr();
    mgr->SetUiTarget(nullptr);
    TaskMgr::Get()->Start();  // the background thread delivers the answer
    TlsServer server({"self", 0, false});
    server.Serve([](SSL* ssl, int) { ReadTlsLines(ssl); });
    TlsClient client(session, Props());
    client.Connect(server.Port());
    ASSERT_TRUE(Drive(client, [&] { return client.state == "failed"; })) << client.state;
    // The refusal still gives the reason in the error text, although no box was shown.
    EXPECT_NE(client.error.find(Resources::GetString(21377)), std::string::npos) << client.error;
    EXPECT_TRUE(questions.Lines().empty());
    client.socket.Close(false);
    server.Join();
}

TEST_F(TlsTest, OneByteAtATimeTheHandshakeAndRecordsComeThroughAndCloseNotifyEndsDelivery)
{
    // Asking for the version is a cheap way to see whether the tool can be run at all.
    if (Spawn({"socat", "-V"}, true) != 0)
        GTEST_FAIL() << "socat is not installed (Debian package socat)";
    TlsServer server({"localhost", 0, false});
    server.Serve([](SSL* ssl, int fd) {
        WriteTls(ssl, "200 first\r\n");
        WriteTls(ssl, "201 second\r\n");
        // Sends the close notify, then ends the sending side of the TCP connection. Reading on
        // afterwards takes in what the client still sends before the socket is closed.
        SSL_shutdown(ssl);
        shutdown(fd, SHUT_WR);
        ReadTlsLines(ssl);
    });
    uint16_t port = testsupport::FreeLoopbackPort();
    // A buffer of one byte makes the relay pass on single bytes, so record headers and bodies
    // reach the client in pieces. The process is left running, and its pid is needed below to end
    // it.
    pid_t relay = Spawn({"socat", "-b", "1", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                         "TCP:127.0.0.1:" + std::to_string(server.Port())},
                        false);
    ASSERT_GT(relay, 0);
    // Connect once the relay listens.
    ASSERT_TRUE(WaitListening(port, 5000));
    // Held by pointer so that the client can be destroyed, and its connection with it, before the
    // relay is ended and the server joined.
    auto owned = std::make_unique<TlsClient>(session, Props());
    TlsClient* client = owned.get();
    client->Connect(port);
    ASSERT_TRUE(client);
    ASSERT_TRUE(Drive(*client, [&] { return client->socket.Has("close") || client->state == "failed"; }, 20000))
        << client->state;
    EXPECT_EQ(client->lines, (std::vector<std::string>{"200 first", "201 second"})) << client->error;
    EXPECT_TRUE(client->sequencer.GetFilter()->IsClosedByPeer());
    // The close notify and the end of the TCP stream both announce the end, yet the client must
    // see a single close.
    EXPECT_EQ(client->socket.Count("close"), 1u);
    owned.reset();
    // If the relay has already ended by itself this does no harm: its pid stays reserved until
    // waitpid reaps it.
    kill(relay, SIGTERM);
    waitpid(relay, nullptr, 0);
    server.Join();
}

TEST_F(TlsTest, AFilterSwitchOnALiveConnectionGoesOnEncryptedAndAnswersAKeyUpdate)
{
    TlsServer server({"localhost", TLS1_3_VERSION, false});
    std::vector<std::string> received;
    server.Serve(
        [&](SSL* ssl, int) {
            WriteTls(ssl, "220 secured\r\n");
            // Asks the client to renew its own sending key as well. The message goes out with the
            // next write, so the line after it is the first one under the server's new key.
            SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED);
            WriteTls(ssl, "250 after key update\r\n");
            received = ReadTlsLines(ssl);
        },
        true);
    TlsClient client(session, Props());
    client.Connect(server.Port(), true);
    // Two plain lines and two encrypted ones: the fourth arrives only if the client has followed
    // the change of key.
    ASSERT_TRUE(Drive(client, [&] { return client.lines.size() >= 4 || client.state == "failed"; })) << client.state;
    EXPECT_EQ(client.lines, (std::vector<std::string>{"220 plain greeting", "220 go ahead", "220 secured",
                                                      "250 after key update"}));
    // Checks the other direction: what the client sends after the key update must still be
    // readable for the server.
    client.Send("EHLO after\r\n");
    ASSERT_TRUE(Drive(client, [&] { return client.sent; }));
    client.socket.Close(false);
    server.Join();
    EXPECT_EQ(server.plainLine, "STARTTLS");
    EXPECT_EQ(received, std::vector<std::string>{"EHLO after"});
}

class TlsLogEnvironment : public StartLog::Environment {
public:
    std::string dir = testsupport::MakeTempDir("tlslog");
    std::string FilePath(const char* name) const override { return dir + "/" + name; }
    // Turns on each switch except appending and logging passwords, so the data log is written with
    // its secrets masked.
    bool IsOn(StartLog::Switch which) const override { return which != StartLog::Switch::AppendLog && which != StartLog::Switch::LogPasswords; }
    std::string VersionText() const override { return "test"; }
};

TEST_F(TlsTest, TheDataLogShowsThePlainCommandWithItsPasswordMasked)
{
    TlsLogEnvironment environment;
    // The environment is a local object, so the earlier one has to be put back before the test
    // ends, and only after the log is closed.
    const StartLog::Environment* previous = StartLog::SetEnvironment(&environment);
    StartLog::Open();
    TlsServer server({"localhost", 0, false});
    std::vector<std::string> received;
    server.Serve([&](SSL* ssl, int) {
        WriteTls(ssl, "200 hello\r\n");
        received = ReadTlsLines(ssl);
    });
    TlsClient client(session, Props());
    client.Connect(server.Port());
    ASSERT_TRUE(Drive(client, [&] { return !client.lines.empty(); }));
    std::string command = "AUTHINFO PASS hunter2\r\n";
    // Offset and length of the password: "AUTHINFO PASS " takes 14 characters and "hunter2" takes
    // 7, so the line end stays outside the masked part.
    client.Send(command, StartLog::Secret{14, 7});
    ASSERT_TRUE(Drive(client, [&] { return client.sent; }));
    client.socket.Close(false);
    server.Join();
    // Closing the log first makes sure the file is complete when it is read back.
    StartLog::Close();
    StartLog::SetEnvironment(previous);
    std::ifstream in(environment.FilePath("data.log"), std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    // The mask concerns the log alone; the server must receive the real password.
    EXPECT_EQ(received, std::vector<std::string>{"AUTHINFO PASS hunter2"});
    EXPECT_NE(data.str().find("AUTHINFO PASS <password>"), std::string::npos) << data.str();
    EXPECT_EQ(data.str().find("hunter2"), std::string::npos);
}

TEST(TlsSettings, OldProtocolsAreNeverEnabledAndAMaskCanOnlyNarrowTheRange)
{
    // A mask with 0x800 alone gives TLS 1.2 only and one with 0x2000 alone gives TLS 1.3 only.
    // With both bits, or with neither of them, the range is 1.2 to 1.3, so bits for other
    // protocols never widen it.
    struct Case {
        uint32_t mask;
        int min, max;
    } cases[] = {
        {0, TLS1_2_VERSION, TLS1_3_VERSION},      {0xA0, TLS1_2_VERSION, TLS1_3_VERSION},
        {0x30 | 0xC0 | 0x300, TLS1_2_VERSION, TLS1_3_VERSION}, {0x800, TLS1_2_VERSION, TLS1_2_VERSION},
        {0x2000, TLS1_3_VERSION, TLS1_3_VERSION}, {0xA0 | 0x800 | 0x2000, TLS1_2_VERSION, TLS1_3_VERSION},
    };
    for (const Case& c : cases) {
        platform::TlsVersions versions = platform::TlsVersionsFromMask(c.mask);
        EXPECT_EQ(versions.min, c.min) << c.mask;
        EXPECT_EQ(versions.max, c.max) << c.mask;
    }
    EXPECT_TRUE(SecurityMgrX::Get()->IsAvailable());
    ASSERT_NE(SecurityMgrX::Get()->GetFunctionTable(), nullptr);
    EXPECT_EQ(SecurityMgrX::Get()->GetFunctionTable()->libraryVersion().rfind("OpenSSL", 0), 0u);
}

TEST(TlsSettings, NoAuthenticationPackageIsInstalledSoSelectionFails)
{
    testsupport::ArchiveStrings strings;
    auto props = std::make_shared<TlsTestProps>("news.example");
    SspiSequencer sequencer(props, false);
    sequencer.AddPackage("NTLM");
    sequencer.AddPackage("Kerberos");
    // Naming packages does not fail by itself; the error comes when one is to be selected, and its
    // text names the host.
    try {
        sequencer.SelectPackage();
        FAIL() << "a package was chosen";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11329);
        EXPECT_NE(e.GetText().find("news.example"), std::string::npos);
    }
    // Given a value beforehand to show that NextToken leaves the caller's string alone when it has
    // no token to return.
    std::string token = "unchanged";
    EXPECT_EQ(sequencer.NextToken("", token), SspiSequencer::TOKEN_NONE);
    EXPECT_EQ(token, "unchanged");
}

} // namespace
} // namespace tasktest
