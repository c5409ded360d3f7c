/*
 * Exercises the task manager from the UI thread while its background thread takes in, schedules
 * and retires tasks. A test queues tasks or posts requests, uses Sync to let the background thread
 * catch up, and pumps the message loop until the results posted back have reached the recorder and
 * the journals. Where several messages must wait together, a BackgroundLatch holds the background
 * thread until its scope ends or it is released. The scheduler's counters and hooks set what the
 * manager finds during a pass and show what it asked for.
 */
#include "tests/tasks/TaskTestSupport.h"

#include "base/Format.h"
#include "base/Broadcast.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "tasks/TaskMsgs.h"

#include <set>

using namespace tasktest;

namespace {

// Keys made here differ only in the third field. Tasks created without a key all share Key(0), so
// tests that ask IsQueued pass a key of their own.
TaskOrder Key(uint32_t second) { return TaskOrder{TK_HEADERS, 0, second}; }

// Completes when its flag is set (and the pass reaches it).
FakeTask* Task(const std::string& name, std::atomic<bool>* go = nullptr, int priority = 0, TaskOrder key = Key(0))
{
    // The flag is captured by pointer and must outlive the task's last run. Without a flag the
    // task never completes by itself and leaves the list only through a cancel or a stop.
    return new FakeTask(name, priority, [go](FakeTask& t) {
        if (go && *go)
            t.Complete(nullptr);
    }, key);
}

// Its call lasts long enough for the test to begin a stop while the worker is still inside it.
struct SlowMachine : StatelessMachine {
    void Work()
    {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        returned = true;
    }
    // Static, so the test can read them while it holds no more than a weak pointer to the machine.
    static inline std::atomic<bool> entered{false}, returned{false};
};

class TaskMgrTest : public TaskMgrFixture {
protected:
    // Waits until "taskbg" has run everything posted so far.
    void Sync() { RunOnBackground([](TaskMgr*) {}); }
    // Reads the last list the monitor sink was given, so a change shows here only after the
    // message loop has been pumped. Before the first list the result is empty.
    std::vector<std::string> RowNames()
    {
        std::vector<std::string> names;
        if (recorder.rows)
            for (const TaskState& row : *recorder.rows)
                names.push_back(row.name);
        return names;
    }
};

TEST_F(TaskMgrTest, TasksEnterByPriorityRunRetireAndAreDeletedOnTheUiThread)
{
    mgr->SetMonitorSink(&recorder);
    std::atomic<bool> go{false};
    const std::pair<const char*, int> queued[] = {{"a0", 0}, {"b5", 5}, {"c6", 6}, {"d5", 5}, {"e6", 6}, {"f0", 0}};
    {
        // With the background thread held, the keys must already be known from the queueing
        // itself, before a task has been taken in.
        BackgroundLatch hold;
        for (uint32_t i = 0; i < 6; ++i)
            QueueTask(Task(queued[i].first, &go, queued[i].second, Key(i)));
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_TRUE(mgr->IsQueued(Key(i)));
    }
    // Priority 6 goes ahead of its equals, 5 and 0 behind theirs. Taken in one by one: a0; b5 a0;
    // c6 b5 a0; c6 b5 d5 a0; e6 c6 b5 d5 a0; and f0 last.
    const std::vector<std::string> order = {"e6", "c6", "b5", "d5", "a0", "f0"};
    ASSERT_TRUE(PumpUntil([&] { return RowNames().size() == 6; }));
    EXPECT_EQ(RowNames(), order);
    EXPECT_TRUE(mgr->HasPendingTasks());

    // Lets the passes caused by queueing finish first, so the cleared journal holds only runs that
    // come after this point.
    Sync();
    FakeTask::Scheduled().Clear();
    go = true;
    mgr->RequestSchedule(true);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Lines().size() == 6; }));
    std::vector<std::string> ran = FakeTask::Scheduled().Lines();
    ASSERT_GE(ran.size(), 6u);
    // Further passes may add lines to the journal, so only the first six are compared with the
    // list order.
    EXPECT_EQ(std::vector<std::string>(ran.begin(), ran.begin() + 6), order);
    // This test runs on the UI thread, and deletion has to come back to it although the tasks were
    // run on the background thread.
    EXPECT_EQ(FakeTask::s_deleteThread.load(), std::this_thread::get_id());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_FALSE(mgr->IsQueued(Key(i)));
    EXPECT_EQ(Lines("tasklog").size(), 6u);
    for (const std::string& line : Lines("tasklog"))
        EXPECT_NE(line.find(" 0 "), std::string::npos) << line;  // succeeded
    EXPECT_TRUE(PumpUntil([&] { return !mgr->HasPendingTasks(); }));
}

