// The POP3 session against Dovecot on loopback: USER/PASS, APOP with the server's own
// time stamp, implicit TLS on the pop3s port, and a refused password that, unsaved,
// is asked for again.
#include "sessions/PopSession.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/ModalHook.h"
#include "tasks/TaskMgr.h"

#include <gtest/gtest.h>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

namespace {

// Each test sets up POP3 server 1 with SetPop and runs a job that does nothing itself, so the
// task's result is that of connecting and logging in.
class PopDovecotTest : public WithDovecot<SessionFixture> {
protected:
    void SetPop(int login, bool tls, bool save, const std::string& password)
    {
        TestServer server;
        // The port has to match the TLS choice: the pop3s port expects the handshake at once,
        // before a greeting.
        server.settings = Loopback(tls ? dovecot.Pop3sPort() : dovecot.Pop3Port());
        server.settings.tls = tls;
        server.settings.userName = "mrose";
        server.settings.savePassword = save;
        server.settings.password = password;
        server.extra = [login](ServerProps& props) { static_cast<PopServerProps&>(props).authMethod = login; };
        SetServer(SK_POP, server);
    }
    ScriptTask* Job(const std::string& name)
    {
        return new ScriptTask(name, ServerKey(SK_POP, 1), [] {
            // The table has one row before its end row, so state 1 is the end and OnBegin finishes
            // the job in its first step.
            struct Empty : StateMachine {
                const StateTableRow* GetStateTable() const override
                {
                    static const StateTableRow table[] = {StateRow(&Empty::OnBegin, "Begin"), StateEndRow()};
                    return table;
                }
                void OnBegin(StateMachineInput*) { SetState(1); }
            };
            return std::make_shared<Empty>();
        });
    }
    // Closes the idle session and waits until its channel is finished or reads as -1. The wait has
    // a time limit but its outcome is not checked here.
    void QuitSessions()
    {
        RunOnBackground([](TaskMgr* m) { m->GetScheduler()->GetServer(ServerKey(SK_POP, 1))->QuitAvailable(); });
        PumpUntil([&] { return ChannelState(SK_POP) == -1 || ChannelState(SK_POP) == TaskChannel::CS_FINISHED; });
    }
};

TEST_F(PopDovecotTest, LogsInWithUserPassWithApopAndOverImplicitTls)
{
    const struct {
        const char* name;
        int login;
        bool tls;
        const char* trace;  // the masked command in the trace
    } cases[] = {
        {"user", PopStateMachine::LOGIN_USER, false, "   <PASS <password>"},
        {"apop", PopStateMachine::LOGIN_APOP, false, "   <APOP mrose <password>"},
        {"pop3s", PopStateMachine::LOGIN_USER, true, "   <PASS <password>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines left by the case before would satisfy the checks below, as "+OK Logged in." is the
        // same for all three.
        recorder.log.Clear();
        SetPop(c.login, c.tls, true, "tanstaaf");
        EXPECT_EQ(Run(Job(c.name)), TaskBase::TR_SUCCEEDED);
        EXPECT_TRUE(HasLine("logwin", "   >+OK Logged in."));
        EXPECT_TRUE(HasLine("logwin", c.trace));
        EXPECT_FALSE(HasLine("logwin", "tanstaaf"));
        EXPECT_TRUE(Lines("errorlog").empty());
        // The next case needs a connection of its own: a kept session would already be logged in,
        // and its method would not be tried.
        QuitSessions();
    }
    // Dovecot saw each way of logging in.
    std::string log = dovecot.Log();
    // The client's trace shows what was sent; the server's log confirms that it took APOP and TLS
    // for what they are.
    EXPECT_NE(log.find("method=APOP"), std::string::npos) << log;
    EXPECT_NE(log.find(", TLS,"), std::string::npos) << log;
}

TEST_F(PopDovecotTest, ARefusedPasswordShowsTheRejectionAndAsksAgain)
{
    // Nothing is saved and the password is empty, so the log-in has to ask. The first answer is
    // wrong and the second right.
    SetPop(PopStateMachine::LOGIN_USER, false, false, "");
    std::vector<bool> retries;
    recorder.password = [&](CredentialsRecord& record) {
        retries.push_back(record.retry);
        record.password = retries.size() == 1 ? "wrong" : "tanstaaf";
        return int(ID_RESULT_OK);
    };
    EXPECT_EQ(Run(Job("get")), TaskBase::TR_SUCCEEDED);
    // The first prompt comes in the plain form, the second marked as a retry.
    EXPECT_EQ(retries, (std::vector<bool>{false, true}));
    EXPECT_TRUE(HasLine("status-line", "Test server rejected the log-in: -ERR"));
}

} // namespace
