// Sending out-box mail to a real SMTP server on loopback (python3-aiosmtpd) with
// STARTTLS and AUTH LOGIN, and POP-before-SMTP against Dovecot.
#include "compose/send/SendMailTask.h"

#include "addressbook/RecipientExpansion.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "sessions/PopSession.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/SmtpSession.h"
#include "content/MimeMapRef.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tests/compose/SendTestSupport.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/ScopedProgramPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include <memory>

namespace sendmailtasktest {

using namespace sessiontest;
using namespace tasktest;
using sendtest::Compose;

// An address book where two names each match several entries.
class TwinBook : public RecipientExpander {
public:
    void ExpandAddressList(const std::string& name, std::vector<std::string>& ambiguous) override
    {
        if (name.rfind("twin", 0) == 0)
            ambiguous.push_back(name);
    }
};

// Formatter options: yEnc split into parts of about 1 KiB.
const char* const kSplitFormat = "2 0 0 1 0 1024 0 1 1 0 \"*\" 0";

template <class Base>
class SmtpFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
        m_dir = testsupport::MakeTempDir("sendmail");
        SetHomeDirectory(m_dir + "/");
        ASSERT_TRUE(MakeLoopbackCertificate(m_dir)) << "the openssl tool (Debian package openssl)";
        m_trust = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"SSL_CERT_FILE", m_dir + "/cert.pem"}});
        SmtpServerMgrX::CopyServers(m_savedSmtp);
        SmtpServers servers;
        servers.CreateServer("Loopback mail", "127.0.0.1", 1, "sender", true, "s3cret", false, 0);
        SmtpServerMgrX::ReplaceServers(servers);
        this->params.Set(PRM_EMail_DefaultSMTPServer, 1);
        this->params.Set(PRM_Online_Retry, 1);
        this->params.Set(PRM_Online_RetryMethod, 0);
        this->params.Set(PRM_Online_RetryFixedPeriod, 0);
        m_log = m_dir + "/smtp.log";
    }
    void TearDown() override
    {
        if (!this->mgr)
            return;
        // Put back first: the base may have set the same variable before this did.
        m_trust.reset();
        Base::TearDown();
        SmtpServerMgrX::ReplaceServers(m_savedSmtp);
    }

    // The server with STARTTLS and AUTH LOGIN required, and more options of its own.
    void StartServer(std::vector<std::string> more = {}, int popServer = 0)
    {
        std::vector<std::string> options = {"--cert", m_dir + "/cert.pem", "--key", m_dir + "/key.pem", "--user",
                                            "sender", "--password", "s3cret", "--log", m_log};
        options.insert(options.end(), more.begin(), more.end());
        ASSERT_TRUE(m_smtp.Start(options)) << "python3-aiosmtpd (Debian package) did not start";
        TestServer smtp;
        smtp.settings = this->Loopback(m_smtp.Port());
        smtp.settings.userName = "sender";
        smtp.settings.savePassword = true;
        smtp.settings.password = "s3cret";
        smtp.extra = [popServer](ServerProps& props) {
            auto& s = static_cast<SmtpServerProps&>(props);
            s.connectionMode = 3;
            s.authMethod = popServer ? SmtpStateMachine::LOGIN_POP_FIRST : SmtpStateMachine::LOGIN_AUTH_LOGIN;
            s.popServer = popServer;
        };
        this->SetServer(SK_SMTP, smtp, 1);
    }
    // What the server logged: "MAIL <a>", "RCPT <a>", "DATA <bytes> <subject>", "CUT",
    // "REFUSED <a>".
    std::vector<std::string> ServerLog() const
    {
        std::vector<std::string> lines;
        std::string text = testsupport::FileExists(m_log) ? testsupport::ReadFileText(m_log) : std::string();
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    std::vector<std::string> ServerLog(const std::string& kind) const
    {
        std::vector<std::string> out;
        for (const std::string& line : ServerLog())
            if (line.rfind(kind, 0) == 0)
                out.push_back(line);
        return out;
    }
    int Send(std::unique_ptr<Message> message, int ms = 30000)
    {
        return this->Run(new SendMailTask(std::move(message), nullptr, -1, false), ms);
    }
    std::unique_ptr<Message> SplitMail(const std::string& subject)
    {
        std::unique_ptr<Message> message = Compose(
            true, "From: Ann <ann@example.test>\nTo: bob@example.test\nSubject: " + subject, "A file.\r\n", kSplitFormat);
        std::string data(600, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 13 + 5);
        std::string path = m_dir + "/a.bin";
        testsupport::WriteFileText(path, data);
        message->GetParts().Append(
            Attachment(PART_DATA, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false, path, "", "application/octet-stream", ""));
        return message;
    }

    std::string m_dir, m_log;
    testsupport::ScopedProgramPaths m_paths;
    std::unique_ptr<testsupport::ScopedEnvironment> m_trust;
    SmtpServers m_savedSmtp;
    AioSmtpServer m_smtp;
    sendtest::RecordedRows rows;
};