TEST_F(TaskMgrTest, StopAllFindsATaskTheBackgroundThreadHasNotTakenInYet)
{
    std::atomic<bool> go{false};
    {
        BackgroundLatch hold;
        QueueTask(Task("just queued", &go, 0, Key(3)));
        EXPECT_TRUE(mgr->HasPendingTasks());
        // The argument true skips the question to the user. The call has to count the waiting task
        // as pending, although the background thread has not seen it.
        EXPECT_TRUE(CancelAllTasks(true));
    }
    // The cancel follows the task into the queue: it ends without ever being let run.
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("just queued") == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return !mgr->HasPendingTasks(); }));
    EXPECT_FALSE(mgr->IsQueued(Key(3)));
}

TEST_F(TaskMgrTest, IsQueuedStaysTrueWhileAnyTaskWithTheKeyIsQueued)
{
    std::atomic<bool> goFirst{false}, goSecond{false};
    QueueTask(Task("first", &goFirst, 0, Key(7)));
    QueueTask(Task("second", &goSecond, 0, Key(7)));
    // The key is compared by value in all three fields: an equal key built anew is found, while
    // one that differs only in the middle field is not.
    EXPECT_TRUE(mgr->IsQueued(TaskOrder{TK_HEADERS, 0, 7}));
    EXPECT_FALSE(mgr->IsQueued(TaskOrder{TK_HEADERS, 1, 7}));

    goFirst = true;
    mgr->RequestSchedule(true);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("first") == 1; }));
    // The end of one task must not remove the key as long as a second task with the same key
    // remains.
    EXPECT_TRUE(mgr->IsQueued(Key(7)));

    goSecond = true;
    mgr->RequestSchedule(true);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("second") == 1; }));
    EXPECT_FALSE(mgr->IsQueued(Key(7)));
}

TEST_F(TaskMgrTest, TasksLeftAtStopAreDeletedOnTheUiThreadAndNoLongerQueued)
{
    // After the Sync this task is in the background thread's list; the next one is still a message
    // in the queue when the stop begins. The stop has to clean up both places.
    QueueTask(Task("entered", nullptr, 0, Key(1)));
    Sync();
    {
        BackgroundLatch hold;
        QueueTask(Task("waiting in the queue", nullptr, 0, Key(2)));
        // This thread will be inside StopTaskMgr, so another one releases the latch. It waits for
        // IsRunning to turn false, which keeps the second task in the queue until the stop has
        // begun.
        std::thread release([&] {
            while (mgr->IsRunning())
                std::this_thread::yield();
            hold.Release();
        });
        StopTaskMgr();
        release.join();
    }
    // The order is part of the check: the task still in the queue is deleted before the one
    // already in the list.
    EXPECT_EQ(FakeTask::Deleted().Lines(), (std::vector<std::string>{"waiting in the queue", "entered"}));
    EXPECT_EQ(FakeTask::s_deleteThread.load(), std::this_thread::get_id());
    EXPECT_FALSE(mgr->IsQueued(Key(1)));
    EXPECT_FALSE(mgr->IsQueued(Key(2)));
    EXPECT_FALSE(mgr->HasPendingTasks());
    StartTaskMgr();
}

TEST_F(TaskMgrTest, RequestsMadeWhileTaskbgIsBusyGiveOneForcedPass)
{
    // Uses up requests left from the start, so the passes counted from here belong to the requests
    // below.
    Sync();
    int before = scheduler->passes;
    {
        BackgroundLatch hold;
        // The forced request is merged into the waiting unforced one and makes it forced.
        mgr->RequestSchedule(false);
        mgr->RequestSchedule(true);
        mgr->RequestSchedule(false);
    }
    Sync();
    EXPECT_EQ(scheduler->passes - before, 1);

    // The forced pass has only just run, so the two unforced requests fall within its second and
    // start no pass of their own.
    before = scheduler->passes;
    {
        BackgroundLatch hold;
        mgr->RequestSchedule(false);
        mgr->RequestSchedule(false);
    }
    Sync();
    // Unforced wake-ups run a pass at most once a second.
    EXPECT_EQ(scheduler->passes - before, 0);
}

TEST_F(TaskMgrTest, ACancelledTaskIsDoneOnceEveryChannelHasLetItGo)
{
    for (int holding : {0, 1}) {
        SCOPED_TRACE(holding);
        // The number of channels that still hold the task when it is cancelled. With 0 the cancel
        // finishes it at once; with 1 it has to stay until ChannelReleased is called.
        scheduler->releaseHolding = holding;
        FakeTask* task = Task("c");
        // Read before QueueTask, which hands the task over. From then on it can be deleted at a
        // time the test does not control, so later steps name it by id.
        uint32_t id = task->GetId();
        QueueTask(task);
        mgr->Cancel(id, false);
        Sync();
        if (holding) {
            // Gives a deletion that came too early the time to arrive; without the pumping the
            // zero below would prove nothing.
            PumpFor(20);
            EXPECT_EQ(FakeTask::Deleted().Count("c"), 0u);
            RunOnBackground([id](TaskMgr* m) { m->FindTask(id)->ChannelReleased(); });
        }
        ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("c") == 1; }));
        // The number after the name is the result: 2 for cancelled here, where other tests see 0
        // for success and 1 for failure.
        EXPECT_EQ(Lines("tasklog").back(), Format("tasklog %u c 2 ", id));
        EXPECT_EQ(Lines("status-line " + std::to_string(id) + " b Cancelled").size(), 1u);
        // Both rounds use the same name, so a line left here would satisfy the next round's wait
        // at once.
        FakeTask::Deleted().Clear();
    }
}

