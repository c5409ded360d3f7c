// Channels at work in the running task manager with its real scheduler: machines that
// talk to INN's nnrpd and to small scripted servers on loopback, closes by the server
// while idle and in the middle of a command, a refusing server that teaches the
// scheduler a lower limit, command traces, and blocking calls on other threads.
#include "tests/tasks/ChannelTestSupport.h"

#include "base/Format.h"
#include "settings/IniFile.h"
#include "tasks/TaskMgr.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace channeltest;
using namespace tasktest;

namespace {

Journal& Events()
{
    static Journal journal;
    return journal;
}

ScriptTask* Script(TaskBase* task) { return static_cast<ScriptTask*>(task); }

// Machines that connect to their server on loopback and read its greeting.
class LoopbackMachine : public StateMachine {
public:
    int ParseResponse(const std::string& line, StateMachineInput* input) override
    {
        return ParseResponseLine(line, input);
    }

protected:
    void Connect(int next)
    {
        SetState(next);
        GetSocket()->Connect(sockettest::Loopback(), GetServerProps()->GetPort(), 5000);
    }
    void ReadGreeting(StateMachineInput* input, int next)
    {
        if (!IsOpDone(input))
            return;
        SetState(next);
        ReceiveLine(PRM_Timing_ResponseTimeout);
    }
};

// Greets, sends the task's command, then QUIT, and ends: greet → command → quit.
class GreetCommandQuitMachine : public LoopbackMachine {
public:
    enum { Connect, Greeting, Command, Quit, Closing, End };
    const StateTableRow* GetStateTable() const override
    {
        static const StateTableRow table[] = {
            StateRow(&GreetCommandQuitMachine::OnConnect, "Connect"),
            StateRow(&GreetCommandQuitMachine::OnGreeting, "Greeting"),
            StateRow(&GreetCommandQuitMachine::OnCommand, "Command"),
            StateRow(&GreetCommandQuitMachine::OnQuit, "Quit"),
            StateRow(&GreetCommandQuitMachine::OnClosing, "Closing"),
            StateEndRow()};
        return table;
    }
    void OnConnect(StateMachineInput*) { LoopbackMachine::Connect(Greeting); }
    void OnGreeting(StateMachineInput* input) { ReadGreeting(input, Command); }
    void OnCommand(StateMachineInput* input)
    {
        if (!ExpectResponseRange(input, 200, 201))
            return;
        ScriptTask* task = Script(GetTask());
        if (task->visible >= 0)
            SendCommandMasked(task->command, task->visible, Quit);
        else
            SendCommand(task->command, Quit);
    }
    void OnQuit(StateMachineInput* input)
    {
        if (!ExpectResponseRange(input, 100, 399))
            return;
        Events().Add("reply " + GetResponseText());
        SendCommand("QUIT", Closing);
    }
    void OnClosing(StateMachineInput* input)
    {
        if (IsResponse(input))
            SetState(End);
    }
};

// A news session: connects and reads the greeting (a refusal lowers the server's
// limit when it can), then waits available; a task's command runs on the open
// connection, after which the session waits again. Quit sends QUIT.
class TestSessionMachine : public LoopbackMachine {
public:
    enum { Connect, Greeting, Greeted, RunTask, Done, Idle, Held, Closing, End };
    const StateTableRow* GetStateTable() const override
    {
        static const StateTableRow table[] = {
            StateRow(&TestSessionMachine::OnConnect, "Connect"),
            StateRow(&TestSessionMachine::OnGreeting, "Greeting"),
            StateRow(&TestSessionMachine::OnGreeted, "Greeted"),
            StateRow(&TestSessionMachine::OnRunTask, "RunTask"),
            StateRow(&TestSessionMachine::OnDone, "Done"),
            StateRow(&TestSessionMachine::OnWait, "Idle"),
            StateRow(&TestSessionMachine::OnWait, "Held"),
            StateRow(&TestSessionMachine::OnWait, "Closing"),
            StateEndRow()};
        return table;
    }
    void Start(TaskChannel* channel, TaskBase* task) override
    {
        StateMachine::Start(channel, task);
        // On an open connection a task runs at once; the kick for state 0 goes stale.
        if (task && channel->IsConnected())
            GotoState(RunTask);
    }
    int IsIdleState() override { return GetState() == Idle ? 1 : 0; }
    void Quit() override
    {
        GetChannel()->ReleaseForQuit();
        SendCommand("QUIT", Closing);
    }

