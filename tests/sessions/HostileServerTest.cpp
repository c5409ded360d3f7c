// Sessions against servers that misbehave on purpose, scripted on loopback: lines no
// command asked for, servers that speak only an obsolete TLS version, an SMTP server
// that offers no log-in once secured, and servers that stall (measured on the real
// clock, with time-outs of a second set through the parameters).
#include "sessions/NntpSession.h"
#include "sessions/PopSession.h"
#include "sessions/SmtpSession.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/tasks/TlsTestSupport.h"

#include "base/Format.h"
#include "content/Base64.h"
#include "tasks/TaskMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <thread>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;
using tlstest::CertKind;

namespace {

// A news job that selects one group: a shifted reply would answer its GROUP.
class SelectJob : public NntpBaseStateMachine {
public:
    enum { Begin, Selected, End };
    const StateTableRow* GetStateTable() const override
    {
        static const StateTableRow table[] = {StateRow(&SelectJob::OnBegin, "Begin"),
                                              StateRow(&SelectJob::OnSelected, "Selected"), StateEndRow()};
        return table;
    }
    void OnBegin(StateMachineInput*)
    {
        if (SelectGroup("local.test", Selected))
            SetState(End);
    }
    void OnSelected(StateMachineInput* input)
    {
        if (ExpectResponseRange(input, 211, 211))
            SetState(End);
    }
};

class NothingJob : public StateMachine {
public:
    const StateTableRow* GetStateTable() const override
    {
        static const StateTableRow table[] = {StateRow(&NothingJob::OnBegin, "Begin"), StateEndRow()};
        return table;
    }
    void OnBegin(StateMachineInput*) { SetState(1); }
};

class HostileServerTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        params.Set(PRM_Online_Retry, 0);
    }
    void Set(int kind, uint16_t port, bool tls, std::function<void(ServerProps&)> extra = {})
    {
        TestServer server;
        server.settings = Loopback(port);
        server.settings.tls = tls;
        if (kind == SK_POP) {
            server.settings.userName = "reader";
            server.settings.password = "s3cret";
            server.settings.savePassword = true;
        }
        server.extra = std::move(extra);
        SetServer(kind, server);
    }
    TaskBase* Job(int kind)
    {
        if (kind == SK_NNTP)
            return new ScriptTask("select", ServerKey(kind, 1), [] { return std::make_shared<SelectJob>(); });
        return new ScriptTask("nothing", ServerKey(kind, 1), [] { return std::make_shared<NothingJob>(); });
    }
    std::string ErrorLog() const
    {
        std::string all;
        for (const std::string& line : Lines("errorlog"))
            all += line + "\n";
        return all;
    }
};

