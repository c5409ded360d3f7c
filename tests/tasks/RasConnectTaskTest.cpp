// The connect command's task in the running task manager with its real scheduler: it
// runs on its background pseudo-server, asks the dial-up manager with the dialog's
// "Don't Connect" disabled, and ends by the manager's event: done when connected
// (at once when a connection stands), cancelled when the dialog is declined or
// closed, retried by the channel after a failed dial (which redials without the
// dialog), failed for good when the entry cannot be read.
#include "tasks/dialup/RasConnectTask.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "settings/ParamValues.h"
#include "tasks/TaskMgr.h"
#include "tasks/dialup/RasMgrX.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/ChannelTestSupport.h"
#include "tests/tasks/FakeDialUpBackend.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace channeltest;
using namespace tasktest;
using dialuptest::FakeDialUpBackend;

namespace {

class RasConnectTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend.entries = {"Work"};
        backend.errorTexts = {{651, "The modem reported an error."}};
        params.Set(PRM_Online_RasOpen, 0);  // the command dials all the same
        params.Set(PRM_Online_RasOpenPrompt, 0);
        params.Set(PRM_Online_RasUseAny, 0);
        params.Set(PRM_Online_RasRunMonitor, 0);
        params.Set(PRM_Online_RetryMethod, 0);
        params.Set(PRM_Online_RetryFixedPeriod, 30);
        params.SetText(PRM_Online_RasConnection, "Work");
        params.SetText(PRM_Online_RasUserName, "ann");
        params.SetText(PRM_Online_RasPassword, "");
        SetParamScrambled(PRM_Online_RasPassword, "secret");
        m_previousRunner = SetRasConnectDlgRunner([this](RasMgrX&, bool interactive, platform::DialUpParams& p,
                                                         bool&) {
            std::lock_guard<std::mutex> hold(m_dialogLock);
            dialogs.push_back(interactive);
            p.entry = "Work";
            return dialogButton.load();
        });
        Remake();
        StartTaskMgrWithRecorder(recorder);
    }
    void TearDown() override
    {
        StopTaskMgrWithDoubles();
        SetRasConnectDlgRunner(m_previousRunner);
    }
    void Remake()
    {
        ras = std::make_unique<RasMgrX>(backend);
        RasMgrX::Timings timings;
        timings.connectedPause = 0;
        timings.minimiseLimit = 0;
        ras->SetTimings(timings);
    }
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : recorder.log.Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
    // Queues the connect command's task; with a result, waits for its task-log record
    // and answers "<result> <message>".
    std::string Queue(bool wait = true)
    {
        TaskBase* task = ras->NewConnectTask();
        EXPECT_EQ(task->GetKey(), (TaskOrder{TK_RASCONNECT, 0, 0}));
        EXPECT_EQ(task->GetName(), Resources::GetString(12329));
        m_prefix = Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
        QueueTask(task);
        return wait ? Result() : std::string();
    }
    std::string Result()
    {
        EXPECT_TRUE(PumpUntil([&] { return !Lines(m_prefix).empty(); })) << "the task did not end";
        std::vector<std::string> lines = Lines(m_prefix);
        return lines.empty() ? std::string() : lines[0].substr(m_prefix.size());
    }
    size_t Dials()
    {
        size_t n = 0;
        RunOnBackground([&](TaskMgr*) { n = backend.dials.size(); });
        return n;
    }
    std::vector<bool> Dialogs()
    {
        std::lock_guard<std::mutex> hold(m_dialogLock);
        return dialogs;
    }

    testsupport::ArchiveStrings strings;
    ManualClock clock;
    ParamGuard params;
    FakeDialUpBackend backend;
    std::unique_ptr<RasMgrX> ras;
    Recorder recorder;
    std::atomic<int> dialogButton{5103};
    std::vector<bool> dialogs;

private:
    std::mutex m_dialogLock;
    std::string m_prefix;
    RasConnectDlgRunner m_previousRunner;
};

