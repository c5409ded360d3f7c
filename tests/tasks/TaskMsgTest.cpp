/*
 * Checks how messages posted to the task manager's threads are run, dropped, traced and reported
 * back to a channel. Probe messages and a fake channel write what happens to them into a journal
 * local to the test, and the test pumps the UI loop until an expected line appears there. Both
 * hold only a reference to that journal, so a test has to see its messages deleted, and delete its
 * channel on the background thread, before it returns.
 */
#include "tests/tasks/TaskTestSupport.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/TaskMsgs.h"

using namespace tasktest;

namespace {

// Tells execution from dropping: a message that ran leaves a "run" line and then a "delete" line,
// a dropped one leaves only "delete".
class Counted : public TaskMsg {
public:
    Counted(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~Counted() override { m_journal.Add("delete " + m_name); }
    void Execute(TaskMgr*) override
    {
        m_journal.Add(std::string("run ") + m_name +
                      (std::this_thread::get_id() == s_uiThread ? " on UI" : " elsewhere"));
    }
    // Execute compares the current thread with this id, so it has to be set before a message is
    // posted.
    static std::thread::id s_uiThread;

private:
    Journal& m_journal;
    std::string m_name;
};
std::thread::id Counted::s_uiThread;

// A channel that journals what reaches it.
class FakeChannel : public TaskChannel {
public:
    explicit FakeChannel(Journal& journal) : TaskChannel(nullptr), m_journal(journal) {}
    void StartTask(const IdPair&, TaskBase* task) override { m_journal.Add("start " + task->GetName()); }
    void HandleError(bool fatal, bool quiet, const std::string& text) override
    {
        m_journal.Add(Format("error %d %d %s", fatal, quiet, text.c_str()));
    }
    void DeliverCycle(const void*, int state, int kind) override { m_journal.Add(Format("cycle %d %d", state, kind)); }
    void OnExecDone(bool failed, const std::string& text) override
    {
        // A success has an empty text, which leaves the blank after the number: "done 0 ".
        m_journal.Add(Format("done %d %s", failed, text.c_str()));
    }

private:
    Journal& m_journal;
};

struct TouchedMachine : StatelessMachine {
    void Touch() { ++touched; }
    // Static, so that the count can still be read when the machine itself is gone.
    static inline std::atomic<int> touched{0};
};

class TaskMsgTest : public TaskMgrFixture {
protected:
    void SetUp() override
    {
        TaskMgrFixture::SetUp();
        Counted::s_uiThread = std::this_thread::get_id();
    }
};

TEST_F(TaskMsgTest, MessagesForTheUiRunOnItsLoopWhileRunningAndAreDroppedOtherwise)
{
    Journal journal;
    PostForeground(new Counted(journal, "running"));
    EXPECT_EQ(journal.Count("run"), 0u);  // runs from the UI loop, not from the post
    // Waits for the deletion rather than the run, since the message uses the journal until its
    // destructor has finished.
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("delete running") == 1; }));
    EXPECT_EQ(journal.Lines()[0], "run running on UI");

    StopTaskMgr();
    PostForeground(new Counted(journal, "after-stop-ui"));
    PostBackground(new Counted(journal, "after-stop-bg"));
    QueueTask(new FakeTask("after-stop"));
    // Starting again and pumping gives a message that had been kept instead of dropped the chance
    // to run and be noticed.
    StartTaskMgr();
    PumpFor(20);
    EXPECT_EQ(journal.Count("run after"), 0u);
    EXPECT_EQ(journal.Count("delete after-stop"), 2u);
    EXPECT_EQ(FakeTask::Deleted().Count("after-stop"), 1u);
    EXPECT_FALSE(mgr->IsQueued(TaskOrder{20660, 0, 0}));
}