    void OnConnect(StateMachineInput*) { LoopbackMachine::Connect(Greeting); }
    void OnGreeting(StateMachineInput* input) { ReadGreeting(input, Greeted); }
    void OnGreeted(StateMachineInput* input)
    {
        if (input->kind == OPERROR && input->code >= 400 && input->code < 500 && !CheckRefusal()) {
            Events().Add("refusal learned");
            GetChannel()->Reset();
            return;
        }
        if (!ExpectResponseRange(input, 200, 201))
            return;
        if (GetTask()) {
            GotoState(RunTask);
        } else {
            SetState(Idle);
            GetChannel()->SetAvailable();
        }
    }
    void OnRunTask(StateMachineInput*)
    {
        if (Script(GetTask())->hold)
            SetState(Held);
        else
            SendCommand(Script(GetTask())->command, Done);
    }
    void OnDone(StateMachineInput* input)
    {
        if (!ExpectResponseRange(input, 100, 399))
            return;
        GetChannel()->CompleteTask();
        SetState(Idle);
        GetChannel()->SetAvailable();
    }
    void OnWait(StateMachineInput*) {}
};

// Blocking calls on the worker thread, on the UI thread and on a thread of its own,
// each coming back as THREADDONE.
class RoundTripMachine : public StateMachine {
public:
    enum { Begin, AfterWorker, AfterUi, AfterNew, End };
    const StateTableRow* GetStateTable() const override
    {
        static const StateTableRow table[] = {StateRow(&RoundTripMachine::OnBegin, "Begin"),
                                              StateRow(&RoundTripMachine::OnAfterWorker, "AfterWorker"),
                                              StateRow(&RoundTripMachine::OnAfterUi, "AfterUi"),
                                              StateRow(&RoundTripMachine::OnAfterNew, "AfterNew"), StateEndRow()};
        return table;
    }
    static std::map<std::string, std::thread::id>& Threads()
    {
        static std::map<std::string, std::thread::id> threads;
        return threads;
    }
    static std::mutex s_lock;

