// The channel's failure decision: retry delays, announcements, giving up, quiet
// failures, blocking calls that cannot start and cancels during one. The task
// manager is not running and the channels' clock is moved by hand, so retry waits of
// minutes pass at once.
#include "tests/tasks/ChannelTestSupport.h"

#include "base/Format.h"
#include "settings/ParamValues.h"
#include "tasks/TaskMgr.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <system_error>

using namespace channeltest;

namespace {

// Fails its channel from inside a blocking call that never gets a thread.
class ExecMachine : public ParkedMachine {
public:
    void Work() {}
};

class ChannelRetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        images.Set(1, LoopbackSettings(80, 4));
        server = std::make_unique<ActiveServer>(TaskMgr::Get(), images.Key(1));
        server->BeginSchedule();
        task = std::make_unique<ScriptTask>("fetch", images.Key(1), [] { return std::make_shared<ExecMachine>(); });
        task->EnterTaskMgr(TaskMgr::Get());
        channel = server->CreateChannel();
        channel->StartTask(IdPair(), task.get());
    }
    void TearDown() override
    {
        server.reset();
        task.reset();
    }

    // Waits out the channel's retry delay: not a millisecond early.
    void WaitOut(uint32_t seconds)
    {
        clock.Advance(int64_t(seconds) * 1000 - 1);
        channel->CheckIdle();
        EXPECT_TRUE(channel->IsRetryWaiting());
        clock.Advance(1);
        channel->CheckIdle();
        EXPECT_FALSE(channel->IsRetryWaiting());
    }

    testsupport::ArchiveStrings strings;
    ManualClock clock;
    ParamGuard params;
    TestServerKind images{SK_IMAGES};
    std::unique_ptr<ActiveServer> server;
    std::unique_ptr<ScriptTask> task;
    TaskChannel* channel = nullptr;
};

TEST_F(ChannelRetryTest, FailuresInARowWaitLongerEachTimeAndRestartWhenTheWaitRunsOut)
{
    const uint32_t delays[] = {11, 31, 58, 89, 125};
    for (int i = 0; i < 5; ++i) {
        channel->HandleError(false, false, "Connection lost.");
        EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_RETRY_TASK);
        EXPECT_EQ(channel->GetRetryDelay(), delays[i]);
        EXPECT_EQ(task->GetStatusText(),
                  Format("Connection lost. Trying again in %u seconds (attempt %d).", delays[i], i + 2));
        EXPECT_EQ(task->GetFinalMessage(), "Connection lost.");  // an error-log entry, marked not fatal
        EXPECT_TRUE(TaskMgr::Get()->HasRetryingChannels());
        EXPECT_EQ(channel->GetMachineCount(), 0u);
        WaitOut(delays[i]);
        // The task's own machine runs again, busy.
        EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_BUSY);
        EXPECT_EQ(channel->GetMachineCount(), 1u);
        EXPECT_FALSE(TaskMgr::Get()->HasRetryingChannels());
    }
    EXPECT_NE(task->GetState(), TaskBase::TS_DONE);
}

TEST_F(ChannelRetryTest, RetryDelaysFollowTheSettingsWithinTheirBounds)
{
    const struct {
        int method;
        int fixed;
        const char* factor;
        const char* exponent;
        uint32_t failures;
        uint32_t expected;
    } cases[] = {
        {1, 60, "5", "1.5", 1, 11},          {1, 60, "5", "1.5", 5, 125},
        {0, 100000, "5", "1.5", 3, 86400},   // a fixed wait is at most a day
        {0, -5, "5", "1.5", 1, 0},           {1, 60, "0.2", "1", 3, 3},  // factor at least 1
        {1, 60, "500", "1", 2, 200},         // factor at most 100
        {1, 60, "5", "9", 1, 3125},          // exponent at most 5
        {1, 60, "5", "0.1", 4, 20},          // exponent at least 1
        {1, 60, "100", "5", 10, 2147483},    // the longest wait
        // A setting that is not a number takes the lower bound instead of slipping
        // past both.
        {1, 60, "nan", "1.5", 4, 8},         {1, 60, "5", "nan", 3, 15},
        {1, 60, "inf", "-inf", 2, 200},
    };
    for (const auto& c : cases) {
        ParamGuard guard;
        guard.Set(PRM_Online_RetryMethod, c.method);
        guard.Set(PRM_Online_RetryFixedPeriod, c.fixed);
        guard.SetText(PRM_Online_RetryPeriodFactor, c.factor);
        guard.SetText(PRM_Online_RetryPeriodExponent, c.exponent);
        EXPECT_EQ(RetryDelaySeconds(c.failures), c.expected) << c.method << " " << c.factor << " " << c.exponent;
    }
    // A one-second wait has its own announcement.
    params.Set(PRM_Online_RetryMethod, 0);
    params.Set(PRM_Online_RetryFixedPeriod, 1);
    channel->HandleError(false, false, "Lost.");
    EXPECT_EQ(task->GetStatusText(), "Lost. Trying again in 1 second (attempt 2).");
}

