// The session tests' fixture: the running task manager with its real scheduler and
// the real server kinds, whose properties come from settings the test gives each
// server (a server list source of the test's own), log lines journalled, the
// channels' clock moved by hand, and the parameters restored afterwards.
#pragma once

#include "tasks/net/ServerProps.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/ChannelTestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include <sys/types.h>

namespace sessiontest {

// A self-signed certificate for 127.0.0.1 made by the openssl tool in the folder
// (cert.pem, key.pem); false when it could not be made.
bool MakeLoopbackCertificate(const std::string& dir);

// A program started with its standard streams on /dev/null; -1 when it could not be
// started. The caller ends it (SIGTERM) and waits for it.
pid_t SpawnQuiet(std::vector<std::string> args);
// True when something accepts connections on the loopback port.
bool AcceptsOnLoopback(uint16_t port);

// What one listed server of a kind is set to.
struct TestServer {
    ServerSettings settings;
    // The kind's own fields, set on the properties after the common ones.
    std::function<void(ServerProps&)> extra;
};

class SessionFixture : public ::testing::Test {
public:
    SessionFixture();
    ~SessionFixture() override;

protected:
    void SetUp() override;
    void TearDown() override;

    // Server `number` of the kind (read at the next refresh of its properties).
    void SetServer(int kind, const TestServer& server, int number = 1);
    // The certificate fingerprint stored with server `number` of the kind.
    std::string StoredCertificate(int kind, int number = 1);
    // Settings of a loopback server at the port; the host a literal address.
    static ServerSettings Loopback(uint16_t port, const std::string& host = "127.0.0.1");

    std::vector<std::string> Lines(const std::string& prefix) const;
    bool HasLine(const std::string& prefix, const std::string& part) const;
    size_t CountLines(const std::string& prefix, const std::string& part) const;
    // Queues the task and waits for its task-log record: its result (-1: none came).
    int Run(TaskBase* task, int ms = 15000);
    // The record of the task, "tasklog <id> <name> " followed by its result.
    static std::string RecordPrefix(TaskBase* task);
    // Waits for a task-log record that begins with the prefix, then runs what the UI
    // thread still has queued: the record is written on a thread of its own and can
    // overtake the task's last log lines.
    bool WaitForRecord(const std::string& prefix, int ms = 15000);
    // The idle checks of the task manager, run now on "taskbg".
    void Tick();
    // Pumps until the condition holds, with an idle check every 50 ms: the channels'
    // clock stands still, so retries that wait no time start at the next one.
    bool PumpWithIdleChecks(const std::function<bool()>& done, int ms = 15000);
    // The state of the first channel of server 1 of the kind (-1 without one).
    int ChannelState(int kind);

    testsupport::ArchiveStrings strings;
    channeltest::ManualClock clock;
    channeltest::ParamGuard params;
    TaskMgr* mgr = nullptr;
    tasktest::Recorder recorder;

private:
    class Source;
    std::unique_ptr<Source> m_source;
    ServerListSource* m_previous = nullptr;
    wxEvtHandler* m_uiTarget = nullptr;
};

} // namespace sessiontest

namespace sessiontest {

// Dovecot's POP3 server on two loopback ports, plain and implicit TLS, with a
// private configuration: one account from a passwd-file with a plain password (so
// that APOP works), and a self-signed certificate for 127.0.0.1 whose file the test
// trusts through SSL_CERT_FILE. Runs as root only (its mail processes need a user of
// their own to switch to).
class DovecotServer {
public:
    // What is missing (the packages to install), or empty when the server is there.
    static std::string Missing();
    // Why the test must skip, or empty when the server can run here.
    static std::string Unavailable();
    DovecotServer(const std::string& user, const std::string& password);
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // False (with the log's tail in the failure) when it did not come up.
    bool Start();
    uint16_t Pop3Port() const { return m_pop3; }
    uint16_t Pop3sPort() const { return m_pop3s; }
    std::string CertFile() const { return m_dir + "/cert.pem"; }
    // Places a message (LF line ends) into the account's maildir as a new message.
    void Deliver(const std::string& name, const std::string& text);
    // The names of the messages in the maildir, new and seen.
    std::vector<std::string> Messages() const;
    std::string Log() const;

private:
    std::string m_dir;
    std::string m_user, m_password;
    uint16_t m_pop3 = 0, m_pop3s = 0;
    int m_pid = -1;
};

// A fixture with Dovecot running for the test and its certificate trusted; the test
// fails where Dovecot is not installed and skips where it cannot run (not root).
template <class Base>
class WithDovecot : public Base {
protected:
    void SetUp() override
    {
        std::string missing = DovecotServer::Missing();
        if (!missing.empty())
            GTEST_FAIL() << missing;
        std::string why = DovecotServer::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        Base::SetUp();
        ASSERT_TRUE(dovecot.Start());
        trust = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"SSL_CERT_FILE", dovecot.CertFile()}});
    }
    void TearDown() override
    {
        if (!this->mgr)
            return;
        Base::TearDown();
        trust.reset();
    }

    DovecotServer dovecot{"mrose", "tanstaaf"};
    std::unique_ptr<testsupport::ScopedEnvironment> trust;
};

} // namespace sessiontest

namespace sessiontest {

// A real SMTP server: tests/support/smtp-server.py (python3-aiosmtpd) on a free
// loopback port, as a child process that ends when its standard input closes.
// Options are the script's own (--cert, --key, --user, --password, --log, --keep,
// --refuse, --cut-at-mail).
class AioSmtpServer {
public:
    AioSmtpServer() = default;
    AioSmtpServer(const AioSmtpServer&) = delete;
    AioSmtpServer& operator=(const AioSmtpServer&) = delete;
    ~AioSmtpServer();
    // False when the server did not come up.
    bool Start(const std::vector<std::string>& options);
    // Ends the server (it may be started again).
    void Stop();
    uint16_t Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    FILE* m_output = nullptr;
    uint16_t m_port = 0;
};

} // namespace sessiontest