    void Note(const std::string& where)
    {
        std::lock_guard<std::mutex> guard(s_lock);
        Threads()[where] = std::this_thread::get_id();
    }
    void OnBegin(StateMachineInput*)
    {
        Note("taskbg");
        ExecInThread(nullptr, static_cast<Function>(&RoundTripMachine::OnWorker), AfterWorker);
    }
    void OnWorker() { Note("worker"); }
    void OnAfterWorker(StateMachineInput* input)
    {
        Events().Add(std::string("after worker ") + StateInputKindName(input->kind));
        ExecInForeground(static_cast<Function>(&RoundTripMachine::OnUi), AfterUi);
    }
    void OnUi() { Note("ui"); }
    void OnAfterUi(StateMachineInput* input)
    {
        Events().Add(std::string("after ui ") + StateInputKindName(input->kind));
        m_throwing = Script(GetTask())->throwing;
        ExecInNewThread(static_cast<Function>(&RoundTripMachine::OnNewThread), AfterNew);
    }
    void OnNewThread()
    {
        Note("new");
        if (m_throwing)
            throw std::runtime_error("The disk is full.");
    }
    void OnAfterNew(StateMachineInput* input)
    {
        Events().Add(std::string("after new ") + StateInputKindName(input->kind));
        SetState(End);
    }

private:
    bool m_throwing = false;  // read by the blocking call, which may not touch the task
};
std::mutex RoundTripMachine::s_lock;

class ChannelLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Events().Clear();
        mgr = TaskMgr::Get();
        StartTaskMgrWithRecorder(recorder);
    }
    void TearDown() override { StopTaskMgrWithDoubles(); }

    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : recorder.log.Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
    bool HasLine(const std::string& prefix, const std::string& part) const
    {
        for (const std::string& line : Lines(prefix))
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Queues a task and waits until the task log has its record: its result. The task
    // is gone once it has ended, so its id and name are read before it is queued.
    int Run(ScriptTask* task, int ms = 10000)
    {
        std::string prefix = Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
        QueueTask(task);
        EXPECT_TRUE(PumpUntil([&] { return !Lines(prefix).empty(); }, ms)) << "task did not end";
        std::vector<std::string> lines = Lines(prefix);
        return lines.empty() ? -1 : lines[0][prefix.size()] - '0';
    }
    // Reads on "taskbg" what the scheduler keeps for the key.
    template <class F>
    auto OnServer(const ServerKey& key, F fn)
    {
        decltype(fn(static_cast<ActiveServer*>(nullptr))) result{};
        RunOnBackground([&](TaskMgr* m) { result = fn(m->GetScheduler()->GetServer(key)); });
        return result;
    }
    ScriptTask* Task(const std::string& name, TestServerKind& kind, std::string command = "DATE")
    {
        auto* task = new ScriptTask(name, kind.Key(1), [] { return std::make_shared<GreetCommandQuitMachine>(); });
        task->command = std::move(command);
        return task;
    }

    testsupport::ArchiveStrings strings;
    ManualClock clock;
    TaskMgr* mgr = nullptr;
    Recorder recorder;
    TestServerKind news{SK_NNTP, [] { return std::make_shared<TestSessionMachine>(); }};
    // A kind without sessions: its channels run the task's own machine.
    TestServerKind plain{SK_POP};
};

TEST_F(ChannelLiveTest, ATaskGreetsCommandsAndQuitsAgainstANewsServer)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    nnrpd.Start();
    plain.Set(1, LoopbackSettings(nnrpd.Port()));
    EXPECT_EQ(Run(Task("date", plain)), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> replies = Events().Lines();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 6u + 14u) << replies[0];  // "reply " and yyyymmddhhmmss
    EXPECT_TRUE(HasLine("logwin", "   <DATE"));
    EXPECT_TRUE(HasLine("logwin", "   >205 "));
    EXPECT_TRUE(Lines("errorlog").empty());
    // The finished channel is deleted by the next pass.
    mgr->RequestSchedule(true);
    EXPECT_TRUE(PumpUntil([&] { return OnServer(plain.Key(1), [](ActiveServer* s) { return s->GetChannelCount(); }) == 0; }));
}

TEST_F(ChannelLiveTest, ARefusedGreetingTeachesTheServerToOpenOneChannelLess)
{
    ScriptServer server([&](int index, int fd) {
        if (index >= 2) {
            sockettest::WriteText(fd, "400 too many connections\r\n");
            return;
        }
        sockettest::WriteText(fd, "200 ready\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line)) {
        }
    });
    ServerSettings settings = LoopbackSettings(server.Port(), 3);
    settings.adaptiveLimit = true;
    news.Set(1, settings);
    std::vector<uint32_t> ids;
    for (const char* name : {"a", "b", "c"}) {
        auto* task = new ScriptTask(name, news.Key(1), [] { return std::make_shared<GreetCommandQuitMachine>(); });
        task->hold = true;
        ids.push_back(task->GetId());
        QueueTask(task);
    }
    ASSERT_TRUE(PumpUntil([&] { return Events().Count("refusal learned") == 1; }));
    PumpFor(300);
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(OnServer(news.Key(1), [](ActiveServer* s) { return s->GetLearnedLimit(); }), 2);
    EXPECT_EQ(OnServer(news.Key(1), [](ActiveServer* s) { return int(s->GetChannelCount()); }), 2);
    EXPECT_TRUE(Lines("errorlog").empty());  // a refusal that teaches is no failure
    EXPECT_TRUE(Lines("tasklog").empty());   // and the third task still waits
    for (uint32_t id : ids)
        mgr->Cancel(id, false);
    EXPECT_TRUE(PumpUntil([&] { return Lines("tasklog").size() == 3; }));
}