TEST_F(ChannelRetryTest, AFailureWhoseRetryWouldEndPastTheLongestDurationGivesUp)
{
    params.Set(PRM_Online_RetryMaxDuration, 100);
    channel->HandleError(false, false, "Lost.");  // retry at 11 s
    WaitOut(11);
    clock.Advance(49 * 1000);
    channel->HandleError(false, false, "Lost.");  // at 60 s, retry at 91 s
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_RETRY_TASK);
    WaitOut(31);
    channel->HandleError(false, false, "Lost again.");  // at 91 s, a retry at 149 s is too late
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED);
    EXPECT_EQ(task->GetState(), TaskBase::TS_DONE);
    EXPECT_EQ(task->GetResult(), TaskBase::TR_FAILED);
    EXPECT_EQ(task->GetStatusText(), "Lost again.");
    EXPECT_EQ(channel->GetTask(), nullptr);
    EXPECT_FALSE(task->IsBusy());
}

TEST_F(ChannelRetryTest, OnlyADamagedEncryptedRecordIsRetriedOfTheExceptionsOfAConnection)
{
    const struct {
        int msgId;
        bool withTask;
        int state;
    } cases[] = {
        {12400, true, TaskChannel::CS_RETRY_TASK}, {-1, true, TaskChannel::CS_FINISHED},
        {12400, false, TaskChannel::CS_RECONNECT}, {11337, false, TaskChannel::CS_FINISHED},
    };
    for (const auto& c : cases) {
        TaskChannel* other = server->CreateChannel();
        ScriptTask job("job", images.Key(1), [] { return std::make_shared<ParkedMachine>(); });
        job.EnterTaskMgr(TaskMgr::Get());
        if (c.withTask)
            other->StartTask(IdPair(), &job);
        else
            other->PushMachine(std::make_shared<ParkedMachine>(), false);
        other->OnException(c.msgId, "Broken.");
        EXPECT_EQ(other->GetChannelState(), c.state) << c.msgId << " " << c.withTask;
        if (c.withTask) {
            EXPECT_EQ(job.GetState() == TaskBase::TS_DONE, c.state == TaskChannel::CS_FINISHED) << c.msgId;
        }
        other->Reset();
    }
}

TEST_F(ChannelRetryTest, WithoutRetriesAndOnTheUpdateServerTheFirstFailureIsFinal)
{
    params.Set(PRM_Online_Retry, 0);
    channel->HandleError(false, false, "Lost.");
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED);
    EXPECT_EQ(task->GetResult(), TaskBase::TR_FAILED);
    params.Set(PRM_Online_Retry, 1);

    ActiveServer update(TaskMgr::Get(), ServerKey(SK_UPDATE, 1));
    ScriptTask check("check", ServerKey(SK_UPDATE, 1), [] { return std::make_shared<ParkedMachine>(); });
    check.EnterTaskMgr(TaskMgr::Get());
    TaskChannel* updateChannel = update.CreateChannel();
    updateChannel->StartTask(IdPair(), &check);
    updateChannel->HandleError(false, false, "No answer.");
    EXPECT_EQ(updateChannel->GetChannelState(), TaskChannel::CS_FINISHED);
    EXPECT_EQ(check.GetResult(), TaskBase::TR_FAILED);
    // The update check reports its own outcome (no error-log entry, no notice); the
    // text stays the task's final message.
    EXPECT_EQ(check.GetStatusText(), "No answer.");
    EXPECT_EQ(check.GetFinalMessage(), "No answer.");
}

