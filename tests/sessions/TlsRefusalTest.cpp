// Secure sessions against scripted servers on loopback whose certificates fail
// verification in every way the check knows (wrong host, self-signed, expired, not
// yet valid, a weak key, a SHA-1 signature, a leaf used as a CA), on news, POP3 and
// SMTP with TLS from the start and on SMTP's STARTTLS: the user is asked, No (or no
// one to ask) ends the task once with the refusal, Yes stores the certificate and the
// session goes on. None of them may crash or leave anything dangling (run it under
// ASan too).
#include "sessions/PopSession.h"
#include "sessions/SmtpSession.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/tasks/TlsTestSupport.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "tasks/TaskMgr.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;
using tlstest::CertKind;

namespace {

constexpr uint32_t kCertificateQuestion = 12392;

// A job with nothing to do: the session's connection is what the tests look at.
class IdleJob : public StateMachine {
public:
    const StateTableRow* GetStateTable() const override
    {
        static const StateTableRow table[] = {StateRow(&IdleJob::OnBegin, "Begin"), StateEndRow()};
        return table;
    }
    void OnBegin(StateMachineInput*) { SetState(1); }
};

// How a server of the kind is reached and what it answers once secured.
struct Protocol {
    const char* name;
    int kind;
    bool startTls;  // SMTP: STARTTLS required; otherwise TLS from the start
    const char* greeting;
    std::string (*reply)(const std::string& command);  // empty: the session ends
};

std::string NewsReply(const std::string& c)
{
    if (c == "QUIT")
        return std::string();
    return c == "MODE READER" ? "200 reader\r\n" : "500 what?\r\n";
}
std::string PopReply(const std::string& c) { return c == "QUIT" ? std::string() : "+OK\r\n"; }
std::string SmtpReply(const std::string& c)
{
    if (c == "QUIT")
        return std::string();
    return c.rfind("EHLO ", 0) == 0 ? "250-mail.test\r\n250 SIZE 1000\r\n" : "250 ok\r\n";
}

const Protocol kProtocols[] = {
    {"NNTPS", SK_NNTP, false, "200 news.test ready\r\n", &NewsReply},
    {"POP3S", SK_POP, false, "+OK pop.test ready\r\n", &PopReply},
    {"SMTPS", SK_SMTP, false, "220 mail.test ESMTP\r\n", &SmtpReply},
    {"SMTP STARTTLS", SK_SMTP, true, "220 mail.test ESMTP\r\n", &SmtpReply},
};

const CertKind kRefused[] = {CertKind::WrongHost, CertKind::SelfSigned, CertKind::Expired, CertKind::NotYetValid,
                             CertKind::WeakKey,   CertKind::Sha1,       CertKind::LeafAsCa};

// A server of the protocol presenting the certificate of the kind; it counts the
// connections whose handshake the client completed and the commands it read inside.
class SecureScript {
public:
    SecureScript(const Protocol& protocol, CertKind cert)
        : m_protocol(protocol), m_cert(cert), server([this](int, int fd) { Serve(fd); })
    {
    }
    std::atomic<int> secured{0};
    std::atomic<int> commands{0};

private:
    void Serve(int fd)
    {
        if (m_protocol.startTls) {
            sockettest::WriteText(fd, m_protocol.greeting);
            std::string line;
            for (;;) {
                if (!sockettest::ReadLine(fd, line) || line == "QUIT")
                    return;
                if (line == "STARTTLS")
                    break;
                sockettest::WriteText(fd, line.rfind("EHLO ", 0) == 0 ? "250-mail.test\r\n250 STARTTLS\r\n"
                                                                      : "500 what?\r\n");
            }
            sockettest::WriteText(fd, "220 go ahead\r\n");
        }
        tlstest::TlsServerEnd tls(fd, m_cert);
        if (!tls.Accept())
            return;
        ++secured;
        if (!m_protocol.startTls)
            tls.Write(m_protocol.greeting);
        std::string line;
        while (tls.ReadLine(line)) {
            ++commands;
            std::string reply = m_protocol.reply(line);
            if (reply.empty()) {
                tls.Write(m_protocol.kind == SK_POP ? "+OK bye\r\n" : m_protocol.kind == SK_NNTP ? "205 bye\r\n" : "221 bye\r\n");
                return;
            }
            tls.Write(reply);
        }
    }