TEST_F(TaskMgrTest, PausingAndResumingChangeOnlyWhatNeedsChanging)
{
    mgr->SetMonitorSink(&recorder);
    FakeTask* task = Task("p");
    uint32_t id = task->GetId();
    QueueTask(task);
    for (bool pause : {true, true, false, false})
        mgr->PauseResume(id, pause);
    Sync();
    PumpFor(20);
    std::string prefix = Format("monitor-state %u", id);
    // Four requests give two notices, because a repeated pause or resume changes nothing. The
    // first number after the id is the paused state.
    EXPECT_EQ(Lines(prefix), (std::vector<std::string>{prefix + " 1 0 0", prefix + " 0 0 0"}));

    // A finished task is retired even when a pause reaches it first.
    RunOnBackground([id](TaskMgr* m) {
        TaskBase* t = m->FindTask(id);
        t->SetDone();
        t->SetPaused(true);
        t->RequestCancel();
    });
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("p") == 1; }));
    // Result 0 shows that neither the pause nor the cancel, both of which came after SetDone,
    // changed the outcome of the finished task.
    EXPECT_EQ(Lines("tasklog").back(), Format("tasklog %u p 0 ", id));
}

TEST_F(TaskMgrTest, AResumedTaskIsScheduledAtOnce)
{
    for (uint32_t all : {0u, 1u}) {
        SCOPED_TRACE(all ? "resume all" : "resume one");
        FakeTask* task = Task("r");
        const uint32_t id = task->GetId();
        QueueTask(task);
        mgr->PauseResume(id, true);
        // The pause has taken effect by the end of this Sync, so a run recorded after the clear
        // can only come from the resume.
        Sync();
        FakeTask::Scheduled().Clear();
        // Nothing else happens: no task is queued, no connection reports.
        mgr->PauseResume(all ? 0 : id, false);
        Sync();
        // The resume has to bring about a pass itself, without waiting for the limit of one
        // unforced pass a second.
        EXPECT_EQ(FakeTask::Scheduled().Count("r"), 1u);
        mgr->Cancel(id, false);
        ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("r") == 1; }));
        FakeTask::Deleted().Clear();
    }
}

TEST_F(TaskMgrTest, MovedRowsLandAtTheCorrectedPosition)
{
    struct Case {
        const char* gone;   // tasks that ended after the monitor's snapshot
        const char* moved;  // rows with the move flag
        int position;       // in the snapshot's rows
        std::vector<std::string> expected;
    };
    // Rows before the position that are gone or are being moved no longer count. Moving A to 3
    // skips A itself and gives 2 among B C D E, so it lands after C. With B gone, moving E to 3
    // gives 2 among A C D, so it lands before D. Position 99 means the end.
    const Case cases[] = {
        {"", "CD", 1, {"A", "C", "D", "B", "E"}},
        {"", "A", 3, {"B", "C", "A", "D", "E"}},
        {"B", "E", 1, {"A", "E", "C", "D"}},
        {"B", "E", 3, {"A", "C", "E", "D"}},
        {"", "AC", 99, {"B", "D", "E", "A", "C"}},
        {"", "", 2, {"A", "B", "C", "D", "E"}},
    };
    mgr->SetMonitorSink(&recorder);
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("%s %s %d", c.gone, c.moved, c.position));
        std::map<char, uint32_t> ids;
        // The tasks keep pointers to these flags. A map never moves its elements, so adding the
        // next letter leaves the earlier pointers valid.
        std::map<char, std::atomic<bool>> done;
        for (char n : std::string("ABCDE")) {
            done[n] = false;
            FakeTask* t = Task(std::string(1, n), &done[n]);
            ids[n] = t->GetId();
            QueueTask(t);
        }
        for (const char* g = c.gone; *g; ++g)
            done[*g] = true;
        mgr->RequestSchedule(true);
        ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Lines().size() == strlen(c.gone); }));
        // All five rows are sent, including tasks that have ended since, because the position
        // refers to the list as the monitor last saw it.
        std::vector<MoveTasksTaskMsg::Row> rows;
        for (char n : std::string("ABCDE"))
            rows.push_back({ids[n], strchr(c.moved, n) != nullptr});
        PostBackground(new MoveTasksTaskMsg(c.position, rows));
        Sync();
        PumpFor(10);
        EXPECT_EQ(RowNames(), c.expected);

        for (auto& [n, flag] : done)
            flag = true;
        mgr->RequestSchedule(true);
        // Counts the tasks that ended earlier in this case as well, so the total is five in each
        // case. The list is then empty for the next one.
        ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Lines().size() == 5; }));
        FakeTask::Deleted().Clear();
    }
}