TEST_F(TaskMsgTest, BackgroundMessagesBeforeTheTaskManagerStartsAreDeletedUnexecuted)
{
    // The fixture has already started the task manager, so it must be stopped to get the state
    // before a start.
    StopTaskMgr();
    Journal journal;
    PostBackground(new Counted(journal, "early"));
    // Nothing is pumped or waited for here: the message must be deleted by the time PostBackground
    // returns.
    EXPECT_EQ(journal.Lines(), std::vector<std::string>{"delete early"});
    StartTaskMgr();
    PostBackground(new Counted(journal, "started"));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("delete started") == 1; }));
    EXPECT_EQ(journal.Count("run started elsewhere"), 1u);
}

// With message tracing on, executed messages are framed by "Start Exec"/"Done Exec"
// lines naming their description, on either thread; an empty description (log lines)
// is never traced.
TEST_F(TaskMsgTest, TracesFrameEachExecutionWithItsDescription)
{
    StopTaskMgr();
    // The fixture's TearDown sets both parameters back to 0.
    SetParamInt(PRM_Debugging_TaskMsgLog, 1);
    SetParamInt(PRM_Debugging_VerboseLog, 1);
    mgr->SetLogWindow(&recorder);
    StartTaskMgr();

    Journal journal;
    PostBackground(new CallMsg([](TaskMgr*) {}, "bg work"));
    PostForeground(new CallMsg([](TaskMgr*) {}, "fg work"));
    QueueTask(new FakeTask("fetch", 0, [](FakeTask& t) { t.Complete(nullptr); }));
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("fetch") == 1; }));
    // The task's destructor reports from inside the message that deletes it, so trace lines may
    // still be on their way.
    PumpFor(20);

    std::vector<std::string> traces = Lines("logwin [");
    // Gives the position of a trace line, or traces.size() if it is missing. A position below the
    // size therefore proves presence, and two positions can be compared for order.
    auto at = [&](const std::string& line) {
        return std::find(traces.begin(), traces.end(), "logwin " + line) - traces.begin();
    };
    for (std::string line : {"[BG MSG] Start Exec bg work", "[BG MSG] Done Exec bg work",
                             "[FG MSG] Start Exec fg work", "[FG MSG] Done Exec fg work",
                             "[BG MSG] Start Exec Queue task: fetch", "[FG MSG] Start Exec delete task: fetch"})
        EXPECT_LT(size_t(at(line)), traces.size()) << line;
    // Order is checked only within one thread; the background and UI messages may interleave
    // either way.
    EXPECT_LT(at("[BG MSG] Start Exec bg work"), at("[BG MSG] Done Exec bg work"));
    EXPECT_LT(at("[FG MSG] Start Exec fg work"), at("[FG MSG] Done Exec fg work"));
    for (const std::string& line : traces)
        EXPECT_EQ(line.find("LogTaskMsg"), std::string::npos) << line;
    // The default description is the type name.
    EXPECT_EQ(UpdateServerPropsTaskMsg().Describe(), "task UpdateServerPropsTaskMsg");
    EXPECT_EQ(LogTaskMsg(TaskLogEntry()).Describe(), "");
}

TEST_F(TaskMsgTest, UiWorkTellsTheWaitingChannelHowItWentAndAGoneChannelHearsNothing)
{
    Journal journal;
    uint32_t channelId = 0;
    // Only the id leaves the background thread. The messages carry it instead of a pointer, so
    // they can outlive the channel.
    RunOnBackground([&](TaskMgr*) { channelId = (new FakeChannel(journal))->GetId(); });

    struct Work : FGExecMsg {
        Work(uint32_t id, const char* error) : FGExecMsg(id), m_error(error) {}
        void Run() override
        {
            // The exception's text comes back through OnExecDone: "refused" is journalled as "done
            // 1 refused".
            if (m_error)
                throw std::runtime_error(m_error);
        }
        const char* m_error;
    };
    PostForeground(new Work(channelId, nullptr));
    PostForeground(new Work(channelId, "refused"));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("done") == 2; }));
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"done 0 ", "done 1 refused"}));

    RunOnBackground([&](TaskMgr* m) { delete m->FindObj(channelId); });
    PostForeground(new Work(channelId, "late"));
    PostBackground(new CycleChannelTaskMsg(channelId, nullptr, 3, 1));
    PumpFor(20);
    // An empty call as a barrier: it was posted after the cycle message, so once it has run the
    // background thread has dealt with that message too.
    RunOnBackground([](TaskMgr*) {});
    EXPECT_EQ(journal.Lines().size(), 2u);
}