using SendMailTaskTest = SmtpFixture<SessionFixture>;

TEST_F(SendMailTaskTest, OneToAndTwoCcGiveOneMailThreeRcptAndOneData)
{
    StartServer();
    EXPECT_EQ(Send(Compose(true,
                           "From: Ann <ann@example.test>\nTo: Bob <bob@example.test>\n"
                           "Cc: cy@example.test, \"Dee D.\" <dee@example.test>\nSubject: Greetings",
                           "Hello.\r\n.\r\n")),
              TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(ServerLog("MAIL"), std::vector<std::string>{"MAIL ann@example.test"});
    EXPECT_EQ(ServerLog("RCPT"),
              (std::vector<std::string>{"RCPT bob@example.test", "RCPT cy@example.test", "RCPT dee@example.test"}));
    ASSERT_EQ(ServerLog("DATA").size(), 1u);
    EXPECT_NE(ServerLog("DATA")[0].find(" Greetings"), std::string::npos);
    EXPECT_TRUE(HasLine("", "STARTTLS"));
    EXPECT_TRUE(HasLine("", "AUTH LOGIN"));
    // No blank between the colon and the path.
    EXPECT_TRUE(HasLine("", "MAIL FROM:<ann@example.test>"));
    EXPECT_TRUE(HasLine("", "RCPT TO:<bob@example.test>"));
    EXPECT_TRUE(HasLine("", "1 part sent"));
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"0 mail"});
    // The task, and the row's view with it, goes once its result is handed on.
    EXPECT_TRUE(PumpUntil([&] { return rows.Alive() == 0; }));
}

TEST_F(SendMailTaskTest, AThreePartMessageGoesInThreeTransactions)
{
    StartServer();
    EXPECT_EQ(Send(SplitMail("Three")), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> data = ServerLog("DATA");
    ASSERT_EQ(data.size(), 3u);
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NE(data[i].find("Three (" + std::to_string(i + 1) + "/3)"), std::string::npos) << data[i];
    EXPECT_EQ(ServerLog("MAIL").size(), 3u);
    EXPECT_EQ(ServerLog("RCPT").size(), 3u);
    EXPECT_TRUE(HasLine("", "3 parts sent"));
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"0 mail"});
}

TEST_F(SendMailTaskTest, ACutAfterTheFirstPartResendsFromTheSecond)
{
    // The connection drops at the second MAIL: the first part was accepted.
    StartServer({"--cut-at-mail", "2"});
    EXPECT_EQ(Send(SplitMail("Resumed"), 60000), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(ServerLog("CUT").size(), 1u);
    std::vector<std::string> data = ServerLog("DATA");
    ASSERT_EQ(data.size(), 3u);
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NE(data[i].find("Resumed (" + std::to_string(i + 1) + "/3)"), std::string::npos) << data[i];
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"0 mail"});
    EXPECT_TRUE(HasLine("", "3 parts sent"));
}