// The greeting is preceded by a line, or one command gets two replies: the session
// ends with a message naming the server before the stray line can answer GROUP.
TEST_F(HostileServerTest, ALineNoCommandAskedForEndsTheSessionNamingTheServer)
{
    struct Case {
        const char* name;
        const char* greeting;
        const char* modeReaderReply;
        const char* stray;
    } cases[] = {
        {"before the greeting", "200 reader mode\r\n200 news.test ready\r\n", "200 reader\r\n", "200 news.test ready"},
        {"two replies", "200 news.test ready\r\n", "200 reader\r\n200 reader again\r\n", "200 reader again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> groupSent{false};
        ScriptServer server([&](int index, int fd) {
            sockettest::WriteText(fd, c.greeting);
            std::string line;
            while (server.ReadLine(index, fd, line)) {
                if (line == "MODE READER")
                    sockettest::WriteText(fd, c.modeReaderReply);
                else if (line.rfind("GROUP ", 0) == 0) {
                    groupSent = true;
                    sockettest::WriteText(fd, "211 1 1 1 local.test\r\n");
                } else if (line == "QUIT") {
                    sockettest::WriteText(fd, "205 bye\r\n");
                    return;
                } else
                    sockettest::WriteText(fd, "500 what?\r\n");
            }
        });
        Set(SK_NNTP, server.Port(), false);
        recorder.log.Clear();
        EXPECT_EQ(Run(Job(SK_NNTP)), TaskBase::TR_FAILED);
        EXPECT_FALSE(groupSent.load());
        EXPECT_NE(ErrorLog().find(FormatMsg(11838, "127.0.0.1", c.stray)), std::string::npos) << ErrorLog();
    }

    // The mail servers alike: the line before the greeting is found before the first
    // command, so no part of the log-in goes out.
    struct Mail {
        int kind;
        const char* greeting;
        const char* stray;
    } mail[] = {
        {SK_POP, "+OK first\r\n+OK pop.test ready\r\n", "+OK pop.test ready"},
        {SK_SMTP, "220 first\r\n220 mail.test ESMTP\r\n", "220 mail.test ESMTP"},
    };
    for (const Mail& m : mail) {
        SCOPED_TRACE(m.greeting);
        ScriptServer server([&](int index, int fd) {
            sockettest::WriteText(fd, m.greeting);
            std::string line;
            while (server.ReadLine(index, fd, line)) {
                if (line == "QUIT") {
                    sockettest::WriteText(fd, m.kind == SK_POP ? "+OK bye\r\n" : "221 bye\r\n");
                    return;
                }
                sockettest::WriteText(fd, m.kind == SK_POP ? "+OK\r\n" : "250 ok\r\n");
            }
        });
        Set(m.kind, server.Port(), false);
        recorder.log.Clear();
        EXPECT_EQ(Run(Job(m.kind)), TaskBase::TR_FAILED);
        EXPECT_NE(ErrorLog().find(FormatMsg(11838, "127.0.0.1", m.stray)), std::string::npos) << ErrorLog();
        for (const std::string& line : server.Lines())
            EXPECT_TRUE(line.ends_with(": QUIT")) << line;
    }
}

// A server that speaks only TLS 1.0 or 1.1 is refused with no credentials sent, once,
// with a message that says why.
TEST_F(HostileServerTest, AServerOfferingOnlyAnObsoleteTlsVersionIsRefusedOnceAndSaysSo)
{
    if (!tlstest::TestPki::Get())
        GTEST_SKIP() << "the test certificates could not be made";
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", tlstest::TestPki::Get()->CaFile()}};
    // With retrying on, a retried task would wait for the clock the test never moves.
    params.Set(PRM_Online_Retry, 1);
    // A server of the system's security level cannot finish even its own old
    // version's handshake and ends it with an alert of its own; one of level 0 answers
    // with its old version.
    for (int kind : {SK_NNTP, SK_POP, SK_SMTP}) {
        for (int version : {TLS1_VERSION, TLS1_1_VERSION, -TLS1_VERSION}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(version));
            std::atomic<int> secured{0};
            ScriptServer server([&](int, int fd) {
                tlstest::TlsServerEnd tls(fd, CertKind::Good, TLS1_VERSION, std::abs(version), version < 0 ? -1 : 0);
                if (tls.Accept())
                    ++secured;
            });
            Set(kind, server.Port(), true);
            recorder.log.Clear();
            EXPECT_EQ(Run(Job(kind)), TaskBase::TR_FAILED);
            EXPECT_EQ(secured.load(), 0);
            EXPECT_EQ(server.Connections(), 1);
            EXPECT_NE(ErrorLog().find(FormatMsg(12406, "127.0.0.1")), std::string::npos) << ErrorLog();
            EXPECT_EQ(ErrorLog().find(FormatMsg(10506)), std::string::npos) << ErrorLog();
            EXPECT_FALSE(HasLine("logwin", "Trying again"));
        }
    }
}

// A server whose TLS library knows no version the client allows closes the connection
// on the client's first handshake message without a byte (an OpenSSL server limited
// to TLS 1.0 on a current system does): refused once, no retry, a message that says so.
TEST_F(HostileServerTest, AServerThatClosesOnTheFirstHandshakeMessageIsRefusedOnce)
{
    params.Set(PRM_Online_Retry, 1);
    for (int kind : {SK_NNTP, SK_POP, SK_SMTP}) {
        SCOPED_TRACE(kind);
        ScriptServer server([&](int, int fd) {
            char hello[512];
            (void)!read(fd, hello, sizeof hello);
        });
        Set(kind, server.Port(), true);
        recorder.log.Clear();
        EXPECT_EQ(Run(Job(kind)), TaskBase::TR_FAILED);
        EXPECT_EQ(server.Connections(), 1);
        EXPECT_NE(ErrorLog().find(FormatMsg(14995, "127.0.0.1")), std::string::npos) << ErrorLog();
        EXPECT_FALSE(HasLine("logwin", "Trying again"));
    }
}