TEST_F(ChannelLiveTest, AServerClosingAnIdleSessionEndsTheChannelWithoutAnError)
{
    std::promise<void> close;
    std::shared_future<void> closing = close.get_future().share();
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 ready\r\n");
        std::string line;
        if (server.ReadLine(index, fd, line))
            sockettest::WriteText(fd, "111 20261213120000\r\n");
        closing.wait_for(std::chrono::seconds(10));
    });
    news.Set(1, LoopbackSettings(server.Port()));
    auto* task = new ScriptTask("date", news.Key(1), [] { return std::make_shared<GreetCommandQuitMachine>(); });
    EXPECT_EQ(Run(task), TaskBase::TR_SUCCEEDED);
    auto state = [&] {
        return OnServer(news.Key(1), [](ActiveServer* s) {
            return s->GetChannels().empty() ? -1 : s->GetChannels().front()->GetChannelState();
        });
    };
    ASSERT_TRUE(PumpUntil([&] { return state() == TaskChannel::CS_AVAILABLE; }));
    EXPECT_TRUE(mgr->IsConnected());  // as the socket session tells it
    close.set_value();
    ASSERT_TRUE(PumpUntil([&] { return HasLine("logwin", "The server closed the idle connection."); }));
    mgr->RequestSchedule(true);
    EXPECT_TRUE(PumpUntil([&] { return state() == -1; }));
    EXPECT_TRUE(PumpUntil([&] { return !mgr->IsConnected(); }));
    EXPECT_TRUE(Lines("errorlog").empty());
    EXPECT_TRUE(Lines("notify").empty());
    EXPECT_EQ(server.Lines(), std::vector<std::string>{"0: DATE"});
}

TEST_F(ChannelLiveTest, AServerClosingInTheMiddleOfACommandIsAFailureThatIsRetried)
{
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 ready\r\n");
        std::string line;
        if (!server.ReadLine(index, fd, line) || index == 0)
            return;  // the first connection closes with the command unanswered
        sockettest::WriteText(fd, "111 20261213120000\r\n");
        if (server.ReadLine(index, fd, line))
            sockettest::WriteText(fd, "205 bye\r\n");
    });
    plain.Set(1, LoopbackSettings(server.Port()));
    ScriptTask* task = Task("date", plain);
    uint32_t id = task->GetId();
    QueueTask(task);
    const std::string closed = "The server closed the connection unexpectedly.";
    ASSERT_TRUE(PumpUntil([&] { return HasLine("errorlog", closed); }));
    EXPECT_TRUE(HasLine("status-line", closed + " Trying again in 11 seconds (attempt 2)."));
    // The channel counts itself as retrying just after it has logged the failure.
    EXPECT_TRUE(PumpUntil([&] { return mgr->HasRetryingChannels(); }));

    // The retry waits for its delay, then connects again and completes the task.
    PumpFor(100);
    EXPECT_EQ(server.Connections(), 1);
    clock.Advance(11000);
    RunOnBackground([](TaskMgr* m) { m->CheckIdleObjects(); });
    ASSERT_TRUE(PumpUntil([&] { return !Lines(Format("tasklog %u ", id)).empty(); }));
    EXPECT_EQ(Lines(Format("tasklog %u ", id))[0], Format("tasklog %u date 0 %s", id, closed.c_str()));
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"0: DATE", "1: DATE", "1: QUIT"}));
    EXPECT_FALSE(mgr->HasRetryingChannels());
}