TEST_F(SendMailTaskTest, ARefusedRecipientFailsTheWholeMessage)
{
    StartServer({"--refuse", "cy@example.test"});
    EXPECT_EQ(Send(Compose(true,
                           "From: ann@example.test\nTo: bob@example.test\nCc: cy@example.test, dee@example.test\n"
                           "Subject: Refused",
                           "Hello.\r\n")),
              TaskBase::TR_FAILED);
    EXPECT_TRUE(ServerLog("DATA").empty());
    EXPECT_EQ(ServerLog("REFUSED"), std::vector<std::string>{"REFUSED cy@example.test"});
    EXPECT_TRUE(HasLine("", "Test server refused a recipient: 5.1.1 No such user here"));
    // The row stays queued: the outcome is a failure, and it is never filed.
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"1 mail"});
}

TEST_F(SendMailTaskTest, ARefusedSenderFailsWithTheServersText)
{
    StartServer({"--refuse", "ann@example.test"});
    EXPECT_EQ(Send(Compose(true, "From: ann@example.test\nTo: bob@example.test\nSubject: s", "x\r\n")),
              TaskBase::TR_FAILED);
    EXPECT_TRUE(ServerLog("RCPT").empty());
    EXPECT_TRUE(HasLine("logwin", "Test server refused the sender: 5.7.1 Sender not allowed"));
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"1 mail"});
}

