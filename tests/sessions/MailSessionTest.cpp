// The SMTP and POP3 sessions against scripted servers on loopback: greetings over
// several lines, the keywords of EHLO in both forms, AUTH LOGIN with its tokens
// masked, a refused STARTTLS, a server that refuses every EHLO, USER/PASS and APOP,
// refused passwords, and the five-second idle time-out of both.
#include "sessions/PopSession.h"
#include "sessions/SmtpSession.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "content/Base64.h"
#include "settings/IniFile.h"
#include "tasks/TaskMgr.h"

#include <gtest/gtest.h>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

namespace {

// A job that has nothing to do: the session's log-in is what the tests look at.
class EmptyJob : public StateMachine {
public:
    const StateTableRow* GetStateTable() const override
    {
        // States are indexes into this table: the job starts at row 0, and OnBegin moves it to row
        // 1, the end row, so it finishes after a single step. The table is static because
        // GetStateTable hands out a pointer that has to outlive the call.
        static const StateTableRow table[] = {StateRow(&EmptyJob::OnBegin, "Begin"), StateEndRow()};
        return table;
    }
    void OnBegin(StateMachineInput*) { SetState(1); }
};

// Adds the mail accounts to the session fixture. A test starts a ScriptServer, stores an account
// for its port with SetSmtp or SetPop, runs a Job and then reads what the server received through
// Commands. Jobs, accounts and channel checks all have to name the same server kind, since that is
// what ties them together.
class MailSessionTest : public SessionFixture {
protected:
    ScriptTask* Job(int kind, const std::string& name)
    {
        // The key's number 1 is the one the tests use again when they fetch the server from the
        // scheduler to make it quit. The factory builds a new EmptyJob on each call, so no state
        // is carried from one to the next.
        return new ScriptTask(name, ServerKey(kind, 1), [] { return std::make_shared<EmptyJob>(); });
    }
    // The defaults describe an account that SmtpScript accepts: its password is the same "s3cret"
    // the script compares with. Change one and the other has to follow.
    void SetSmtp(uint16_t port, int mode, int login, const std::string& user = "sender", bool save = true,
                 const std::string& password = "s3cret")
    {
        TestServer server;
        server.settings = Loopback(port);
        server.settings.userName = user;
        server.settings.savePassword = save;
        server.settings.password = password;
        // Mode and login are captured by value, so the stored callback does not depend on this
        // function's parameters once it has returned. The cast holds only for the properties of an
        // SMTP server, which is why the callback goes with SK_SMTP.
        server.extra = [mode, login](ServerProps& props) {
            auto& smtp = static_cast<SmtpServerProps&>(props);
            smtp.connectionMode = mode;
            smtp.authMethod = login;
        };
        SetServer(SK_SMTP, server);
    }
    void SetPop(uint16_t port, int login, const std::string& user, bool save, const std::string& password)
    {
        TestServer server;
        server.settings = Loopback(port);
        server.settings.userName = user;
        server.settings.savePassword = save;
        server.settings.password = password;
        server.extra = [login](ServerProps& props) { static_cast<PopServerProps&>(props).authMethod = login; };
        SetServer(SK_POP, server);
    }
    // The session quits five seconds after its job.
    void ExpectIdleQuit(int kind, ScriptServer& server)
    {
        // The idle period can only be measured once the channel is available again. A failed
        // ASSERT leaves just this helper, so the calling test still runs on to its own checks.
        ASSERT_TRUE(PumpUntil([&] { return ChannelState(kind) == TaskChannel::CS_AVAILABLE; }));
        // The limit is approached from both sides: at 4000 ms the channel must still be available,
        // and the further 1000 ms make up the 5000 at which it quits. The pump in between gives a
        // QUIT sent too early the chance to show.
        clock.Advance(4000);
        Tick();
        PumpFor(50);
        EXPECT_EQ(ChannelState(kind), TaskChannel::CS_AVAILABLE);
        clock.Advance(1000);
        Tick();
        // Recorded lines start with the index of their connection, so "0: QUIT" also demands that
        // the QUIT came over the first connection. The list is fetched anew on each pass because
        // the server is still adding to it.
        EXPECT_TRUE(PumpUntil([&] {
            std::vector<std::string> lines = server.Lines();
            return !lines.empty() && lines.back() == "0: QUIT";
        }));
        // Both outcomes count as the end of the channel, -1 as well as CS_FINISHED, so the check
        // does not depend on which of them is seen first.
        EXPECT_TRUE(PumpUntil([&] { return ChannelState(kind) == -1 || ChannelState(kind) == TaskChannel::CS_FINISHED; }));
    }
    static std::vector<std::string> Commands(const ScriptServer& server)
    {
        std::vector<std::string> out;
        // Cuts off the connection index: in "0: AUTH LOGIN" the first space is at 2, so the text
        // from 3 on is kept, and later spaces stay. A line without a space is kept whole, as npos
        // + 1 wraps to 0.
        for (const std::string& line : server.Lines())
            out.push_back(line.substr(line.find(' ') + 1));
        return out;
    }
};

// An SMTP server of the test's script: a greeting over two lines, EHLO answered with
// the keywords given, STARTTLS with the reply given, AUTH LOGIN with challenges.
struct SmtpScript {
    // Follows the line "250-mail.test", so it has to finish the reply: each line ends in CRLF and
    // only the last has a space after the code. With a dash there the client would go on waiting
    // for more.
    std::string ehloKeywords = "250-AUTH=LOGIN PLAIN\r\n250 SIZE 1000\r\n";
    std::string startTlsReply = "454 TLS not available\r\n";
    bool refuseEhlo = false;
    std::string password = "s3cret";

