// The news session against INN's nnrpd on loopback (log-in checked by ckpasswd, the
// keep-alive, the server's own idle time-out) and against scripted servers for the
// replies nnrpd does not give.
#include "sessions/NntpSession.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "settings/IniFile.h"
#include "tasks/TaskMgr.h"
#include "tasks/dialup/RasMgrX.h"

#include <gtest/gtest.h>

#include <future>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

namespace {

// ckpasswd's crypt form of "hunter2".
const char* const kReaderHash = "$6$pelbotest$X0l1azGagg9iQYD8yU1gSBVTLoRS5DwKK8cRGWX9udV1RxMh9on5W9LXpyu9UJcUe033uhKhmaX7WSS5ia43g/";

// A news job: asks for compressed overviews (once per connection), then selects its
// task's group twice; the second selection must send nothing.
class GroupJob : public NntpBaseStateMachine {
public:
    // The values follow the order of the rows in GetStateTable, from Begin at 0 to End at 4 for
    // the StateEndRow. A state added here needs its row at the same place in the table, or the
    // jumps below land on the wrong handler.
    enum { Begin, Compressing, Selecting, Selected, End };
    const StateTableRow* GetStateTable() const override
    {
        // Static, because the caller gets a bare pointer to the rows and uses it after this
        // function has returned.
        static const StateTableRow table[] = {StateRow(&GroupJob::OnBegin, "Begin"),
                                              StateRow(&GroupJob::OnCompressing, "Compressing"),
                                              StateRow(&GroupJob::OnSelecting, "Selecting"),
                                              StateRow(&GroupJob::OnSelected, "Selected"), StateEndRow()};
        return table;
    }
    void OnBegin(StateMachineInput*)
    {
        // True means there is no reply to wait for, so the job moves on at once. The second job on
        // a connection takes this path, as do sessions with compressed headers switched off.
        // Otherwise the reply arrives in Compressing.
        if (StartCompression(Compressing))
            GotoState(Selecting);
    }
    void OnCompressing(StateMachineInput* input)
    {
        // A refusal also lets the job go on: the servers here answer the request with an error and
        // the group is still selected afterwards.
        if (OnCompressionReply(input))
            GotoState(Selecting);
    }
    void OnSelecting(StateMachineInput*)
    {
        // True means the group is already selected for this task, so no 211 will come and the job
        // can end here. Otherwise GROUP has been sent and its reply is handled in Selected.
        if (SelectGroup(Group(), Selected))
            SetState(End);
    }
    void OnSelected(StateMachineInput* input)
    {
        // Both bounds are 211, so another reply code leaves before CommitGroup and the group is
        // not recorded as selected.
        if (!ExpectResponseRange(input, 211, 211))
            return;
        // Has to come before the second SelectGroup. It turns the request just answered into the
        // current selection, which is what lets the next call return true without sending GROUP
        // again.
        CommitGroup();
        // Selected for this task now: asking again sends nothing.
        if (SelectGroup(Group(), Selected))
            SetState(End);
    }

private:
    // The group name travels in the task's command field, filled in by NntpSessionTest::Job. The
    // cast holds because Job is the one place that makes a GroupJob, and it does so for a
    // ScriptTask.
    std::string Group() { return static_cast<ScriptTask*>(GetTask())->command; }
};

// A test describes server number 1 with SetNews, runs group jobs against it, and then reads the
// recorded log lines to see which commands went out and how often. The number ties the two halves
// together: Job addresses its task to news server 1.
class NntpSessionTest : public SessionFixture {
protected:
    // The callers hand the new task straight to Run or QueueTask; nothing in this class deletes
    // it. The group defaults to one that nnrpd and the scripted servers both accept.
    ScriptTask* Job(const std::string& name, const std::string& group = "local.test.group0")
    {
        auto* task = new ScriptTask(name, ServerKey(SK_NNTP, 1), [] { return std::make_shared<GroupJob>(); });
        task->command = group;
        return task;
    }
    // A news server at the port with the log-in and idle settings given.
    void SetNews(uint16_t port, const std::string& user, bool savePassword, const std::string& password,
                 std::function<void(NntpServerProps&)> more = {})
    {
        TestServer server;
        server.settings = Loopback(port);
        server.settings.userName = user;
        server.settings.savePassword = savePassword;
        server.settings.password = password;
        // User and more are captured by value, because the function is stored in the server
        // description and may run after SetNews has returned.
        server.extra = [user, more](ServerProps& props) {
            auto& news = static_cast<NntpServerProps&>(props);
            // An empty user name means no log-in (0), another name the user and password log-in
            // (1). The extra settings run after this line, so a test can still choose another
            // method, as the system log-in test does with 2.
            news.authMethod = user.empty() ? 0 : 1;
            // Calling an empty std::function throws, and most tests pass no extra settings.
            if (more)
                more(news);
        };
        SetServer(SK_NNTP, server);
    }
    // In the trace a sent line is marked with "<" and a received one with ">". Passwords are
    // masked there, so a PASS command is counted by its text "<password>" and not by the password
    // itself.
    size_t Sent(const std::string& command) const { return CountLines("logwin", "   <" + command); }
};

TEST_F(NntpSessionTest, LogsInOnceAndSelectsAGroupOncePerTaskWithCompressionAskedOncePerConnection)
{
    // A machine without nnrpd makes the test fail instead of skipping it, so the gap shows in the
    // results. GTEST_FAIL also returns from the test, before a server is started.
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    options.user = "reader";
    options.passwordHash = kReaderHash;
    nnrpd.Start(options);
    SetNews(nnrpd.Port(), "reader", true, "hunter2");

    EXPECT_EQ(Run(Job("first")), TaskBase::TR_SUCCEEDED);
    // This job has to reuse the first one's connection: the counts of 1 for MODE READER and for
    // both AUTHINFO commands below would be 2 after a second connect.
    EXPECT_EQ(Run(Job("second")), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Lines("errorlog").empty());
    EXPECT_EQ(Sent("MODE READER"), 1u);
    EXPECT_EQ(Sent("AUTHINFO USER reader"), 1u);
    EXPECT_EQ(Sent("AUTHINFO PASS <password>"), 1u);
    // The real password must not reach the trace in any line, not just in the AUTHINFO one.
    EXPECT_FALSE(HasLine("logwin", "hunter2"));
    EXPECT_TRUE(HasLine("status-line", "Logged in to Test server (127.0.0.1) as reader"));
    // Refused by this server, so asked once on the connection.
    EXPECT_EQ(Sent("XFEATURE COMPRESS GZIP TERMINATOR"), 1u);
    // Once per task: the second selection of each job sent nothing.
    EXPECT_EQ(Sent("GROUP local.test.group0"), 2u);
    // A literal address needs no look-up.
    EXPECT_FALSE(HasLine("status-line", "Looking up"));
    EXPECT_TRUE(HasLine("status-line", Format("Connecting to 127.0.0.1 (127.0.0.1) on port %u", nnrpd.Port())));
}

// The user moves the server to another port while a connection to the old one is
// open: the next task connects to the new port, and the idle connection to the old
// one ends. A change that leaves the address as it was keeps the connection.
TEST_F(NntpSessionTest, ANewAddressOrPortClosesTheIdleConnectionAndTheNextTaskUsesIt)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer first, second;
    first.Start();
    second.Start();
    auto connecting = [this](uint16_t port) {
        return CountLines("status-line", Format("Connecting to 127.0.0.1 (127.0.0.1) on port %u", port));
    };
    SetNews(first.Port(), "", false, "");
    EXPECT_EQ(Run(Job("first")), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Run(Job("again")), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(connecting(first.Port()), 1u) << "the connection is kept between tasks";

    // Still server number 1, now at another port. The idle connection to the first server no
    // longer matches these settings.
    SetNews(second.Port(), "", false, "");
    EXPECT_EQ(Run(Job("moved")), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(connecting(second.Port()), 1u);
    EXPECT_EQ(connecting(first.Port()), 1u);
    EXPECT_EQ(second.Connections(), 1);
    EXPECT_EQ(first.Connections(), 1);
    // The new job does not wait for the old connection to close, so the QUIT may come later than
    // the job's end and is polled for.
    EXPECT_TRUE(PumpUntil([&] { return Sent("QUIT") == 1; }, 5000)) << "the old connection ends";

    // The same address again (as when another setting of the server changes).
    SetNews(second.Port(), "", false, "", [](NntpServerProps& news) { news.idleTimeout = 600; });
    EXPECT_EQ(Run(Job("same")), TaskBase::TR_SUCCEEDED);
    // A reconnect would make this 2, and closing the kept connection would raise the QUIT count
    // below to 2 as well.
    EXPECT_EQ(connecting(second.Port()), 1u);
    EXPECT_EQ(second.Connections(), 1);
    EXPECT_EQ(Sent("QUIT"), 1u);
    EXPECT_TRUE(Lines("errorlog").empty());
}

// The program's dial-up manager, over a system without dial-up: the session connects
// with no dialog even when the settings ask to dial first, the status says there is
// nothing to dial, and the connect command queues nothing.
TEST_F(NntpSessionTest, WithoutDialUpTheProgramsManagerLetsTheSessionConnectAtOnce)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    nnrpd.Start(sockettest::NnrpdServer::Options());
    SetNews(nnrpd.Port(), "", false, "");
    // Both settings ask for dialling, one of them with a prompt, so a session that ignored the
    // absence of dial-up would open the dialog counted below.
    params.Set(PRM_Online_RasOpen, 1);
    params.Set(PRM_Online_RasOpenPrompt, 1);
    int dialogs = 0;
    // Takes the place of the real dialog: it counts the call and returns at once, so an unexpected
    // dialog shows up as a failed count instead of a test that waits for a user.
    RasConnectDlgRunner previousRunner = SetRasConnectDlgRunner([&](RasMgrX&, bool, platform::DialUpParams&, bool&) {
        ++dialogs;
        return 5101;
    });
    {
        // The manager lives on the stack of this inner block, while the global service and the
        // task manager hold plain pointers to it. Both must be put back before the closing brace
        // destroys it.
        RasMgrX dialUp(platform::GetDialUpBackend());
        RasService* previousService = SetRasService(&dialUp);
        DialUpService* previousDialUp = mgr->GetDialUp();
        mgr->SetDialUp(&dialUp);

        EXPECT_EQ(Run(Job("first")), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(dialUp.GetRasStatus(), 0);
        // The connect command with nothing to dial: it must leave no task behind in the manager.
        ToggleDialUp();
        EXPECT_FALSE(mgr->HasPendingTasks());

        mgr->SetDialUp(previousDialUp);
        SetRasService(previousService);
    }
    // The replacement runner refers to the local counter, so it has to be gone before the test
    // returns.
    SetRasConnectDlgRunner(previousRunner);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(Lines("errorlog").empty());
}

TEST_F(NntpSessionTest, ARefusedPasswordAsksTheUserOnceMore)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    options.user = "reader";
    options.passwordHash = kReaderHash;
    nnrpd.Start(options);
    SetNews(nnrpd.Port(), "reader", false, "");
    std::vector<bool> retries;
    // Answers the password prompt. The call is recorded first, so the size is 1 at the first
    // prompt, which gets "wrong", and 2 at the second, which gets "hunter2".
    recorder.password = [&](CredentialsRecord& record) {
        retries.push_back(record.retry);
        record.password = retries.size() == 1 ? "wrong" : "hunter2";
        return int(ID_RESULT_OK);
    };
    EXPECT_EQ(Run(Job("login")), TaskBase::TR_SUCCEEDED);
    // 481 from this server: asked again at once, in the retry form.
    EXPECT_EQ(retries, (std::vector<bool>{false, true}));
    EXPECT_TRUE(HasLine("status-line", "Test server rejected the log-in: "));
    // This line belongs to a retry after a delay. A refused password is asked for again within the
    // same task, without that wait.
    EXPECT_FALSE(HasLine("status-line", "Trying again in"));
    EXPECT_EQ(Sent("AUTHINFO PASS <password>"), 2u);

    // The second connection knows the password: no prompt.
    RunOnBackground([](TaskMgr* m) { m->GetScheduler()->GetServer(ServerKey(SK_NNTP, 1))->QuitAvailable(); });
    // The quit only starts the closing. The channel may read as finished or already as -1 when
    // polled, so both end the wait. Going on earlier could give the next job the connection that
    // is about to close.
    ASSERT_TRUE(PumpUntil([&] { return ChannelState(SK_NNTP) == -1 || ChannelState(SK_NNTP) == TaskChannel::CS_FINISHED; }));
    mgr->RequestSchedule(true);
    EXPECT_EQ(Run(Job("again")), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(retries.size(), 2u);
    // The wrong password, the right one, and the right one again on the new connection. The prompt
    // count above stays at 2, so the accepted password was remembered although saving is off.
    EXPECT_EQ(Sent("AUTHINFO PASS <password>"), 3u);
}

// Time here is the test's own clock, moved in milliseconds, while the settings are in seconds: a
// keep-alive after 60 and the end after 150. Moving the clock has no effect until Tick lets the
// session look at it.
TEST_F(NntpSessionTest, AnIdleSessionSendsHelpEveryKeepAlivePeriodThenQuitsAfterItsIdleTime)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    nnrpd.Start();
    SetNews(nnrpd.Port(), "", true, "", [](NntpServerProps& news) {
        news.sendKeepAliveMsgs = true;
        news.keepAlivePeriod = 60;
        news.autoDisconnect = true;
        news.idleTimeout = 150;
    });
    EXPECT_EQ(Run(Job("job")), TaskBase::TR_SUCCEEDED);
    // The clock may move only once the channel is idle, or the periods below would not be measured
    // on an idle session.
    ASSERT_TRUE(PumpUntil([&] { return ChannelState(SK_NNTP) == TaskChannel::CS_AVAILABLE; }));

    // One second short of the 60-second period. The short pump afterwards gives a HELP sent too
    // early the time to appear in the trace.
    clock.Advance(59000);
    Tick();
    PumpFor(50);
    EXPECT_EQ(Sent("HELP"), 0u);
    // 59000 and 1000 make 60000 ms, exactly the keep-alive period.
    clock.Advance(1000);
    Tick();
    // The multi-line text is read to its end, and the session is idle again.
    ASSERT_TRUE(PumpUntil([&] { return HasLine("logwin", "State:ReceivingAliveData Input:OPDONE") || Sent("HELP") == 1; }));
    ASSERT_TRUE(PumpUntil([&] {
        // The state is read on the background thread, where the scheduler and its machines run,
        // and copied out. It stays -1 without a channel or machine, which does not match Idle, so
        // the poll goes on.
        int state = -1;
        RunOnBackground([&](TaskMgr* m) {
            ActiveServer* server = m->GetScheduler()->GetServer(ServerKey(SK_NNTP, 1));
            // The list can be empty while polling, and front() on an empty container is undefined.
            if (!server->GetChannels().empty())
                if (StateMachine* machine = server->GetChannels().front()->GetMachine())
                    state = machine->GetState();
        });
        return state == NntpStateMachine::Idle;
    }));
    EXPECT_EQ(Sent("HELP"), 1u);
    // A job arriving now runs on the same connection.
    EXPECT_EQ(Run(Job("later")), TaskBase::TR_SUCCEEDED);
    // A second MODE READER would mean that the job had opened a new connection.
    EXPECT_EQ(Sent("MODE READER"), 1u);

    // A full 150 seconds from this point is enough whether the idle time is counted from the HELP
    // or from the later job. The 60-second period has passed too, and the session is expected to
    // quit.
    clock.Advance(150000);
    Tick();
    ASSERT_TRUE(PumpUntil([&] { return Sent("QUIT") == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return ChannelState(SK_NNTP) == -1 || ChannelState(SK_NNTP) == TaskChannel::CS_FINISHED; }));
    EXPECT_TRUE(HasLine("status-line", "Closing the idle connection to 127.0.0.1"));
    EXPECT_TRUE(Lines("errorlog").empty());
}

TEST_F(NntpSessionTest, TheServersOwnIdleTimeOutClosesTheSessionQuietly)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    // This time-out runs in nnrpd by real time, not by the test's clock, so nothing is advanced
    // here and the wait below has a longer limit.
    options.clientTimeout = 1;
    nnrpd.Start(options);
    SetNews(nnrpd.Port(), "", true, "");
    EXPECT_EQ(Run(Job("job")), TaskBase::TR_SUCCEEDED);
    ASSERT_TRUE(PumpUntil([&] { return HasLine("logwin", "The server closed the idle connection."); }, 10000));
    // The server's closing an idle connection is an expected event: it is noted in the trace and
    // must not be reported as an error.
    EXPECT_TRUE(Lines("errorlog").empty());
}