// The server's reply to the message's end. A permanent (5xx) one ends the task for the
// message at once with the server's words, the message staying queued: it is sent
// once, never again by the retry. A temporary (4xx) one is retried, and the message
// is taken once. The server counts what it was sent and what it took.
TEST_F(SendMailTaskTest, APermanentReplyAfterTheDataIsFinalAndATemporaryOneIsRetried)
{
    struct Case {
        const char* reply;  // empty: taken at once
        bool permanent;
    } cases[] = {
        {"", false},
        {"421 4.3.0 Service shutting down", false},
        {"451 4.3.0 Local error in processing", false},
        {"452 4.3.1 Insufficient system storage", false},
        {"552 5.3.4 Message size exceeds fixed limit", true},
        {"554 5.6.0 Transaction failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::remove(m_log.c_str());
        m_smtp.Stop();
        std::vector<std::string> options;
        if (*c.reply)
            options = {"--data-reply", c.reply};
        StartServer(options);
        recorder.log.Clear();
        const int result = Send(Compose(true, "From: ann@example.test\nTo: bob@example.test\nSubject: Sized", "x\r\n"));
        const size_t attempts = ServerLog("DATAREPLY").size() + ServerLog("DATA ").size();
        if (c.permanent) {
            EXPECT_EQ(result, TaskBase::TR_FAILED);
            EXPECT_EQ(attempts, 1u);
            EXPECT_TRUE(ServerLog("DATA ").empty());
            EXPECT_TRUE(HasLine("", std::string("Test server refused the message: ") + (c.reply + 4)));
            EXPECT_EQ(rows.Outcomes().back(), "1 mail");
        } else {
            EXPECT_EQ(result, TaskBase::TR_SUCCEEDED);
            EXPECT_EQ(ServerLog("DATA ").size(), 1u);
            EXPECT_EQ(attempts, *c.reply ? 2u : 1u);
            EXPECT_EQ(rows.Outcomes().back(), "0 mail");
        }
    }
}

TEST_F(SendMailTaskTest, EnvelopeErrorsFailBeforeAnythingIsSent)
{
    StartServer();
    struct Case {
        const char* name;
        std::string headers;
        std::string error;
    } cases[] = {
        {"no sender", "To: bob@example.test\nSubject: s", Resources::GetString(12338)},
        {"no recipient", "From: ann@example.test\nSubject: s", Resources::GetString(12328)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(Compose(true, c.headers, "x\r\n")), TaskBase::TR_FAILED);
        EXPECT_TRUE(HasLine("", c.error));
    }
    TwinBook book;
    RecipientExpander* previous = SetRecipientExpander(&book);
    EXPECT_EQ(Send(Compose(true, "From: ann@example.test\nTo: twin, bob@example.test\nCc: twins\nSubject: s", "x\r\n")),
              TaskBase::TR_FAILED);
    SetRecipientExpander(previous);
    EXPECT_TRUE(HasLine("logwin", "Ambiguous addresses: twin, twins"));
    EXPECT_TRUE(ServerLog("MAIL").empty());
    EXPECT_TRUE(ServerLog("RCPT").empty());

    // A line break typed into an address never starts a command of its own.
    Send(Compose(true, "From: ann@example.test\nSubject: s\nTo: bob@example.test\r\nRCPT TO:<evil@bad.example>",
                 "x\r\n"));
    for (const std::string& line : ServerLog())
        EXPECT_NE(line, "RCPT evil@bad.example");
}

TEST_F(SendMailTaskTest, NoMailServerFailsWhenQueued)
{
    params.Set(PRM_EMail_DefaultSMTPServer, 0);
    EXPECT_EQ(Send(Compose(true, "From: ann@example.test\nTo: bob@example.test\nSubject: s", "x\r\n")),
              TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("", Resources::GetString(12498)));
    EXPECT_TRUE(rows.Outcomes().empty());
}

// POP-before-SMTP: the SMTP server names the POP3 account whose log-in lets it send.
using SendMailPopTest = SmtpFixture<WithDovecot<SessionFixture>>;

TEST_F(SendMailPopTest, AnOldPopLoginGoesThroughPopFirstAndAFreshOneStraightToSmtp)
{
    StartServer({"--refuse", "bad@example.test"}, 1);
    TestServer pop;
    pop.settings = Loopback(dovecot.Pop3Port());
    pop.settings.userName = "mrose";
    pop.settings.savePassword = true;
    pop.settings.password = "tanstaaf";
    SetServer(SK_POP, pop, 1);
    params.Set(PRM_Timing_POPBeforeSMTPDelay, 5);

    auto* task = new SendMailTask(Compose(true, "From: a@example.test\nTo: b@example.test\nSubject: First", "x\r\n"),
                                  nullptr, -1, false);
    QueueTask(task);
    // The POP3 log-in comes first, then a pause of 5 s on the task clock.
    ASSERT_TRUE(PumpUntil([&] { return HasLine("", "USER mrose"); }, 15000));
    PumpFor(300);
    EXPECT_TRUE(ServerLog("MAIL").empty());
    clock.Advance(4000);
    Tick();
    PumpFor(300);
    EXPECT_TRUE(ServerLog("MAIL").empty()) << "before the pause is over";
    clock.Advance(1500);
    Tick();
    // Should the task have read the clock a moment late, the pause ends on a later tick.
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (ServerLog("DATA").size() == 1)
                return true;
            clock.Advance(10);
            Tick();
            return false;
        },
        15000));
    ASSERT_TRUE(PumpUntil([&] { return !rows.Outcomes().empty(); }, 15000));
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"0 mail"});

    // The log-in is fresh now: the next message goes straight to the SMTP server.
    size_t users = CountLines("", "USER mrose");
    EXPECT_EQ(Send(Compose(true, "From: a@example.test\nTo: b@example.test\nSubject: Second", "x\r\n")),
              TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(CountLines("", "USER mrose"), users);
    EXPECT_EQ(ServerLog("DATA").size(), 2u);

    // A refused recipient may mean the log-in no longer counts: it is forgotten, and
    // the next message goes through the POP3 server and its pause first again.
    EXPECT_EQ(Send(Compose(true, "From: a@example.test\nTo: bad@example.test\nSubject: Third", "x\r\n")),
              TaskBase::TR_FAILED);
    QueueTask(new SendMailTask(Compose(true, "From: a@example.test\nTo: b@example.test\nSubject: Fourth", "x\r\n"),
                               nullptr, -1, false));
    PumpFor(1500);
    EXPECT_EQ(ServerLog("MAIL").size(), 3u) << "the fourth waits out the pause";
    clock.Advance(5500);
    Tick();
    ASSERT_TRUE(PumpUntil([&] { return ServerLog("DATA").size() == 3; }, 15000));
}

} // namespace sendmailtasktest