TEST_F(ChannelRetryTest, QuietFailuresRetryAtOnceOnlyAFewTimesInARow)
{
    for (int attempt = 2; attempt <= 4; ++attempt) {
        channel->HandleError(false, true, "Log-in rejected.");
        EXPECT_EQ(channel->GetRetryDelay(), 0u);
        EXPECT_EQ(task->GetStatusText(), Format("Log-in rejected. Trying again now (attempt %d).", attempt));
        EXPECT_EQ(task->GetFinalMessage(), "");  // no error-log entry
        channel->CheckIdle();                     // at once
        EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_BUSY);
    }
    // A server that keeps failing quietly is not hammered: the next one waits like
    // any failure, and counts towards the longest retry duration.
    channel->HandleError(false, true, "Log-in rejected.");
    EXPECT_EQ(channel->GetRetryDelay(), 89u);
    EXPECT_EQ(task->GetStatusText(), "Log-in rejected. Trying again in 89 seconds (attempt 5).");
    EXPECT_EQ(task->GetFinalMessage(), "Log-in rejected.");
    WaitOut(89);
    params.Set(PRM_Online_RetryMaxDuration, 60);
    channel->HandleError(false, true, "Log-in rejected.");
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED);
    EXPECT_EQ(task->GetResult(), TaskBase::TR_FAILED);
}

TEST_F(ChannelRetryTest, ABlockingCallThatGetsNoThreadFailsTheChannelInsteadOfWaiting)
{
    using Start = std::function<void(ExecMachine*)>;
    const auto work = static_cast<StateMachine::Function>(&ExecMachine::Work);
    const struct {
        const char* name;
        Start start;
        const char* message;
    } cases[] = {
        {"new thread",
         [work](ExecMachine* m) {
             TaskChannel::SetThreadStarter([](std::function<void()>) -> std::thread {
                 throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
             });
             m->ExecInNewThread(work, ExecMachine::Finish);
             TaskChannel::SetThreadStarter(nullptr);
         },
         "The connection could not start a thread of its own."},
        // The task manager is not running: its worker takes no messages, and no
        // window takes work for the UI thread.
        {"worker", [work](ExecMachine* m) { m->ExecInThread(nullptr, work, ExecMachine::Finish); },
         "A background thread could not be started: WorkerThread"},
        {"foreground", [work](ExecMachine* m) { m->ExecInForeground(work, ExecMachine::Finish); },
         "The work could not be handed to the program's window."},
    };
    TaskMgr::Get()->SetUiTarget(nullptr);
    for (const auto& c : cases) {
        SetUp();
        c.start(static_cast<ExecMachine*>(channel->GetMachine()));
        EXPECT_FALSE(channel->IsWaitingForExec()) << c.name;
        EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED) << c.name;
        EXPECT_EQ(task->GetResult(), TaskBase::TR_FAILED) << c.name;
        EXPECT_EQ(task->GetFinalMessage(), c.message) << c.name;
        TearDown();
    }
}

TEST_F(ChannelRetryTest, TheChannelLetsGoOfACancelledTaskWhenItsBlockingCallEnds)
{
    const struct {
        IdPair held, asked;
        bool matches;
    } pairs[] = {
        {{3, 4}, {-1, -1}, true},
        {{3, -1}, {3, 9}, true},
        {{3, 4}, {5, 4}, false},
    };
    for (const auto& p : pairs) {
        TaskChannel* other = server->CreateChannel();
        ScriptTask job("job", images.Key(1), [] { return std::make_shared<ParkedMachine>(); });
        job.EnterTaskMgr(TaskMgr::Get());
        other->StartTask(p.held, &job);
        EXPECT_EQ(other->CancelTask(job.GetId(), p.asked), 0);
        EXPECT_EQ(other->GetChannelState(), p.matches ? TaskChannel::CS_FINISHED : TaskChannel::CS_BUSY);
        other->Reset();
    }

    channel->BeginExecWait();
    EXPECT_EQ(channel->CancelTask(task->GetId(), IdPair()), 1);
    EXPECT_EQ(channel->GetTask(), task.get());
    channel->OnExecDone(false, std::string());
    // The task is told; the task manager resets the channel as it retires the task.
    EXPECT_EQ(task->GetState(), TaskBase::TS_DONE);
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_BUSY);
    EXPECT_EQ(channel->CancelTask(task->GetId(), IdPair()), 0);
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED);
}

} // namespace