    const Protocol& m_protocol;
    CertKind m_cert;

public:
    ScriptServer server;
};

class TlsRefusalTest : public SessionFixture {
protected:
    void SetUp() override
    {
        if (!tlstest::TestPki::Get())
            GTEST_SKIP() << "the test certificates could not be made";
        SessionFixture::SetUp();
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            if (r.textId != kCertificateQuestion)
                return DefaultMessageBoxAnswer(r.style);
            ++asked;
            lastQuestion = r.text;
            return answer;
        });
    }
    void TearDown() override
    {
        if (!mgr)
            return;
        SessionFixture::TearDown();
        SetMessageBoxHook(m_previousHook);
    }
    void SetSecure(const Protocol& protocol, uint16_t port, const std::string& fingerprint = std::string())
    {
        TestServer server;
        server.settings = Loopback(port);
        server.settings.certFingerprint = fingerprint;
        server.settings.tls = !protocol.startTls;
        server.settings.userName = protocol.kind == SK_POP ? "reader" : "";
        server.settings.password = "s3cret";
        server.settings.savePassword = true;
        bool startTls = protocol.startTls;
        server.extra = [startTls](ServerProps& props) {
            if (auto* smtp = dynamic_cast<SmtpServerProps*>(&props)) {
                smtp->connectionMode = startTls ? 3 : 0;
                smtp->authMethod = 0;
            }
        };
        SetServer(protocol.kind, server);
    }
    ScriptTask* Job(const Protocol& protocol)
    {
        return new ScriptTask(protocol.name, ServerKey(protocol.kind, 1), [] { return std::make_shared<IdleJob>(); });
    }
    // Ends the session the test opened so that the next one starts afresh.
    void EndSession(int kind)
    {
        RunOnBackground([kind](TaskMgr* m) {
            for (const std::unique_ptr<TaskChannel>& channel : m->GetScheduler()->GetServer(ServerKey(kind, 1))->GetChannels())
                channel->Reset();
        });
        ASSERT_TRUE(PumpUntil([&] { return ChannelState(kind) == -1 || ChannelState(kind) == TaskChannel::CS_FINISHED; }));
    }

    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", tlstest::TestPki::Get() ? tlstest::TestPki::Get()->CaFile() : ""},
                                         {"SSL_CERT_DIR", tlstest::TestPki::Get() ? tlstest::TestPki::Get()->Dir() : ""}};
    std::atomic<int> asked{0};
    std::string lastQuestion;
    int answer = ID_RESULT_NO;
    MessageBoxHook m_previousHook;
};