TEST_F(TaskMgrTest, TheOnlineSummaryIsSentWhenItChanges)
{
    auto pass = [&] {
        mgr->RequestSchedule(true);
        Sync();
        PumpFor(10);
    };
    pass();
    pass();
    scheduler->channelCount = 1;
    pass();
    std::atomic<bool> go{false};
    QueueTask(Task("t", &go));
    Sync();
    PumpFor(10);
    // The second pass finds the same summary as the first and sends nothing. One channel turns
    // Offline into Online, and the queued task then replaces that text.
    EXPECT_EQ(Lines("online"), (std::vector<std::string>{"online Offline", "online Online", "online 1 tasks"}));

    go = true;
    mgr->RequestSchedule(true);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("t") == 1; }));
    StopTaskMgr();
    PumpFor(20);
    // Removes the lines from before the restart, including those sent by the stop, so the detailed
    // summaries are compared on their own.
    recorder.log.Clear();
    SetParamInt(PRM_Debugging_ShowTaskStatusDetails, 1);
    StartTaskMgr();
    scheduler->serverCount = 1;
    pass();
    scheduler->channelCount = 2;  // the number of channels alone changes
    pass();
    pass();
    // Three passes give two lines, as the last one changes nothing. The channel count is still 1
    // from the first half when the manager starts again.
    EXPECT_EQ(Lines("online"), (std::vector<std::string>{"online Idle, 0/1 servers, 1 connections",
                                                         "online Idle, 0/1 servers, 2 connections"}));
}

TEST_F(TaskMgrTest, TheTasksDoneSignalFiresOnceTheListIsEmpty)
{
    int fired = 0;
    // Asked for while the list is empty, the signal still has to fire; there is no task whose end
    // could set it off later.
    mgr->SignalWhenTasksDone([&] { ++fired; });
    ASSERT_TRUE(PumpUntil([&] { return fired == 1; }));

    std::atomic<bool> go{false};
    QueueTask(Task("t", &go));
    mgr->SignalWhenTasksDone([&] { ++fired; });
    Sync();
    PumpFor(20);
    // The first signal is used up and the second waits for the task, so the count stays at 1 until
    // the list is empty again.
    EXPECT_EQ(fired, 1);
    go = true;
    mgr->RequestSchedule(true);
    ASSERT_TRUE(PumpUntil([&] { return fired == 2; }));
}

TEST_F(TaskMgrTest, ThreadsStartBeforeTheThrottleAndTheWorkerEndsBeforeChannelsAreFreed)
{
    StopTaskMgr();
    bool threadsUp = false;
    // Runs at the moment the throttle starts and looks at the threads from there: the group
    // directory thread has to be started and the background thread has to accept a message.
    recorder.onThrottleStart = [&] {
        threadsUp = mgr->GetGroupDirThread().IsStarted() && mgr->PostToBackground(new CallMsg([](TaskMgr*) {}));
    };
    StartTaskMgr();
    EXPECT_TRUE(threadsUp);
    // Forgets the earlier stop, so that the single "clear" looked for below belongs to the stop
    // under test.
    scheduler->events.Clear();

    std::weak_ptr<StateMachine> weak;
    RunOnBackground([&](TaskMgr* m) {
        auto machine = std::make_shared<SlowMachine>();
        // The test keeps only this weak pointer. If it has expired after the stop, the manager and
        // its messages hold no reference to the machine either.
        weak = machine;
        m->PostToWorker(
            new StateMachineThreadExecMsg(0, machine, static_cast<StateMachine::Function>(&SlowMachine::Work)));
    });
    // Waits until the worker is inside the call; otherwise the stop could come before the call and
    // the order would not be tested.
    while (!SlowMachine::entered)
        std::this_thread::yield();
    bool callReturnedAtClear = false, clearedAtThrottleStop = false;
    // Together the two hooks check the order of a stop: the worker's call returns, then the
    // servers are cleared, then the throttle stops.
    scheduler->onClearServers = [&] { callReturnedAtClear = SlowMachine::returned; };
    recorder.onThrottleStop = [&] { clearedAtThrottleStop = scheduler->events.Count("clear") == 1; };
    StopTaskMgr();
    EXPECT_TRUE(callReturnedAtClear);
    EXPECT_TRUE(clearedAtThrottleStop);
    EXPECT_TRUE(weak.expired());
    // The hooks refer to local variables of this test and would be called again by later starts
    // and stops, so they are removed before the restart.
    recorder.onThrottleStart = recorder.onThrottleStop = nullptr;
    scheduler->onClearServers = nullptr;
    StartTaskMgr();
}