namespace {

TEST_F(ChannelRetryTest, ATaskRetiredDuringABlockingCallIsLetGoAtOnce)
{
    channel->BeginExecWait();
    task->SetDone();
    // The task manager retires a finished task whatever its channels answer.
    EXPECT_EQ(channel->CancelTask(task->GetId(), IdPair()), 0);
    EXPECT_EQ(channel->GetTask(), nullptr);
    task.reset();
    channel->OnExecDone(false, std::string());
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED);
    EXPECT_FALSE(channel->IsWaitingForExec());
}

TEST_F(ChannelRetryTest, ARetryAfterAFailureDuringABlockingCallWaitsForTheCallAndDropsItsAnswer)
{
    channel->BeginExecWait();
    channel->HandleError(false, false, "The connection was reset.");
    ASSERT_TRUE(channel->IsRetryWaiting());
    EXPECT_EQ(channel->GetMachineCount(), 0u);
    // The delay has passed, the call has not returned: the channel keeps waiting.
    clock.Advance(int64_t(channel->GetRetryDelay()) * 1000);
    channel->CheckIdle();
    EXPECT_TRUE(channel->IsRetryWaiting());
    // Its answer reaches no machine and leaves the channel waiting no more.
    channel->OnExecDone(false, std::string());
    EXPECT_FALSE(channel->IsWaitingForExec());
    EXPECT_EQ(channel->GetMachineCount(), 0u);
    channel->CheckIdle();
    EXPECT_FALSE(channel->IsRetryWaiting());
    EXPECT_EQ(channel->GetMachineCount(), 1u);
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_BUSY);
}

// A task that spreads its work over several channels lets a failed one go and asks
// again; the channel waits to retry on its own. Its error still belongs to the task:
// the task's status, its error-log entry and the retry count show it.
class LettingGoTask : public ScriptTask {
public:
    using ScriptTask::ScriptTask;
    int OnMachineDone(TaskChannel*, int) override { return 3; }
};

TEST_F(ChannelRetryTest, AFailedChannelItsTaskLetsGoLogsTheErrorAsTheTasksAndRetriesAlone)
{
    LettingGoTask spread("spread", images.Key(1), [] { return std::make_shared<ParkedMachine>(); });
    spread.EnterTaskMgr(TaskMgr::Get());
    TaskChannel* other = server->CreateChannel();
    other->StartTask(IdPair{4, 0}, &spread);
    ASSERT_TRUE(spread.IsBusy());
    other->HandleError(false, false, "The server closed the connection unexpectedly.");
    EXPECT_EQ(other->GetTask(), nullptr);
    EXPECT_FALSE(spread.IsBusy());
    EXPECT_EQ(other->GetChannelState(), TaskChannel::CS_RECONNECT);
    EXPECT_TRUE(other->IsRetryWaiting());
    EXPECT_TRUE(TaskMgr::Get()->HasRetryingChannels());
    EXPECT_EQ(spread.GetStatusText(),
              "The server closed the connection unexpectedly. Trying again in 11 seconds (attempt 2).");
    EXPECT_EQ(spread.GetFinalMessage(), "The server closed the connection unexpectedly.");
}

TEST_F(ChannelRetryTest, TrimmingCountsNoFinishedChannel)
{
    images.Set(1, LoopbackSettings(80, 2));
    ActiveServer two(TaskMgr::Get(), images.Key(1));
    TaskChannel* gone = two.CreateChannel();
    std::vector<TaskChannel*> idle{two.CreateChannel(), two.CreateChannel()};
    gone->Reset();
    for (TaskChannel* c : idle) {
        c->PushMachine(std::make_shared<ParkedMachine>(), false);
        c->SetAvailable();
    }
    two.TrimChannels();
    for (TaskChannel* c : idle)
        EXPECT_EQ(c->GetChannelState(), TaskChannel::CS_AVAILABLE);
    // One over the maximum: one quits.
    TaskChannel* third = two.CreateChannel();
    third->PushMachine(std::make_shared<ParkedMachine>(), false);
    third->SetAvailable();
    two.TrimChannels();
    int quitting = 0;
    for (TaskChannel* c : {idle[0], idle[1], third})
        quitting += c->GetChannelState() != TaskChannel::CS_AVAILABLE;
    EXPECT_EQ(quitting, 1);
}

} // namespace