// Replies nnrpd does not give: a 500 to MODE READER is taken as an acceptance; a 502
// to the password is a refused log-in too; a line break in a group name never
// reaches the server.
TEST_F(NntpSessionTest, ScriptedRepliesToModeReaderAndTheLogIn)
{
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        // Runs until the client closes the connection. The order of the tests matters: the exact
        // line for "bad" comes before the general AUTHINFO PASS prefix, which would otherwise
        // accept it with 281. A search with rfind from position 0 is a prefix test.
        while (server.ReadLine(index, fd, line)) {
            if (line == "MODE READER")
                sockettest::WriteText(fd, "500 what?\r\n");
            else if (line.rfind("AUTHINFO USER", 0) == 0)
                sockettest::WriteText(fd, "381 more\r\n");
            else if (line == "AUTHINFO PASS bad")
                sockettest::WriteText(fd, "502 no\r\n");
            else if (line.rfind("AUTHINFO PASS", 0) == 0)
                sockettest::WriteText(fd, "281 ok\r\n");
            else if (line.rfind("GROUP ", 0) == 0)
                sockettest::WriteText(fd, "211 0 1 0 " + line.substr(6) + "\r\n");
            else if (line == "QUIT")
                sockettest::WriteText(fd, "205 bye\r\n");
            else
                sockettest::WriteText(fd, "500 what?\r\n");
        }
    });
    SetNews(server.Port(), "reader", false, "");
    int prompts = 0;
    recorder.password = [&](CredentialsRecord& record) {
        // The first prompt yields "bad", which the script refuses with 502, the second "good",
        // which gets 281. Two prompts therefore show that 502 leads to the same new question as
        // 481.
        record.password = ++prompts == 1 ? "bad" : "good";
        return int(ID_RESULT_OK);
    };
    EXPECT_EQ(Run(Job("login")), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(prompts, 2);
    // Sent as it stands, this name would put POST on a line of its own, which a server reads as a
    // second command. The task must fail instead.
    EXPECT_EQ(Run(Job("nzb", "alt.test\r\nPOST")), TaskBase::TR_FAILED);
    // Gives a stray line time to reach the server before its lines are searched.
    PumpFor(100);
    for (const std::string& line : server.Lines())
        EXPECT_EQ(line.find("POST"), std::string::npos) << line;
}

} // namespace