TEST_F(TaskMgrTest, CredentialPromptsRunOneAfterTheOtherFromTheMessageLoop)
{
    int depth = 0, deepest = 0;
    recorder.password = [&](CredentialsRecord& r) {
        // Counts prompts that are open at the same time. Ann's prompt pumps messages while bob's
        // request is waiting, so a prompt opened from inside hers would raise the value to 2.
        deepest = std::max(deepest, ++depth);
        if (r.userName == "ann")
            PumpFor(20);  // the dialog's own loop: the second request arrives meanwhile
        r.password = "pw-" + r.userName;
        --depth;
        return r.userName == "bob" ? int(ID_RESULT_CANCEL) : int(ID_RESULT_OK);
    };
    CredentialsRecord ann, bob;
    ann.server = ServerKey(SK_NNTP, 1);
    ann.userName = "ann";
    bob.server = ServerKey(SK_POP, 2);
    bob.userName = "bob";
    PostForeground(new GetCredentialsTaskMsg(ann));
    PostForeground(new GetCredentialsTaskMsg(bob));
    // A record that names no server gives neither a prompt nor an answer, which is why two results
    // are expected for three requests.
    PostForeground(new GetCredentialsTaskMsg(CredentialsRecord()));
    ASSERT_TRUE(PumpUntil([&] { return scheduler->events.Count("credentials") == 2; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(Lines("prompt"), (std::vector<std::string>{"prompt NNTP 1", "prompt POP 2"}));
    // A cancelled prompt is reported to the scheduler as well, marked as such, so the channel
    // waiting for the answer hears of it.
    EXPECT_EQ(scheduler->events.Lines(),
              (std::vector<std::string>{"credentials NNTP 1 ann pw-ann ok", "credentials POP 2 bob pw-bob cancel"}));
}

// Every failed task shows in the errors pane: one that failed without an error line of
// its own gets one at its end, with what it said last (no error window: the failure is
// over); a task that logged its error, or succeeded, gets none.
TEST_F(TaskMgrTest, AFailedTaskWithoutAnErrorLineGetsOneAtItsEnd)
{
    // Gives the text that is used when a failed task has said nothing at all.
    testsupport::ScopedStrings strings({{11818, "The task failed."}});
    struct Case {
        const char* name;
        FakeTask::Action run;
        std::vector<std::string> errors;
    } cases[] = {
        {"silent", [](FakeTask& t) { t.OnMachineDone(nullptr, 1); }, {"silent||The task failed."}},
        {"summary",
         [](FakeTask& t) {
             t.Log(TLF_STATUS | TLF_FINAL, "2 files saved damaged");
             t.OnMachineDone(nullptr, 1);
         },
         {"summary||2 files saved damaged"}},
        {"status",
         [](FakeTask& t) {
             t.Log(TLF_STATUS, "Fetching 3 of 5");
             t.OnMachineDone(nullptr, 1);
         },
         {"status||Fetching 3 of 5"}},
        {"told", [](FakeTask& t) { t.Fail("refused"); }, {"told||refused"}},
        {"fine", [](FakeTask& t) { t.Complete(nullptr); }, {}},
    };
    for (const Case& c : cases) {
        recorder.log.Clear();
        QueueTask(new FakeTask(c.name, 0, c.run));
        ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count(c.name) == 1; })) << c.name;
        PumpFor(20);
        std::vector<std::string> errors;
        // Cuts off the word and the id. "errorlog " takes 9 characters, so the search from 9
        // starts at the id and finds the space behind it: "errorlog 12 told||refused" leaves
        // "told||refused".
        for (const std::string& line : Lines("errorlog"))
            errors.push_back(line.substr(line.find(' ', 9) + 1));
        EXPECT_EQ(errors, c.errors) << c.name;
        const bool told = std::string(c.name) == "told";
        // Only the error the task logged itself raises a notice; the line added at the end goes
        // into the error log without one.
        EXPECT_EQ(Lines("notify").size(), told ? 1u : 0u) << c.name;
    }
}

TEST_F(TaskMgrTest, LogLinesReachTheirDestinationsAndQuietServersRaiseNoNotice)
{
    mgr->SetLogWindow(&recorder);
    mgr->SetMonitorSink(&recorder);
    const uint32_t failure = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_COMMIT | TLF_ERRORLOG;
    RunOnBackground([&](TaskMgr* m) {
        m->LogTask(failure, 7, 0, ChannelKey(ServerKey(SK_NNTP, 2), 9), "job", "news", "it broke", 0);
        m->LogTask(failure, 8, 0, ChannelKey(ServerKey(SK_IMAGES, 1), 3), "img", "web", "quiet", 0);
        m->LogTask(TLF_TRACE, 9, 0, ChannelKey(), "", "", "no destination", 0);
    });
    // The lines are logged on the background thread and reach the recorder through the message
    // loop. The pumping after this wait leaves time for a line that should not have come.
    ASSERT_TRUE(PumpUntil([&] { return Lines("errorlog").size() == 2; }));
    PumpFor(10);
    // The image server's failure is missing here and among the notices, though it carries the same
    // flags; the log window, the monitor and the error log do receive it.
    EXPECT_EQ(Lines("status-line"), std::vector<std::string>{"status-line 7 3b it broke"});
    EXPECT_EQ(Lines("logwin"), (std::vector<std::string>{"logwin job it broke", "logwin img quiet"}));
    EXPECT_EQ(Lines("monitor-text"), (std::vector<std::string>{"monitor-text 7 it broke", "monitor-text 8 quiet"}));
    EXPECT_EQ(Lines("errorlog"), (std::vector<std::string>{"errorlog 7 job|news|it broke", "errorlog 8 img|web|quiet"}));
    EXPECT_EQ(Lines("notify"), std::vector<std::string>{"notify 7 it broke"});
}