    void operator()(ScriptServer& server, int index, int fd) const
    {
        sockettest::WriteText(fd, "220-mail.test ESMTP\r\n220 second greeting line\r\n");
        std::string line;
        // Position within AUTH LOGIN: -1 outside it, 0 when the user's token is due, 1 when the
        // password's is due.
        int step = -1;
        while (server.ReadLine(index, fd, line)) {
            // The steps are tested before the commands, so that a token is never taken for a
            // command. The user's token is accepted whatever it holds; only the password decides.
            if (step == 0) {
                step = 1;
                sockettest::WriteText(fd, "334 UGFzc3dvcmQ6\r\n");
            } else if (step == 1) {
                // Reset before the answer in either case, so after a 535 the next line is read as
                // a command again and the client may start another AUTH LOGIN.
                step = -1;
                sockettest::WriteText(fd, line == EncodeBase64(password) ? "235 ok\r\n" : "535 bad password\r\n");
            } else if (line.rfind("EHLO ", 0) == 0) {
                sockettest::WriteText(fd, refuseEhlo ? "502 no\r\n" : "250-mail.test\r\n" + ehloKeywords);
            } else if (line.rfind("HELO ", 0) == 0) {
                sockettest::WriteText(fd, "250 mail.test\r\n");
            } else if (line == "STARTTLS") {
                // Sends only the reply and reads on in plain text; no TLS handshake follows. The
                // script therefore suits only replies that refuse.
                sockettest::WriteText(fd, startTlsReply);
            } else if (line == "AUTH LOGIN") {
                step = 0;
                sockettest::WriteText(fd, "334 VXNlcm5hbWU6\r\n");
            } else if (line == "QUIT") {
                sockettest::WriteText(fd, "221 bye\r\n");
                return;
            } else {
                sockettest::WriteText(fd, "500 what?\r\n");
            }
        }
    }
};

TEST_F(MailSessionTest, SmtpGreetsOnceLogsInWithAuthLoginAndQuitsWhenIdle)
{
    // Declared before the server whose callback refers to it, so it is destroyed after the server.
    // The other tests keep the same order.
    SmtpScript script;
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetSmtp(server.Port(), 0, SmtpStateMachine::LOGIN_AUTH_LOGIN);
    EXPECT_EQ(Run(Job(SK_SMTP, "send")), TaskBase::TR_SUCCEEDED);
    ExpectIdleQuit(SK_SMTP, server);
    std::vector<std::string> commands = Commands(server);
    // Five commands are one EHLO, AUTH LOGIN, two tokens and QUIT. A client that took each line of
    // the two-line greeting for a greeting of its own would send more. The ASSERT also guards the
    // indexing below.
    ASSERT_EQ(commands.size(), 5u) << ::testing::PrintToString(commands);
    EXPECT_EQ(commands[0].rfind("EHLO ", 0), 0u);
    EXPECT_EQ(commands[1], "AUTH LOGIN");
    EXPECT_EQ(commands[2], EncodeBase64("sender"));
    EXPECT_EQ(commands[3], EncodeBase64("s3cret"));
    // The password's token is masked in the trace, the user's is not.
    EXPECT_TRUE(HasLine("logwin", "   <" + EncodeBase64("sender")));
    // The first "<" marks a line that was sent, the rest is the mask that stands for the token.
    EXPECT_TRUE(HasLine("logwin", "   <<password>"));
    EXPECT_FALSE(HasLine("logwin", EncodeBase64("s3cret")));
    EXPECT_TRUE(Lines("errorlog").empty());
}

TEST_F(MailSessionTest, SmtpRefusedStartTlsNeverLetsThePasswordOutWhenTlsIsRequired)
{
    for (int mode : {3, 2}) {
        SCOPED_TRACE(mode);
        // Both rounds share one recorder; without this the second could be satisfied by lines of
        // the first.
        recorder.log.Clear();
        SmtpScript script;
        // Here AUTH is followed by a space, while the script's default uses "AUTH=", so between
        // them the tests cover both forms.
        script.ehloKeywords = "250-STARTTLS\r\n250 AUTH LOGIN\r\n";
        ScriptServer server([&](int index, int fd) { script(server, index, fd); });
        SetSmtp(server.Port(), mode, SmtpStateMachine::LOGIN_AUTH_LOGIN);
        int result = Run(Job(SK_SMTP, "send"));
        std::vector<std::string> commands = Commands(server);
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[1], "STARTTLS");
        if (mode == 3) {
            EXPECT_EQ(result, TaskBase::TR_FAILED);
            EXPECT_TRUE(HasLine("errorlog", "127.0.0.1 does not offer a secure connection (STARTTLS), which its settings require"));
            // Every command is searched, not just the one after STARTTLS, as the log-in must not
            // start at any later point either.
            for (const std::string& command : commands)
                EXPECT_EQ(command.find("AUTH"), std::string::npos) << command;
        } else {
            // As for a server that does not offer it: noted, then on in the clear.
            EXPECT_EQ(result, TaskBase::TR_SUCCEEDED);
            EXPECT_TRUE(HasLine("status-line", "127.0.0.1 does not offer a secure connection (STARTTLS); continuing"));
            ASSERT_GE(commands.size(), 3u);
            // The third command is already the log-in: after the refusal the session goes on with
            // the keywords it has and sends no second EHLO.
            EXPECT_EQ(commands[2], "AUTH LOGIN");
        }
        // The channel has to be gone before the round ends, because the server is destroyed with
        // it and the next round sets up another one.
        RunOnBackground([](TaskMgr* m) { m->GetScheduler()->GetServer(ServerKey(SK_SMTP, 1))->QuitAvailable(); });
        PumpUntil([&] { return ChannelState(SK_SMTP) == -1 || ChannelState(SK_SMTP) == TaskChannel::CS_FINISHED; });
    }
}