TEST_F(RasConnectTaskTest, AStandingConnectionEndsTheTaskAtOnceWithoutADialog)
{
    backend.connections = {{7, "Work"}};
    EXPECT_EQ(Queue(), "0 ");
    EXPECT_EQ(Dials(), 0u);
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(RasConnectTaskTest, TheTaskShowsTheDialAndEndsWhenTheLineStands)
{
    Queue(false);
    ASSERT_TRUE(PumpUntil([&] { return Dials() == 1; }));
    backend.Fire(platform::kDialUpConnected);
    EXPECT_EQ(Result(), "0 ");
    EXPECT_TRUE(Dialogs().empty());
    bool statusShown = false;
    for (const std::string& line : Lines("status-line "))
        statusShown |= line.find(FormatMsg(10479, "Work")) != std::string::npos;
    EXPECT_TRUE(statusShown);
    EXPECT_EQ(ras->GetState(), RasMgrX::IDLE);
    EXPECT_EQ(ras->GetHandlerCount(), 0u);
}

// The dialog from the command has no "Don't Connect"; either way out of it cancels.
TEST_F(RasConnectTaskTest, DecliningOrClosingTheDialogCancelsTheTask)
{
    params.Set(PRM_Online_RasOpenPrompt, 1);
    for (int button : {5104, 5101}) {
        SCOPED_TRACE(button);
        dialogButton = button;
        EXPECT_EQ(Queue().substr(0, 2), "2 ");
    }
    EXPECT_EQ(Dialogs(), (std::vector<bool>{true, true}));
    EXPECT_EQ(Dials(), 0u);
}

TEST_F(RasConnectTaskTest, AnEntryThatCannotBeReadFailsForGood)
{
    backend.perEntry = true;
    backend.hasEntryParams = false;
    Remake();
    EXPECT_EQ(Queue(), "1 " + FormatMsg(10537, "Work", Resources::GetString(10471).c_str()));
}

// A failed dial is not final: the channel runs the task again after its delay. (The
// failed machine went, and with it the last handler, so the manager starts over.)
TEST_F(RasConnectTaskTest, AFailedDialIsRetriedByTheChannelAfterItsDelay)
{
    backend.dialError = 651;
    Queue(false);
    ASSERT_TRUE(PumpUntil([&] { return Dials() == 1; }));
    const std::string error = FormatMsg(10537, "Work", "The modem reported an error.");
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::string& line : Lines("status-line "))
            if (line.find(error) != std::string::npos)
                return true;
        return false;
    }));
    EXPECT_TRUE(Lines("tasklog ").empty());
    RunOnBackground([&](TaskMgr*) { backend.dialError = 0; });
    // The wait starts once the channel took the failure.
    ASSERT_TRUE(PumpUntil([&] {
        bool waiting = false;
        RunOnBackground([&](TaskMgr* m) { waiting = m->HasRetryingChannels(); });
        return waiting;
    }));
    clock.Advance(30000);
    RunOnBackground([](TaskMgr* m) { m->CheckIdleObjects(); });
    ASSERT_TRUE(PumpUntil([&] { return Dials() == 2; }));
    backend.Fire(platform::kDialUpConnected);
    EXPECT_EQ(Result(), "0 ");
    EXPECT_TRUE(Dialogs().empty());
}

// Events for a machine that is not waiting in GoingOnline change nothing.
TEST_F(RasConnectTaskTest, EventsOutsideGoingOnlineAreIgnored)
{
    RunOnBackground([&](TaskMgr*) {
        auto machine = std::make_shared<RasConnectStateMachine>(ras.get());
        EXPECT_EQ(ras->GetHandlerCount(), 1u);
        for (int state : {int(RasConnectStateMachine::Begin), int(RasConnectStateMachine::End)}) {
            machine->SetState(state);
            for (int code = 0; code <= 5; ++code)
                machine->OnRasEvent(code, "late");
            EXPECT_EQ(machine->GetState(), state);
        }
        machine.reset();
        EXPECT_EQ(ras->GetHandlerCount(), 0u);
    });
}

} // namespace