TEST_F(TaskMgrTest, ASingleServerTaskTakesAChannelOnceOrFailsForAnUnusableServer)
{
    // Records its name when destroyed, as the waits for a deletion expect. It creates no state
    // machine because the channel below only notes which task it was given.
    struct ServerTask : SingleServerTask {
        ServerTask(const std::string& name, int kind) : SingleServerTask(Key(1), name, 0, 0, ServerKey(kind, 1)) {}
        std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel*) override { return nullptr; }
        ~ServerTask() override { FakeTask::Deleted().Add(GetName()); }
    };
    struct Channel : TaskChannel {
        Channel() : TaskChannel(nullptr) {}
        void StartTask(const IdPair&, TaskBase* task) override { started.Add(task->GetName()); }
        void HandleError(bool, bool, const std::string&) override {}
        void DeliverCycle(const void*, int, int) override {}
        void OnExecDone(bool, const std::string&) override {}
        Journal started;
    };
    Channel* channel = nullptr;
    // Created on the background thread, where the scheduler hands it out, and deleted there at the
    // end of the test.
    RunOnBackground([&](TaskMgr*) { channel = new Channel; });
    scheduler->channel = channel;

    // The result decides what becomes of the task: 1 leaves it waiting for a later pass, 0 gives
    // it the channel, and 2 makes it fail because its server cannot be used.
    scheduler->assignResult = 1;
    QueueTask(new ServerTask("no server", SK_NONE));
    QueueTask(new ServerTask("waits", SK_NNTP));
    Sync();
    EXPECT_EQ(scheduler->assignCalls.load(), 1);  // the task without a server never asks

    scheduler->assignResult = 0;
    mgr->RequestSchedule(true);
    Sync();
    mgr->RequestSchedule(true);
    Sync();
    EXPECT_EQ(channel->started.Lines(), std::vector<std::string>{"waits"});
    // One call from the first round and one from the pass that gave out the channel. The second
    // forced pass adds none, since a task that has its channel does not ask again.
    EXPECT_EQ(scheduler->assignCalls.load(), 2);

    scheduler->assignResult = 2;
    auto* unusable = new ServerTask("unusable", SK_SMTP);
    uint32_t id = unusable->GetId();
    QueueTask(unusable);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("unusable") == 1; }));
    EXPECT_EQ(Lines("errorlog").back(), Format("errorlog %u unusable||The server cannot be used", id));
    RunOnBackground([&](TaskMgr*) { delete channel; });
}

TEST_F(TaskMgrTest, StatusLinesOfASecondReachTheUiAsOneEntryWithTheLatestLine)
{
    mgr->SetMonitorSink(&recorder);
    FakeTask* task = Task("s");
    uint32_t id = task->GetId();
    QueueTask(task);
    // Everything happens in one call on the background thread, so no other status update can come
    // between the two lines and send the first by itself.
    RunOnBackground([id](TaskMgr* m) {
        TaskBase* t = m->FindTask(id);
        t->Log(TLF_STATUS | TLF_MONITOR, "one");
        t->Log(TLF_STATUS | TLF_MONITOR, "two");
        t->SetProgress(40);
        m->UpdateStatus();
        m->UpdateStatus();  // nothing new
    });
    PumpFor(20);
    // The text and the progress are joined into one entry: "one" is replaced by "two", and 40
    // comes from the separate progress call.
    EXPECT_EQ(Lines("status " + std::to_string(id)), std::vector<std::string>{Format("status %u two 40", id)});
    EXPECT_EQ(Lines("monitor-status"), std::vector<std::string>{Format("monitor-status %u two 40", id)});
}