// A stored password the server refuses is refused again on every retry: the task
// ends at once. A mailbox another session holds, or a fault of the server, is no
// refusal of the log-in: it is tried again, and the second connection logs in.
TEST_F(HostileServerTest, ARefusedStoredPasswordEndsTheTaskAndABusyMailboxIsRetried)
{
    params.Set(PRM_Online_Retry, 1);
    params.Set(PRM_Online_RetryMethod, 0);
    params.Set(PRM_Online_RetryFixedPeriod, 0);
    struct Case {
        const char* reply;
        bool lasting;
    } cases[] = {
        {"-ERR [AUTH] Authentication failed", true},
        {"-ERR Invalid user name or password", true},
        {"-ERR [IN-USE] Mailbox is locked by another session", false},
        {"-ERR [SYS/TEMP] Try again later", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::atomic<int> passes{0};
        ScriptServer server([&](int index, int fd) {
            sockettest::WriteText(fd, "+OK pop.test ready\r\n");
            std::string line;
            while (server.ReadLine(index, fd, line)) {
                if (line == "QUIT") {
                    sockettest::WriteText(fd, "+OK bye\r\n");
                    return;
                }
                if (line.rfind("PASS ", 0) == 0 && passes.fetch_add(1) == 0) {
                    sockettest::WriteText(fd, std::string(c.reply) + "\r\n");
                    continue;
                }
                sockettest::WriteText(fd, "+OK\r\n");
            }
        });
        // A server of its own for each case: a session that logged in stays open.
        const int number = int(&c - cases) + 1;
        TestServer pop;
        pop.settings = Loopback(server.Port());
        pop.settings.userName = "reader";
        pop.settings.password = "s3cret";
        pop.settings.savePassword = true;
        SetServer(SK_POP, pop, number);
        recorder.log.Clear();
        const int result = Run(new ScriptTask("nothing", ServerKey(SK_POP, number),
                                              [] { return std::make_shared<NothingJob>(); }));
        EXPECT_EQ(result, c.lasting ? TaskBase::TR_FAILED : TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(server.Connections(), c.lasting ? 1 : 2);
        EXPECT_EQ(HasLine("logwin", "Trying again"), !c.lasting);
    }
}

// STARTTLS required, a log-in set, and once secured the server offers no AUTH: the
// session reports that, sends nothing more and does not count it a success.
TEST_F(HostileServerTest, SmtpOfferingNoLoginAfterStartTlsFailsAndSaysSo)
{
    if (!tlstest::TestPki::Get())
        GTEST_SKIP() << "the test certificates could not be made";
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", tlstest::TestPki::Get()->CaFile()}};
    std::atomic<int> secureCommands{0};
    std::mutex lock;
    std::vector<std::string> secure;
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "220 mail.test ESMTP\r\n");
        std::string line;
        for (;;) {
            if (!server.ReadLine(index, fd, line) || line == "QUIT")
                return;
            if (line == "STARTTLS")
                break;
            sockettest::WriteText(fd, line.rfind("EHLO ", 0) == 0 ? "250-mail.test\r\n250 STARTTLS\r\n" : "500 no\r\n");
        }
        sockettest::WriteText(fd, "220 go ahead\r\n");
        tlstest::TlsServerEnd tls(fd, CertKind::Good);
        if (!tls.Accept())
            return;
        while (tls.ReadLine(line)) {
            {
                std::lock_guard<std::mutex> guard(lock);
                secure.push_back(line);
            }
            if (line == "QUIT") {
                tls.Write("221 bye\r\n");
                return;
            }
            tls.Write(line.rfind("EHLO ", 0) == 0 ? "250-mail.test\r\n250 SIZE 1000\r\n" : "250 ok\r\n");
        }
    });
    TestServer smtp;
    smtp.settings = Loopback(server.Port());
    smtp.settings.userName = "sender";
    smtp.settings.password = "s3cret";
    smtp.settings.savePassword = true;
    smtp.extra = [](ServerProps& props) {
        auto& s = static_cast<SmtpServerProps&>(props);
        s.connectionMode = 3;
        s.authMethod = SmtpStateMachine::LOGIN_AUTH_LOGIN;
    };
    SetServer(SK_SMTP, smtp);
    params.Set(PRM_Online_Retry, 1);
    EXPECT_EQ(Run(Job(SK_SMTP)), TaskBase::TR_FAILED);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_FALSE(HasLine("logwin", "Trying again"));
    EXPECT_NE(ErrorLog().find(FormatMsg(12553, "127.0.0.1")), std::string::npos) << ErrorLog();
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& line : secure)
        EXPECT_TRUE(line.rfind("EHLO ", 0) == 0 || line == "QUIT") << line;
}