namespace sendmailtasktest {

// What the user types goes out as typed: a subject, a display name, a body and a file
// name in scripts no 8-bit charset holds together leave in UTF-8 (encoded words in the
// header, a UTF-8 text part), never with '?' in a character's place, and read back
// from the server's copy exactly as written.
TEST_F(SendMailTaskTest, EveryCharacterSurvivesTheWayOutAndBack)
{
    testsupport::ShippedLocales locales(65001);
    const std::string keep = m_dir + "/kept";
    std::filesystem::create_directories(keep);
    StartServer({"--keep", keep});
    const std::string& text = sendtest::kManyScripts;
    const std::string fileName = text + ".txt";
    testsupport::WriteFileText(m_dir + "/" + fileName, "Anhang: " + text + "\r\n");
    std::unique_ptr<Message> message = Compose(true,
                                               "From: \xCE\x9C\xCE\xB1\xCF\x81\xCE\xAF\xCE\xB1 \xE2\x98\xBA "
                                               "<maria@example.test>\nTo: bob@example.test\nSubject: " + text,
                                               "Gr\xC3\xBC\xC3\x9F" "e: " + text + "\r\n");
    message->GetParts().Append(Attachment(PART_DATA, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false,
                                          m_dir + "/" + fileName, "", "text/plain", ""));
    ASSERT_EQ(Send(std::move(message)), TaskBase::TR_SUCCEEDED);
    ASSERT_TRUE(testsupport::FileExists(keep + "/001.eml")) << "the server kept no copy";
    const std::string wire = testsupport::ReadFileText(keep + "/001.eml");

    // On the wire: 7-bit header fields whose words are UTF-8, and no '?' for a character.
    std::string subject, from;
    for (size_t at = 0; at < wire.size() && wire.compare(at, 2, "\r\n") != 0;) {
        const size_t end = wire.find("\r\n", at);
        const std::string line = wire.substr(at, end - at);
        std::string* field = line.rfind("Subject:", 0) == 0 ? &subject : line.rfind("From:", 0) == 0 ? &from : nullptr;
        if (field)
            *field = line.substr(line.find(':') + 2);
        else if ((line[0] == ' ' || line[0] == '\t') && !subject.empty() && from.empty())
            subject += line;
        at = end + 2;
    }
    auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    EXPECT_NE(lower(subject).find("=?utf-8?"), std::string::npos) << subject;
    EXPECT_EQ(subject.find("=3F"), std::string::npos) << subject;
    EXPECT_EQ(DecodeHeaderWords(subject), text) << subject;
    EXPECT_EQ(DecodeHeaderWords(from), "\xCE\x9C\xCE\xB1\xCF\x81\xCE\xAF\xCE\xB1 \xE2\x98\xBA <maria@example.test>")
        << from;
    EXPECT_NE(lower(wire).find("charset=utf-8"), std::string::npos) << wire;

    // Read back as a retrieved mail.
    const sendtest::ReadBack back = sendtest::ReadBackMessage(wire);
    EXPECT_NE(back.text.find("Gr\xC3\xBC\xC3\x9F" "e: " + text), std::string::npos) << back.text;
    EXPECT_EQ(back.fileNames, std::vector<std::string>{fileName});
}

} // namespace sendmailtasktest