TEST_F(TaskMgrTest, AMessageForARetiredTaskDoesNothing)
{
    // Addressed by task id, not by pointer. The task is looked up when the message runs, so a
    // message that outlives its task has nothing to deliver to.
    struct Probe : TaskObjTaskMsg<TaskBase> {
        Probe(uint32_t id, Journal& j) : TaskObjTaskMsg(id), journal(j) {}
        void DeliverTo(TaskBase* task) override { journal.Add(task->GetName()); }
        Journal& journal;
    };
    Journal reached;
    std::atomic<bool> go{false};
    FakeTask* task = Task("r", &go);
    uint32_t id = task->GetId();
    QueueTask(task);
    PostBackground(new Probe(id, reached));
    go = true;
    mgr->RequestSchedule(true);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("r") == 1; }));
    PostBackground(new Probe(id, reached));
    Sync();
    // The probe posted after the deletion leaves no line, so the name appears once for two
    // messages.
    EXPECT_EQ(reached.Lines(), std::vector<std::string>{"r"});
}

TEST_F(TaskMgrTest, ATaskWhoseQueueingFailsIsFailedAndRetired)
{
    struct Broken : FakeTask {
        Broken() : FakeTask("broken") {}
        // The exception must not end the background thread. It becomes the task's failure, with
        // its text as the message and result 1 in the log.
        void OnQueued() override { throw std::runtime_error("no folder"); }
    };
    auto* task = new Broken;
    uint32_t id = task->GetId();
    QueueTask(task);
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("broken") == 1; }));
    EXPECT_EQ(Lines("tasklog"), std::vector<std::string>{Format("tasklog %u broken 1 no folder", id)});
}

TEST_F(TaskMgrTest, CancellingAllTasksAsksFirstWhenTheSettingSaysSo)
{
    int answer = ID_RESULT_NO;
    std::vector<uint32_t> asked;
    // Answers in place of the message box and notes which text was asked. The hook refers to local
    // variables, so the previous one has to be put back before the test returns.
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        asked.push_back(r.textId);
        return answer;
    });
    EXPECT_FALSE(CancelAllTasks(false));  // nothing pending: nothing asked
    std::atomic<bool> go{false};
    QueueTask(Task("x", &go));
    Sync();
    EXPECT_FALSE(CancelAllTasks(false));
    answer = ID_RESULT_YES;
    EXPECT_TRUE(CancelAllTasks(false));
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("x") == 1; }));
    // Two questions for three calls: the refused one and the accepted one. The call made with
    // nothing pending returned without asking.
    EXPECT_EQ(asked, (std::vector<uint32_t>{11106, 11106}));
    SetMessageBoxHook(previous);
}

// The commands of the status bar and the Online menu.
TEST_F(TaskMgrTest, GoingOfflineAndDialUpAskBeforeStoppingRunningTasks)
{
    // A dial-up service without a modem. Status 1 counts as not connected and 2 as connected; the
    // connect task carries the key by which IsQueued finds it and completes as soon as it is run.
    struct DialUp : DialUpService {
        int GetRasStatus() override { return status; }
        void PostRasClose() override { ++hangUps; }
        void CheckRasIdleClose() override {}
        TaskBase* NewConnectTask() override
        {
            return new FakeTask("dial", 0, [](FakeTask& t) { t.Complete(nullptr); }, TaskOrder{TK_RASCONNECT, 0, 0});
        }
        int status = 1;
        int hangUps = 0;
    } dialUp;
    mgr->SetDialUp(&dialUp);
    int answer = ID_RESULT_NO;
    std::vector<uint32_t> asked;
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        asked.push_back(r.textId);
        return answer;
    });
    // A cancelled task writes a status line, so a count of zero shows that the refusal left the
    // running task alone.
    auto cancels = [&] { return Lines("status-line").size(); };

    GoOffline();  // not connected: nothing
    std::atomic<bool> go{false};
    QueueTask(Task("busy", &go));
    Sync();
    mgr->SetConnected(true);
    GoOffline();  // refused
    Sync();
    PumpFor(10);
    EXPECT_EQ(cancels(), 0u);
    answer = ID_RESULT_YES;
    GoOffline();
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("busy") == 1; }));
    mgr->SetConnected(false);

    ToggleDialUp();  // not connected: dials
    EXPECT_TRUE(mgr->IsQueued(TaskOrder{TK_RASCONNECT, 0, 0}));
    EXPECT_FALSE(mgr->IsOnline());
    dialUp.status = 2;
    EXPECT_TRUE(mgr->IsOnline());
    ASSERT_TRUE(PumpUntil([&] { return FakeTask::Deleted().Count("dial") == 1; }));
    EXPECT_FALSE(mgr->HasPendingTasks());
    ToggleDialUp();  // connected, nothing pending: asks the hang-up question
    EXPECT_EQ(dialUp.hangUps, 1);
    // The offline question came twice, once refused and once accepted, and the hang-up question
    // once. Neither going offline while not connected nor dialling asked anything.
    EXPECT_EQ(asked, (std::vector<uint32_t>{11103, 11103, 11189}));

    EXPECT_FALSE(CheckSmtpServers());
    EXPECT_EQ(asked.back(), 11108u);
    SetMessageBoxHook(previous);
    // The service is a local object, so the manager has to let go of it before the test ends.
    mgr->SetDialUp(nullptr);
}