// STARTTLS required and the secure layer never comes: the server refuses or does not
// offer it, or after its go-ahead sends no TLS, cuts the connection or falls silent.
// Each ends the task in time with a message naming the server, and nothing of the
// log-in ever goes out in the clear.
TEST_F(HostileServerTest, AStartTlsThatFailsOrNeverStartsEndsTheTaskWithoutTheLogin)
{
    params.Set(PRM_Timing_ResponseTimeout, 1);
    // What the server does after its answer to STARTTLS.
    enum After { Goes, Closes, AnswersHello, Silent };
    struct Case {
        const char* name;
        const char* ehlo;           // the keywords before securing
        const char* startTlsReply;  // the answer to STARTTLS
        After after;
        uint32_t message;           // what the error log says (of the host, if it takes one)
    } cases[] = {
        {"refused", "250-mail.test\r\n250 STARTTLS\r\n", "454 TLS not available\r\n", Goes, 12543},
        {"not offered", "250-mail.test\r\n250 SIZE 1000\r\n", nullptr, Goes, 12543},
        {"no TLS after the go-ahead", "250-mail.test\r\n250 STARTTLS\r\n", "220 go ahead\r\n", AnswersHello,
         12395},
        // A close on the client's first handshake message is a refusal of it.
        {"closed after the go-ahead", "250-mail.test\r\n250 STARTTLS\r\n", "220 go ahead\r\n", Closes, 14995},
        {"silent after the go-ahead", "250-mail.test\r\n250 STARTTLS\r\n", "220 go ahead\r\n", Silent, 10507},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server([&](int index, int fd) {
            sockettest::WriteText(fd, "220 mail.test ESMTP\r\n");
            std::string line;
            while (server.ReadLine(index, fd, line)) {
                if (line.rfind("EHLO ", 0) == 0) {
                    sockettest::WriteText(fd, c.ehlo);
                } else if (line == "STARTTLS" && c.startTlsReply) {
                    sockettest::WriteText(fd, c.startTlsReply);
                    if (c.after == Goes)
                        continue;
                    // The client's hello is answered with plain text, the end of the
                    // connection, or not at all.
                    char buffer[4096];
                    if (recv(fd, buffer, sizeof buffer, 0) <= 0 || c.after == Closes)
                        return;
                    if (c.after == AnswersHello)
                        sockettest::WriteText(fd, "220 this is no handshake at all\r\n");
                    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
                    }
                    return;
                } else if (line == "QUIT") {
                    sockettest::WriteText(fd, "221 bye\r\n");
                    return;
                } else {
                    sockettest::WriteText(fd, "500 no\r\n");
                }
            }
        });
        TestServer smtp;
        smtp.settings = Loopback(server.Port());
        smtp.settings.userName = "sender";
        smtp.settings.password = "s3cret";
        smtp.settings.savePassword = true;
        smtp.extra = [](ServerProps& props) {
            auto& s = static_cast<SmtpServerProps&>(props);
            s.connectionMode = 3;
            s.authMethod = SmtpStateMachine::LOGIN_AUTH_LOGIN;
        };
        SetServer(SK_SMTP, smtp);
        // The handshake shares the connect time-out: a second for the silent server,
        // time enough for a slow (sanitized) build to read the answer of the others.
        params.Set(PRM_Timing_ConnectTimeout, c.after == Silent ? 1 : 10);
        recorder.log.Clear();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(Job(SK_SMTP)), TaskBase::TR_FAILED);
        if (c.after == Silent) {
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.5);
        }
        std::string errors = ErrorLog();
        std::string message = FormatMsg(c.message, "127.0.0.1", "");
        EXPECT_NE(errors.find(message), std::string::npos) << errors;
        for (const std::string& line : server.Lines()) {
            EXPECT_EQ(line.find("AUTH"), std::string::npos) << line;
            EXPECT_EQ(line.find(EncodeBase64("s3cret")), std::string::npos) << line;
        }
    }
}