namespace {

TEST_F(NntpSessionTest, ASystemLogInThatNoInstalledPackageServesFailsWithItsOwnText)
{
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        // The reply to AUTHINFO GENERIC is a multi-line one: the package names follow the 281 line
        // and a single dot ends them.
        while (server.ReadLine(index, fd, line)) {
            if (line == "MODE READER")
                sockettest::WriteText(fd, "200 reader\r\n");
            else if (line == "AUTHINFO GENERIC")
                sockettest::WriteText(fd, "281 packages follow\r\nNTLM\r\nKerberos\r\n.\r\n");
            else
                sockettest::WriteText(fd, "500 what?\r\n");
        }
    });
    // The extra settings run after SetNews has chosen method 1 for the user name, so 2 is what
    // remains.
    SetNews(server.Port(), "reader", true, "pw", [](NntpServerProps& news) { news.authMethod = 2; });
    // Without retries the failed log-in ends the task, and Run returns with TR_FAILED.
    params.Set(PRM_Online_Retry, 0);
    EXPECT_EQ(Run(Job("sspi")), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("errorlog", "The server 127.0.0.1 offers no log-in method that this system knows."));
    // TRANSACT would mean that the session had started an exchange with one of the offered
    // packages. None can be used, so it must stop after reading the list.
    for (const std::string& line : server.Lines())
        EXPECT_EQ(line.find("TRANSACT"), std::string::npos) << line;
}