TEST_F(TaskMsgTest, ABlockingCallOnTheWorkerKeepsItsMachineAndReportsToTheChannel)
{
    struct Machine : StatelessMachine {
        void Work() { throw std::runtime_error("disk full"); }
    };
    Journal journal;
    uint32_t channelId = 0;
    std::weak_ptr<StateMachine> weak;
    RunOnBackground([&](TaskMgr* m) {
        channelId = (new FakeChannel(journal))->GetId();
        auto machine = std::make_shared<Machine>();
        // Watches the machine without keeping it alive. When this lambda returns, its own
        // reference is gone and the message has to keep the machine until Work has run.
        weak = machine;
        m->PostToWorker(new StateMachineThreadExecMsg(channelId, machine,
                                                      static_cast<StateMachine::Function>(&Machine::Work)));
    });
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("done") == 1; }));
    EXPECT_EQ(journal.Lines()[0], "done 1 disk full");
    // The report can arrive before the worker's message is destroyed, so the release of the
    // machine is waited for separately.
    EXPECT_TRUE(PumpUntil([&] { return weak.expired(); }));
    RunOnBackground([&](TaskMgr* m) { delete m->FindObj(channelId); });
}

TEST_F(TaskMsgTest, AUiCallOfAGoneMachineDoesNothingButStillReleasesTheChannel)
{
    TouchedMachine::touched = 0;  // shared by every run of the test
    Journal journal;
    uint32_t channelId = 0;
    auto machine = std::make_shared<TouchedMachine>();
    RunOnBackground([&](TaskMgr*) { channelId = (new FakeChannel(journal))->GetId(); });
    auto fn = static_cast<StateMachine::Function>(&TouchedMachine::Touch);
    PostForeground(new StateMachineFGExecMsg(channelId, machine, fn));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("done") == 1; }));
    std::weak_ptr<StateMachine> gone = machine;
    // Drops the test's reference, so the second message finds no machine: the count stays at 1
    // while the channel still gets its second "done".
    machine.reset();
    PostForeground(new StateMachineFGExecMsg(channelId, gone, fn));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("done") == 2; }));
    EXPECT_EQ(TouchedMachine::touched.load(), 1);
    RunOnBackground([&](TaskMgr* m) { delete m->FindObj(channelId); });
}

TEST_F(TaskMsgTest, ASenderWaitingOnTheEventLearnsThatTheWorkIsDone)
{
    struct Work : EventTaskMsg {
        // Event::Get() is evaluated while the message is being built on the posting thread, so the
        // event exists before the long wait below begins.
        explicit Work(std::atomic<bool>& done) : EventTaskMsg(Event::Get()), m_done(done) {}
        void Run() override { m_done = true; }
        std::atomic<bool>& m_done;
    };
    std::atomic<bool> done{false};
    // Removes an event that an earlier test may have left, so that the next wait really finds
    // none.
    EventTaskMsg::Event::Close();
    EXPECT_FALSE(EventTaskMsg::Event::Wait(10));  // no event yet
    mgr->GetGroupDirThread().PostMsg(new Work(done));
    EXPECT_TRUE(EventTaskMsg::Event::Wait(5000));
    EXPECT_TRUE(done);
    EXPECT_FALSE(EventTaskMsg::Event::Wait(10));  // auto-reset
}

} // namespace