// Servers that stall: each ends the task within its time-out of a second (plus the
// socket's own tick), on the real clock.
TEST_F(HostileServerTest, StallsEndTheTaskWithinTheirTimeOut)
{
    if (!tlstest::TestPki::Get())
        GTEST_SKIP() << "the test certificates could not be made";
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", tlstest::TestPki::Get()->CaFile()}};
    params.Set(PRM_Timing_ConnectTimeout, 1);
    params.Set(PRM_Timing_ResponseTimeout, 1);
    std::atomic<bool> stop{false};
    auto waitForClient = [&](int fd) {
        char byte;
        while (!stop && recv(fd, &byte, 1, MSG_DONTWAIT) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    struct Case {
        const char* name;
        bool tls;
        std::function<void(int fd)> script;
    } cases[] = {
        {"silent after accepting", false, [&](int fd) { waitForClient(fd); }},
        {"silent in the handshake", true, [&](int fd) { waitForClient(fd); }},
        {"a byte every 300 ms", false,
         [&](int fd) {
             for (char c : std::string("200 news.test ready\r\n")) {
                 if (stop || !sockettest::WriteAll(fd, &c, 1))
                     return;
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
             }
             waitForClient(fd);
         }},
        {"a handshake a byte at a time", true,
         [&](int fd) {
             // The server's first flight, relayed from a real TLS server byte by byte.
             int pair[2];
             if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
                 return;
             std::thread inner([&] {
                 tlstest::TlsServerEnd tls(pair[1], CertKind::Good);
                 tls.Accept();
             });
             char buffer[4096];
             ssize_t n;
             // The client's hello goes in whole; the answer comes out slowly.
             if ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
                 sockettest::WriteAll(pair[0], buffer, size_t(n));
             while (!stop && (n = recv(pair[0], buffer, 1, 0)) > 0) {
                 if (!sockettest::WriteAll(fd, buffer, 1))
                     break;
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             shutdown(pair[0], SHUT_RDWR);
             inner.join();
             close(pair[0]);
             close(pair[1]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop = false;
        ScriptServer server([&](int, int fd) { c.script(fd); });
        Set(SK_NNTP, server.Port(), c.tls);
        recorder.log.Clear();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(Job(SK_NNTP)), TaskBase::TR_FAILED);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 3.5);
        EXPECT_NE(ErrorLog().find(FormatMsg(10507)), std::string::npos) << ErrorLog();
        stop = true;
    }
}

} // namespace

namespace {

// A server that stalls in the middle of a task: Stop ends the task, and shutting the
// task manager down ends everything, each within a second.
TEST_F(HostileServerTest, StopAndShutDownEndATaskOnAStalledServerWithinASecond)
{
    for (bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "shut-down" : "stop");
        std::atomic<bool> stalled{false};
        ScriptServer server([&](int index, int fd) {
            sockettest::WriteText(fd, "200 news.test ready\r\n");
            std::string line;
            while (server.ReadLine(index, fd, line)) {
                if (line.rfind("GROUP ", 0) == 0)
                    stalled = true;  // and no answer, ever
                else
                    sockettest::WriteText(fd, line == "MODE READER" ? "200 reader\r\n" : "500 what?\r\n");
            }
        });
        Set(SK_NNTP, server.Port(), false);
        recorder.log.Clear();
        TaskBase* task = Job(SK_NNTP);
        uint32_t id = task->GetId();
        std::string record = Format("tasklog %u ", id);
        QueueTask(task);
        ASSERT_TRUE(PumpUntil([&] { return stalled.load(); }));
        auto start = std::chrono::steady_clock::now();
        if (shutDown) {
            StopTaskMgr();
            StartTaskMgr();
        } else {
            mgr->Cancel(id, false);
            EXPECT_TRUE(PumpUntil([&] { return !Lines(record).empty(); }, 5000));
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0);
    }
}

} // namespace