// No: the task fails once with the refusal and the reason, nothing flows and nothing
// is stored; Yes: the fingerprint is stored with the server and the session runs its
// job inside TLS; the next connection to that certificate asks nothing.
TEST_F(TlsRefusalTest, EveryFailedCheckIsAskedAboutOnEveryProtocolAndOnlyYesConnects)
{
    for (const Protocol& protocol : kProtocols) {
        for (CertKind cert : kRefused) {
            SCOPED_TRACE(std::string(protocol.name) + " " + tlstest::CertKindName(cert));
            SecureScript refused(protocol, cert);
            SetSecure(protocol, refused.server.Port());
            asked = 0;
            answer = ID_RESULT_NO;
            recorder.log.Clear();
            EXPECT_EQ(Run(Job(protocol)), TaskBase::TR_FAILED);
            EXPECT_EQ(asked.load(), 1);
            EXPECT_NE(lastQuestion.find("127.0.0.1"), std::string::npos) << lastQuestion;
            EXPECT_NE(lastQuestion.find("SHA-256 fingerprint: "), std::string::npos) << lastQuestion;
            EXPECT_EQ(refused.secured.load(), 0);
            EXPECT_EQ(refused.server.Connections(), 1) << "a refused certificate is not tried again";
            EXPECT_TRUE(HasLine("errorlog", FormatMsg(12398, "127.0.0.1", "").substr(0, 30))) << "no refusal logged";
            EXPECT_TRUE(StoredCertificate(protocol.kind).empty());
            EndSession(protocol.kind);

            SecureScript accepted(protocol, cert);
            SetSecure(protocol, accepted.server.Port());
            asked = 0;
            answer = ID_RESULT_YES;
            EXPECT_EQ(Run(Job(protocol)), TaskBase::TR_SUCCEEDED);
            EXPECT_EQ(asked.load(), 1);
            EXPECT_EQ(accepted.secured.load(), 1);
            std::string stored = StoredCertificate(protocol.kind);
            EXPECT_EQ(stored.size(), 64u);
            EXPECT_NE(lastQuestion.find(stored), std::string::npos);
            EndSession(protocol.kind);

            asked = 0;
            EXPECT_EQ(Run(Job(protocol)), TaskBase::TR_SUCCEEDED);
            EXPECT_EQ(asked.load(), 0) << "the stored certificate passes";
            EXPECT_EQ(accepted.secured.load(), 2);
            EndSession(protocol.kind);
        }
    }
}

// With no user interface to ask, every failed check is a refusal.
TEST_F(TlsRefusalTest, WithoutAnyoneToAskEveryFailedCheckIsRefused)
{
    StopTaskMgr();
    mgr->SetUiTarget(nullptr);
    mgr->Start();  // the background thread delivers the refusal
    for (const Protocol& protocol : kProtocols) {
        for (CertKind cert : kRefused) {
            SCOPED_TRACE(std::string(protocol.name) + " " + tlstest::CertKindName(cert));
            SecureScript refused(protocol, cert);
            SetSecure(protocol, refused.server.Port());
            recorder.log.Clear();
            EXPECT_EQ(Run(Job(protocol)), TaskBase::TR_FAILED);
            EXPECT_EQ(refused.secured.load(), 0);
            EXPECT_EQ(refused.server.Connections(), 1);
            EXPECT_TRUE(StoredCertificate(protocol.kind).empty());
            EndSession(protocol.kind);
        }
    }
    EXPECT_EQ(asked.load(), 0);
}

// A changed certificate on a server whose certificate was accepted asks again.
TEST_F(TlsRefusalTest, AChangedCertificateAsksAgain)
{
    const Protocol& news = kProtocols[0];
    SecureScript first(news, CertKind::SelfSigned);
    SetSecure(news, first.server.Port());
    answer = ID_RESULT_YES;
    EXPECT_EQ(Run(Job(news)), TaskBase::TR_SUCCEEDED);
    std::string stored = StoredCertificate(SK_NNTP);
    EndSession(SK_NNTP);
    SecureScript changed(news, CertKind::WrongHost);
    SetSecure(news, changed.server.Port(), stored);
    asked = 0;
    answer = ID_RESULT_NO;
    EXPECT_EQ(Run(Job(news)), TaskBase::TR_FAILED);
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(changed.secured.load(), 0);
    EXPECT_EQ(StoredCertificate(SK_NNTP), stored) << "a refusal keeps what was accepted before";
}

// A certificate that passes is never asked about.
TEST_F(TlsRefusalTest, AGoodCertificateConnectsWithoutAQuestionOnEveryProtocol)
{
    for (const Protocol& protocol : kProtocols) {
        SCOPED_TRACE(protocol.name);
        SecureScript good(protocol, CertKind::Good);
        SetSecure(protocol, good.server.Port());
        EXPECT_EQ(Run(Job(protocol)), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(good.secured.load(), 1);
        EndSession(protocol.kind);
    }
    EXPECT_EQ(asked.load(), 0);
}

} // namespace