TEST_F(NntpSessionTest, ASecureNewsServerIsGreetedInsideTlsAndClosedWithItsCloseNotify)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    std::string dir = testsupport::MakeTempDir("nntps");
    if (!MakeLoopbackCertificate(dir))
        GTEST_FAIL() << "the openssl tool (Debian package openssl) could not make a certificate";
    // OpenSSL reads its trusted certificates from the file named here. The certificate is made by
    // the test itself, so without this setting the client would have no reason to accept it. It
    // must be in place before the session connects.
    testsupport::ScopedEnvironment trust{{"SSL_CERT_FILE", dir + "/cert.pem"}};
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    options.tlsCert = dir + "/cert.pem";
    options.tlsKey = dir + "/key.pem";
    nnrpd.Start(options);
    // SetNews has no TLS setting, so the server is described directly.
    TestServer secure;
    secure.settings = Loopback(nnrpd.Port());
    secure.settings.tls = true;
    secure.extra = [](ServerProps& props) {
        auto& news = static_cast<NntpServerProps&>(props);
        news.autoDisconnect = true;
        news.idleTimeout = 10;
    };
    SetServer(SK_NNTP, secure);
    EXPECT_EQ(Run(Job("secure")), TaskBase::TR_SUCCEEDED);
    // A group reply in the trace shows that greeting, MODE READER and GROUP went through the
    // encrypted connection.
    EXPECT_TRUE(HasLine("logwin", "   >211 "));
    ASSERT_TRUE(PumpUntil([&] { return ChannelState(SK_NNTP) == TaskChannel::CS_AVAILABLE; }));
    // 10000 ms, the 10 seconds set as idle time above.
    clock.Advance(10000);
    Tick();
    // The reply to QUIT must be read before the connection goes down. The empty error log at the
    // end shows that the close itself raised no complaint.
    ASSERT_TRUE(PumpUntil([&] { return HasLine("logwin", "   >205 "); }));
    EXPECT_TRUE(PumpUntil([&] { return ChannelState(SK_NNTP) == -1 || ChannelState(SK_NNTP) == TaskChannel::CS_FINISHED; }));
    EXPECT_TRUE(Lines("errorlog").empty());
}

} // namespace