TEST_F(ChannelLiveTest, APasswordIsMaskedInTracesUnlessPasswordLoggingIsOn)
{
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 ready\r\n");
        std::string line;
        if (server.ReadLine(index, fd, line))
            sockettest::WriteText(fd, "281 welcome\r\n");
        if (server.ReadLine(index, fd, line))
            sockettest::WriteText(fd, "205 bye\r\n");
    });
    plain.Set(1, LoopbackSettings(server.Port()));
    for (bool logPasswords : {false, true}) {
        StopTaskMgr();
        SetIniInt("Debugging", "LogPasswords", logPasswords);
        StartTaskMgr();
        recorder.log.Clear();
        ScriptTask* task = Task("login", plain, "AUTHINFO PASS hunter2");
        task->visible = 14;
        EXPECT_EQ(Run(task), TaskBase::TR_SUCCEEDED);
        EXPECT_TRUE(HasLine("logwin", logPasswords ? "   <AUTHINFO PASS hunter2" : "   <AUTHINFO PASS <password>"));
        EXPECT_EQ(HasLine("logwin", "hunter2"), logPasswords);
    }
    SetIniInt("Debugging", "LogPasswords", 0);
    // The server got the password either way.
    EXPECT_EQ(server.Lines()[0], "0: AUTHINFO PASS hunter2");
}

TEST_F(ChannelLiveTest, AnArgumentHoldingALineBreakNeverReachesTheServer)
{
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 ready\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line)) {
        }
    });
    plain.Set(1, LoopbackSettings(server.Port()));
    // As a group name from an NZB file might read.
    EXPECT_EQ(Run(Task("group", plain, "GROUP alt.test\r\nPOST")), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("errorlog", "A command was not sent"));
    PumpFor(100);
    EXPECT_TRUE(server.Lines().empty());
}

TEST_F(ChannelLiveTest, BlockingCallsRunElsewhereAndComeBackAsThreadDone)
{
    plain.Set(1, LoopbackSettings(0, 2));
    auto* task = new ScriptTask("calls", plain.Key(1), [] { return std::make_shared<RoundTripMachine>(); });
    EXPECT_EQ(Run(task), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Events().Lines(),
              (std::vector<std::string>{"after worker THREADDONE", "after ui THREADDONE", "after new THREADDONE"}));
    std::map<std::string, std::thread::id> threads = RoundTripMachine::Threads();
    EXPECT_EQ(threads["ui"], std::this_thread::get_id());
    EXPECT_NE(threads["worker"], threads["taskbg"]);
    EXPECT_NE(threads["new"], threads["taskbg"]);
    EXPECT_NE(threads["new"], threads["worker"]);
    EXPECT_NE(threads["taskbg"], std::this_thread::get_id());

    // A call that throws fails the task with its text; it is not retried.
    task = new ScriptTask("calls", plain.Key(1), [] { return std::make_shared<RoundTripMachine>(); });
    task->throwing = true;
    EXPECT_EQ(Run(task), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("errorlog", "|The disk is full."));
    EXPECT_FALSE(mgr->HasRetryingChannels());
}

// A stopped scripted server refuses connections and keeps its port: a test running
// beside it that asks for a port of its own never gets that one, whose client would
// then reach the wrong server.
TEST(ScriptServerTest, AStoppedServerRefusesConnectionsAndKeepsItsPortUntilRestart)
{
    ScriptServer server([](int, int fd) { sockettest::WriteText(fd, "200 hello\r\n"); });
    const uint16_t port = server.Port();
    auto connectTo = [port]() -> int {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in sa = sockettest::LoopbackAddress(port);
        int error = connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
        close(fd);
        return error;
    };
    // Another server asking for the port.
    auto bindOther = [port]() -> int {
        int fd = sockettest::BindLoopback(port);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            close(fd);
        return error;
    };
    EXPECT_EQ(connectTo(), 0);
    EXPECT_TRUE(PumpUntil([&] { return server.Connections() == 1; }, 5000)) << server.Connections();
    server.Stop();
    EXPECT_EQ(connectTo(), ECONNREFUSED);
    EXPECT_EQ(bindOther(), EADDRINUSE);
    server.Restart();
    EXPECT_EQ(connectTo(), 0);
    EXPECT_TRUE(PumpUntil([&] { return server.Connections() == 2; }, 5000)) << server.Connections();
}

} // namespace