TEST_F(MailSessionTest, SmtpGivesUpOnAServerThatRefusesEveryEhlo)
{
    SmtpScript script;
    script.refuseEhlo = true;
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetSmtp(server.Port(), 2, SmtpStateMachine::LOGIN_AUTH_LOGIN);
    // Keeps repeated attempts out of the count of commands below.
    params.Set(PRM_Online_Retry, 0);
    EXPECT_EQ(Run(Job(SK_SMTP, "send")), TaskBase::TR_FAILED);
    std::vector<std::string> commands = Commands(server);
    // Exactly three EHLOs and nothing else. The script would have answered a HELO with 250, so the
    // count also shows that the session does not fall back to it.
    ASSERT_EQ(commands.size(), 3u) << ::testing::PrintToString(commands);
    for (const std::string& command : commands)
        EXPECT_EQ(command.rfind("EHLO ", 0), 0u);
}

TEST_F(MailSessionTest, SmtpWithoutLoginGreetsWithHelo)
{
    SmtpScript script;
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetSmtp(server.Port(), 0, SmtpStateMachine::LOGIN_NONE, "");
    EXPECT_EQ(Run(Job(SK_SMTP, "send")), TaskBase::TR_SUCCEEDED);
    ExpectIdleQuit(SK_SMTP, server);
    std::vector<std::string> commands = Commands(server);
    // Just HELO and QUIT: with LOGIN_NONE no AUTH is sent, although the account still holds a
    // password.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].rfind("HELO ", 0), 0u);
}