namespace {

// A job that arrives while the idle session waits for its keep-alive reply runs once
// the whole HELP text has been read, on the same connection.
TEST_F(NntpSessionTest, AJobArrivingDuringAKeepAliveRunsAfterTheHelpText)
{
    // Holds back the server's HELP reply until the test sets the value, which keeps the session
    // inside its keep-alive for as long as the test needs.
    std::promise<void> answer;
    std::shared_future<void> answering = answer.get_future().share();
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line)) {
            if (line == "MODE READER") {
                sockettest::WriteText(fd, "200 reader\r\n");
            } else if (line == "HELP") {
                // The limit keeps the server's thread from waiting for good when an assertion ends
                // the test before the value is set.
                answering.wait_for(std::chrono::seconds(10));
                // A doubled dot at the start of a line stands for one dot of text, so "..dot" does
                // not end the reply. A reader that stopped there would take the final "." for the
                // answer to the next GROUP.
                sockettest::WriteText(fd, "100 Legal commands\r\n  GROUP\r\n..dot\r\n.\r\n");
            } else if (line.rfind("GROUP ", 0) == 0) {
                // Position 6 is the length of "GROUP ", so "GROUP local.b" is answered with "211 0
                // 1 0 local.b", the form for an empty group.
                sockettest::WriteText(fd, "211 0 1 0 " + line.substr(6) + "\r\n");
            } else if (line == "QUIT") {
                sockettest::WriteText(fd, "205 bye\r\n");
            } else {
                sockettest::WriteText(fd, "500 what?\r\n");
            }
        }
    });
    SetNews(server.Port(), "", true, "", [](NntpServerProps& news) {
        news.sendKeepAliveMsgs = true;
        news.keepAlivePeriod = 30;
        // Keeps the compression request out of the conversation, so the server sees exactly the
        // lines counted below.
        news.compressedHeaders = false;
    });
    EXPECT_EQ(Run(Job("first", "local.a")), TaskBase::TR_SUCCEEDED);
    ASSERT_TRUE(PumpUntil([&] { return ChannelState(SK_NNTP) == TaskChannel::CS_AVAILABLE; }));
    clock.Advance(30000);
    Tick();
    // Once the server has read HELP, the session is known to be waiting for the reply, and the
    // second job really arrives in the middle of the keep-alive.
    ASSERT_TRUE(PumpUntil([&] { return server.Lines().size() == 3; }));  // MODE READER, GROUP, HELP
    ScriptTask* second = Job("second", "local.b");
    // The number is taken before QueueTask hands the task over, as the task may be gone once it
    // has run.
    std::string prefix = Format("tasklog %u ", second->GetId());
    QueueTask(second);
    // Time for the session to send GROUP too early, which the next checks would catch.
    PumpFor(200);
    // Still waiting for the HELP text: nothing sent meanwhile.
    EXPECT_EQ(server.Lines().size(), 3u);
    EXPECT_TRUE(Lines(prefix).empty());
    // Releases the HELP text. The waiting job should now run without a further tick of the clock.
    answer.set_value();
    ASSERT_TRUE(PumpUntil([&] { return !Lines(prefix).empty(); }));
    EXPECT_EQ(Lines(prefix)[0], prefix + "second 0 ");
    // The leading 0 is the index of the connection, so the list shows the order of the commands
    // and also that one connection carried them all.
    EXPECT_EQ(server.Lines(),
              (std::vector<std::string>{"0: MODE READER", "0: GROUP local.a", "0: HELP", "0: GROUP local.b"}));
    EXPECT_TRUE(Lines("errorlog").empty());
}

} // namespace