TEST_F(TaskMgrTest, ChannelsReportBusyTasksAndRetryingChannelsAndRetriesReachTheScheduler)
{
    mgr->SetMonitorSink(&recorder);
    FakeTask* task = Task("b");
    uint32_t id = task->GetId();
    QueueTask(task);
    RunOnBackground([id](TaskMgr* m) {
        TaskBase* t = m->FindTask(id);
        t->BeginBusy();
        t->BeginBusy();  // a second channel changes nothing visible
        t->EndBusy();
        t->EndBusy();
        t->EndBusy();  // one too many is ignored
    });
    PumpFor(20);
    std::string prefix = Format("monitor-state %u", id);
    // The second number is the busy state. It changes with the first BeginBusy and the last
    // matching EndBusy, so five calls give two notices.
    EXPECT_EQ(Lines(prefix), (std::vector<std::string>{prefix + " 0 1 0", prefix + " 0 0 0"}));

    mgr->AddRetryingChannels(1);
    EXPECT_TRUE(mgr->HasRetryingChannels());
    mgr->AddRetryingChannels(-2);
    EXPECT_FALSE(mgr->HasRetryingChannels());
    // Taking 2 from 1 stops at 0. Had the count gone to -1, this addition would only bring it back
    // to 0 and the next check would fail.
    mgr->AddRetryingChannels(1);
    EXPECT_TRUE(mgr->HasRetryingChannels());  // the count never went below zero
    mgr->AddRetryingChannels(-1);

    mgr->Retry(ChannelKey());
    mgr->Retry(ChannelKey(ServerKey(SK_POP, 3), 12));
    Sync();
    // An empty key is passed on like any other and arrives as "None 0 0".
    EXPECT_EQ(scheduler->events.Lines(), (std::vector<std::string>{"retry None 0 0", "retry POP 3 12"}));
}

TEST_F(TaskMgrTest, OnlyServerSettingsMakeServersReloadTheirOptions)
{
    // One setting that concerns servers is enough, and others changed along with it add no further
    // reload. Settings outside that group, or an empty set of changes, cause none.
    const std::pair<std::set<ParamId>, int> cases[] = {
        {{PRM_Notify_NewsServers}, 1},
        {{PRM_Notify_PopServers, PRM_View_ShowToolBar}, 1},
        {{PRM_Online_EnablePriorityTask}, 1},
        {{PRM_Online_HttpProxyPort}, 1},
        {{PRM_View_ShowToolBar, PRM_Online_ThrottleBodyTasks, PRM_Notify_MessageViews}, 0},
        {{}, 0},
    };
    for (const auto& [changed, reloads] : cases) {
        int before = scheduler->reloads;
        ParamsChangedEvent event;
        for (ParamId id : changed)
            event.SetChanged(id);
        BroadcastEvent(event);
        // The count is read only after the background thread has handled what the event posted.
        Sync();
        EXPECT_EQ(scheduler->reloads - before, reloads);
    }
}

TEST(TaskOrder, EqualKeysAreOneJobAndOrderIsSignedThenUnsigned)
{
    EXPECT_EQ((TaskOrder{20450, 0, 7}), (TaskOrder{20450, 0, 7}));
    EXPECT_FALSE((TaskOrder{20450, 0, 7}) == (TaskOrder{20450, 1, 7}));
    EXPECT_LT((TaskOrder{-1, 5, 5}), (TaskOrder{0, 0, 0}));
    // As a signed number 4294967295 would be -1 and come before 1; the order holds only when the
    // field is compared as unsigned.
    EXPECT_LT((TaskOrder{0, 1, 0}), (TaskOrder{0, 4294967295u, 0}));
    EXPECT_LT((TaskOrder{0, 1, 1}), (TaskOrder{0, 1, 2}));
    // The hash is the exclusive or of the three fields, here 20454. Different keys can share a
    // hash, so a lookup still depends on the comparison for equality.
    EXPECT_EQ(TaskOrderHash()(TaskOrder{20450, 3, 7}), size_t(20450 ^ 3 ^ 7));
}

TEST(TaskObj, IdsAreUniqueAndGrowOnEveryThread)
{
    TaskMgr::Get();  // created on the UI thread before other threads make task objects
    // Each thread fills its own list, so the lists need no lock and only the handing out of ids is
    // shared.
    std::vector<uint32_t> ids[2];
    auto make = [&](int t) {
        for (int i = 0; i < 2000; ++i) {
            FakeTask task("id");
            ids[t].push_back(task.GetId());
        }
    };
    std::thread a(make, 0), b(make, 1);
    a.join();
    b.join();
    std::set<uint32_t> all;
    for (auto& list : ids) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    // Sorted lists show that ids grow within a thread; 4000 different values from two lists of
    // 2000 show that the threads never received the same one.
    EXPECT_EQ(all.size(), 4000u);
    // Zero must stay free, because it stands for all tasks when pausing and resuming.
    EXPECT_GT(*all.begin(), 0u);
}

} // namespace