TEST(PopResponseTest, MapsPlusOkMinusErrAndContinuations)
{
    const struct {
        const char* line;
        int kind;
        unsigned code;
    } cases[] = {
        {"+OK ready", RESPONSE, 99}, {"+ok", RESPONSE, 99},   {"+Ok.", RESPONSE, 99},
        {"+ VXNlcg==", RESPONSE, 399}, {"-ERR no", OPERROR, 599}, {"-err", OPERROR, 599},
        {"+", OPERROR, 599},          {"+x", OPERROR, 599},    {"", OPERROR, 599},
    };
    for (const auto& c : cases) {
        // A new input for each case, so that a code left by the one before cannot make a check
        // pass.
        StateMachineInput input;
        EXPECT_EQ(ParsePopResponse(c.line, &input), c.kind) << c.line;
        EXPECT_EQ(input.code, c.code) << c.line;
    }
}

TEST(PopResponseTest, ApopHashesTheFirstTimeStampWithTheSecret)
{
    EXPECT_EQ(ApopDigest("POP3 server ready <1896.697170952@dbc.mtview.ca.us>", "tanstaaf"),
              "c4c9334bac560ecc979e58001b3e22fb");
    // Only the stamp counts, not what stands around it.
    EXPECT_EQ(ApopDigest("hello <1896.697170952@dbc.mtview.ca.us> and <other@x>", "tanstaaf"),
              "c4c9334bac560ecc979e58001b3e22fb");
    // Without a complete pair of angle brackets there is no digest: the first text has none, the
    // second lacks the closing one.
    EXPECT_EQ(ApopDigest("no stamp here", "tanstaaf"), "");
    EXPECT_EQ(ApopDigest("open < only", "tanstaaf"), "");
}

// A POP3 server of the test's script: the greeting given, USER/PASS and APOP checked
// against one account.
struct PopScript {
    std::string greeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";
    std::string password = "tanstaaf";

    void operator()(ScriptServer& server, int index, int fd) const
    {
        sockettest::WriteText(fd, greeting);
        std::string line;
        // Any USER is accepted, so a wrong account shows only at PASS. The digest expected for
        // APOP comes from ApopDigest itself, so the script alone would not notice a wrong hash;
        // the tests compare with a written-out digest for that.
        while (server.ReadLine(index, fd, line)) {
            if (line.rfind("USER ", 0) == 0)
                sockettest::WriteText(fd, "+OK\r\n");
            else if (line.rfind("PASS ", 0) == 0)
                sockettest::WriteText(fd, line == "PASS " + password ? "+OK in\r\n" : "-ERR [AUTH] no\r\n");
            else if (line.rfind("APOP ", 0) == 0)
                sockettest::WriteText(fd, line == "APOP mrose " + ApopDigest(greeting, password) ? "+OK in\r\n"
                                                                                                : "-ERR [AUTH] no\r\n");
            else if (line == "QUIT") {
                sockettest::WriteText(fd, "+OK bye\r\n");
                return;
            } else
                sockettest::WriteText(fd, "-ERR what?\r\n");
        }
    }
};

TEST_F(MailSessionTest, PopLogsInWithUserAndPassAndQuitsWhenIdle)
{
    PopScript script;
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), PopStateMachine::LOGIN_USER, "mrose", true, "tanstaaf");
    EXPECT_EQ(Run(Job(SK_POP, "get")), TaskBase::TR_SUCCEEDED);
    ExpectIdleQuit(SK_POP, server);
    // The whole list is compared, so an additional command or a second log-in would fail here too.
    EXPECT_EQ(Commands(server), (std::vector<std::string>{"USER mrose", "PASS tanstaaf", "QUIT"}));
    EXPECT_TRUE(HasLine("logwin", "   <PASS <password>"));
    EXPECT_FALSE(HasLine("logwin", "tanstaaf"));
}

TEST_F(MailSessionTest, PopApopSendsTheDigestMasked)
{
    PopScript script;
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), PopStateMachine::LOGIN_APOP, "mrose", true, "tanstaaf");
    EXPECT_EQ(Run(Job(SK_POP, "get")), TaskBase::TR_SUCCEEDED);
    ASSERT_FALSE(Commands(server).empty());
    EXPECT_EQ(Commands(server)[0], "APOP mrose c4c9334bac560ecc979e58001b3e22fb");
    EXPECT_TRUE(HasLine("logwin", "   <APOP mrose <password>"));
    EXPECT_FALSE(HasLine("logwin", "c4c9334bac560ecc979e58001b3e22fb"));

    // With LogPasswords on the trace shows the whole line.
    RunOnBackground([](TaskMgr* m) { m->GetScheduler()->GetServer(ServerKey(SK_POP, 1))->QuitAvailable(); });
    // The first session must have ended, so that the second job logs in anew and writes another
    // APOP line to the trace.
    PumpUntil([&] { return ChannelState(SK_POP) == -1 || ChannelState(SK_POP) == TaskChannel::CS_FINISHED; });
    // The setting is changed only while the task manager is stopped, both here and when it is put
    // back, and the test leaves the manager running again.
    StopTaskMgr();
    SetIniInt("Debugging", "LogPasswords", 1);
    StartTaskMgr();
    EXPECT_EQ(Run(Job(SK_POP, "again")), TaskBase::TR_SUCCEEDED);
    StopTaskMgr();
    SetIniInt("Debugging", "LogPasswords", 0);
    StartTaskMgr();
    EXPECT_TRUE(HasLine("logwin", "   <APOP mrose c4c9334bac560ecc979e58001b3e22fb"));
}

TEST_F(MailSessionTest, PopApopWithoutATimeStampFailsAtOnce)
{
    PopScript script;
    script.greeting = "+OK ready\r\n";
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), PopStateMachine::LOGIN_APOP, "mrose", true, "tanstaaf");
    EXPECT_EQ(Run(Job(SK_POP, "get")), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("errorlog", "The server 127.0.0.1 offers no time stamp for an APOP log-in."));
    // One connection only, though this test leaves the retry parameter alone: a missing stamp is
    // not treated as a fault worth another attempt.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(MailSessionTest, PopRefusedPasswordAsksAgainWhenItIsNotSaved)
{
    PopScript script;
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), PopStateMachine::LOGIN_USER, "mrose", false, "");
    std::vector<bool> retries;
    // Plays the user: the first answer is a wrong password, every later one the right one. The
    // flags collected show whether the session told the prompt that it was asking again.
    recorder.password = [&](CredentialsRecord& record) {
        retries.push_back(record.retry);
        record.password = retries.size() == 1 ? "wrong" : "tanstaaf";
        return int(ID_RESULT_OK);
    };
    EXPECT_EQ(Run(Job(SK_POP, "get")), TaskBase::TR_SUCCEEDED);
    // Exactly two prompts, the first not marked as a retry and the second marked, so the accepted
    // password ended the asking.
    EXPECT_EQ(retries, (std::vector<bool>{false, true}));
    EXPECT_TRUE(HasLine("status-line", "Test server rejected the log-in: -ERR [AUTH] no"));
}

} // namespace

namespace {

// "localhost" is looked up, and may name IPv6 first: the session connects to the
// address that answers.
TEST_F(MailSessionTest, AHostNameIsLookedUpAndEveryAddressTried)
{
    PopScript script;
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    TestServer pop;
    // Only the host name differs from the other POP3 tests; the port is still that of the scripted
    // server.
    pop.settings = Loopback(server.Port(), "localhost");
    pop.settings.userName = "mrose";
    pop.settings.savePassword = true;
    pop.settings.password = "tanstaaf";
    SetServer(SK_POP, pop);
    EXPECT_EQ(Run(Job(SK_POP, "get")), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(HasLine("status-line", "Looking up localhost"));
    // Uses at(), which throws when no command arrived, where [] would read past the end of an
    // empty list.
    EXPECT_EQ(Commands(server).at(0), "USER mrose");
}

} // namespace
