// The channel scheduler's decisions, pass by pass, on servers whose channels the test
// puts into each state. The task manager is not running: nothing happens between
// the calls the test makes.
#include "tests/tasks/ChannelTestSupport.h"

#include "tasks/TaskMgr.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

using namespace channeltest;

namespace {

class ChannelSchedulerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Channels go before the tasks they may still point at.
        server.reset();
        tasks.clear();
    }

    // A news server (a kind that keeps sessions open) or an image host (one that
    // does not) with the settings given.
    ActiveServer& Server(TestServerKind& kind, const ServerSettings& settings)
    {
        kind.Set(1, settings);
        server = std::make_unique<ActiveServer>(TaskMgr::Get(), kind.Key(1));
        server->BeginSchedule();
        return *server;
    }
    ServerSettings Settings(int max, int reserved = 0, bool adaptive = false)
    {
        ServerSettings settings = LoopbackSettings(119, max);
        settings.reservedChannels = reserved;
        settings.adaptiveLimit = adaptive;
        return settings;
    }

    ScriptTask* Task(int priority = 0)
    {
        tasks.push_back(std::make_unique<ScriptTask>("task", server->GetKey(),
                                                      [] { return std::make_shared<ParkedMachine>(); }, priority));
        tasks.back()->EnterTaskMgr(TaskMgr::Get());
        return tasks.back().get();
    }

    // A channel in the state, made the way the channel gets there.
    TaskChannel* Channel(int state, ScriptTask* task = nullptr)
    {
        TaskChannel* channel = server->CreateChannel();
        if (server->HasSessionMachine())
            channel->StartSession();
        switch (state) {
        case TaskChannel::CS_RECONNECT: channel->HandleError(false, false, "refused"); break;
        case TaskChannel::CS_BUSY:
        case TaskChannel::CS_RETRY_TASK:
            if (server->HasSessionMachine())
                channel->SetAvailable();
            channel->StartTask(IdPair(), task ? task : Task());
            if (state == TaskChannel::CS_RETRY_TASK)
                channel->HandleError(false, false, "lost");
            break;
        case TaskChannel::CS_AVAILABLE: channel->SetAvailable(); break;
        case TaskChannel::CS_QUITTING:
            channel->SetAvailable();
            channel->ReleaseForQuit();
            break;
        case TaskChannel::CS_FINISHED: channel->Reset(); break;
        default: break;
        }
        EXPECT_EQ(channel->GetChannelState(), state);
        return channel;
    }

    std::vector<int> States() const
    {
        std::vector<int> states;
        for (const auto& channel : server->GetChannels())
            states.push_back(channel->GetChannelState());
        return states;
    }
    TaskChannel* At(size_t i) const { return std::next(server->GetChannels().begin(), long(i))->get(); }

    // One pass in which the tasks ask in order; the results.
    std::vector<int> Pass(const std::vector<ScriptTask*>& asking)
    {
        std::vector<int> results;
        server->BeginSchedule();
        for (ScriptTask* task : asking) {
            TaskChannel* channel = nullptr;
            results.push_back(server->AssignChannel(task->GetId(), task->GetChannelPriority(), &channel));
            if (results.back() == 0)
                channel->StartTask(IdPair(), task);
        }
        server->EndSchedule();
        return results;
    }

    ManualClock clock;
    TestServerKind news{SK_NNTP, [] { return std::make_shared<ParkedMachine>(); }};
    TestServerKind images{SK_IMAGES};
    std::unique_ptr<ActiveServer> server;
    std::vector<std::unique_ptr<ScriptTask>> tasks;
};

using V = std::vector<int>;

TEST_F(ChannelSchedulerTest, OneSessionChannelOpensPerPassAndOnlyWhileNoneConnectsOrRetries)
{
    Server(news, Settings(2));
    ScriptTask* a = Task();
    ScriptTask* b = Task();
    ScriptTask* c = Task();
    EXPECT_EQ(Pass({a, b, c}), (V{1, 1, 1}));
    EXPECT_EQ(States(), V{0});  // exactly one session channel
    EXPECT_TRUE(server->IsWaiting(a->GetId()) && server->IsWaiting(c->GetId()));
    EXPECT_EQ(Pass({a, b, c}), (V{1, 1, 1}));
    EXPECT_EQ(States(), V{0});  // none more while it connects

    At(0)->SetAvailable();
    EXPECT_EQ(Pass({a, b, c}), (V{0, 1, 1}));
    EXPECT_EQ(At(0)->GetTask(), a);
    EXPECT_EQ(States(), (V{2, 0}));
    At(1)->SetAvailable();
    EXPECT_EQ(Pass({b, c}), (V{0, 1}));
    EXPECT_EQ(States(), (V{2, 2}));  // the maximum: c waits without a new session

    // A retrying channel makes the server answer 3, and opens nothing.
    At(0)->HandleError(false, false, "lost");
    EXPECT_EQ(States(), (V{3, 2}));
    EXPECT_EQ(Pass({c}), V{3});
    EXPECT_EQ(States(), (V{3, 2}));
}

TEST_F(ChannelSchedulerTest, AReservedChannelIsKeptForPriorityTasks)
{
    const struct {
        bool priorityEnabled;
        int taskPriority;
        int expected;
    } cases[] = {
        {true, 0, 1},   // a normal task never takes the channel the reserve needs
        {true, 1, 0},   // a priority task does
        {false, 0, 0},  // without priority tasks nothing is held back
    };
    for (const auto& c : cases) {
        ParamGuard params;
        params.Set(PRM_Online_EnablePriorityTask, c.priorityEnabled);
        params.Set(PRM_Online_PriorityAttachments, 0);
        Server(news, Settings(2, 1));
        Channel(TaskChannel::CS_BUSY);
        Channel(TaskChannel::CS_AVAILABLE);
        EXPECT_EQ(Pass({Task(c.taskPriority)}), V{c.expected}) << c.priorityEnabled << c.taskPriority;
        EXPECT_EQ(States().size(), 2u);
        TearDown();
    }
}

TEST_F(ChannelSchedulerTest, ExtraAvailableChannelsAreQuitOldestFirstUntilTheCountFits)
{
    ServerSettings settings = Settings(4);
    Server(news, settings);
    Channel(TaskChannel::CS_AVAILABLE);
    Channel(TaskChannel::CS_AVAILABLE);
    Channel(TaskChannel::CS_BUSY);
    Channel(TaskChannel::CS_AVAILABLE);
    EXPECT_EQ(Pass({}), (V{}));
    EXPECT_EQ(States(), (V{4, 4, 2, 4}));

    settings.maxChannels = 2;
    news.Set(1, settings);
    server->ReloadOptions();
    Pass({});
    EXPECT_EQ(States(), (V{5, 5, 2, 4}));
    // Channels on their way out count no more: nothing else is quit.
    Pass({});
    EXPECT_EQ(States(), (V{5, 5, 2, 4}));
}

TEST_F(ChannelSchedulerTest, ConnectionsNobodyAsksForAreAbandonedAtTheEndOfThePass)
{
    Server(news, Settings(3));
    Channel(TaskChannel::CS_CONNECTING);
    Channel(TaskChannel::CS_RECONNECT);
    ScriptTask* a = Task();
    EXPECT_EQ(Pass({a}), V{3});
    EXPECT_EQ(States(), (V{0, 1}));
    EXPECT_EQ(Pass({}), V{});
    EXPECT_EQ(States(), (V{6, 6}));
    EXPECT_FALSE(TaskMgr::Get()->HasRetryingChannels());
    server->BeginSchedule();
    EXPECT_EQ(server->GetChannelCount(), 0u);
}

TEST_F(ChannelSchedulerTest, ARefusedConnectionWithoutATaskTeachesTheServerALowerLimit)
{
    const struct {
        bool adaptive;
        bool refusedHasTask;
        bool countsAsFailure;
    } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        Server(news, Settings(4, 0, c.adaptive));
        Channel(TaskChannel::CS_BUSY);
        Channel(TaskChannel::CS_AVAILABLE);
        TaskChannel* refused = Channel(c.refusedHasTask ? TaskChannel::CS_BUSY : TaskChannel::CS_CONNECTING);
        EXPECT_EQ(refused->GetMachine()->CheckRefusal(), c.countsAsFailure);
        EXPECT_EQ(server->GetLearnedLimit(), c.countsAsFailure ? INT_MAX : 2);
        TearDown();
    }

    // Learned: the refused channel goes, and the server stays at two channels.
    Server(news, Settings(4, 0, true));
    Channel(TaskChannel::CS_BUSY);
    Channel(TaskChannel::CS_AVAILABLE);
    TaskChannel* refused = Channel(TaskChannel::CS_CONNECTING);
    ASSERT_FALSE(refused->GetMachine()->CheckRefusal());
    refused->Reset();
    ScriptTask* a = Task();
    ScriptTask* b = Task();
    EXPECT_EQ(Pass({a, b}), (V{0, 1}));
    EXPECT_EQ(server->GetEffectiveMax(), 2);
    EXPECT_EQ(States(), (V{2, 2}));
    EXPECT_FALSE(server->IsWaiting(b->GetId()));  // no session is started for it
}

TEST_F(ChannelSchedulerTest, TaskChannelsOfAThrottledServerStartNoCloserThanThePeriod)
{
    ServerSettings settings = Settings(10);
    settings.throttled = true;
    Server(images, settings);
    ScriptTask* a = Task();
    ScriptTask* b = Task();
    clock.Advance(250);  // whatever an earlier test started
    EXPECT_EQ(Pass({a}), V{0});
    clock.Advance(249);
    EXPECT_EQ(Pass({b}), V{1});
    EXPECT_EQ(States(), V{2});
    clock.Advance(1);
    EXPECT_EQ(Pass({b}), V{0});
    EXPECT_EQ(States(), (V{2, 2}));

    ParamGuard params;
    params.Set(PRM_Online_ThrottleBodyTasks, 0);
    EXPECT_EQ(Pass({Task(), Task()}), (V{0, 0}));
}

TEST_F(ChannelSchedulerTest, AThrottledServersChannelWhoseTaskEndedServesTheNextTaskWithoutWaiting)
{
    // The throttle spaces out the making of channels: one a period. A channel whose
    // task ended is used again at once, so a run of short steps (a body's filing
    // after another) is not spaced by the period.
    ServerSettings settings = Settings(1);
    settings.throttled = true;
    Server(images, settings);
    clock.Advance(250);
    auto finish = [this](TaskChannel* channel) {
        channel->GetMachine()->SetState(ParkedMachine::Finish);
        channel->Cycle(KICK);
    };
    ScriptTask* a = Task();
    EXPECT_EQ(Pass({a}), V{0});
    finish(At(0));
    EXPECT_EQ(States(), V{TaskChannel::CS_AVAILABLE});
    EXPECT_EQ(At(0)->GetTask(), nullptr);
    for (int i = 0; i < 3; ++i) {
        ScriptTask* next = Task();
        EXPECT_EQ(Pass({next}), V{0}) << i;  // no time has passed
        EXPECT_EQ(At(0)->GetTask(), next);
        EXPECT_EQ(States(), V{TaskChannel::CS_BUSY});
        finish(At(0));
    }
    // Nothing to end politely: a kept channel goes when available channels are quit.
    server->QuitAvailable();
    EXPECT_EQ(States(), V{TaskChannel::CS_FINISHED});

    // A server that is not throttled makes a channel for each task, as before.
    Server(images, Settings(1));
    ScriptTask* d = Task();
    EXPECT_EQ(Pass({d}), V{0});
    finish(At(0));
    EXPECT_EQ(States(), V{TaskChannel::CS_FINISHED});
}

TEST_F(ChannelSchedulerTest, AllChannelsAreBusyOnlyWhenEveryChannelTheServerMayHaveServesATask)
{
    // Whether a task may ask more of its busy channel (send a command ahead) or another
    // channel of the server should take the work.
    using S = std::vector<int>;
    const struct {
        int max;
        S states;
        bool busy;
    } cases[] = {
        {1, {TaskChannel::CS_BUSY}, true},
        {2, {TaskChannel::CS_BUSY}, false},  // a second one may be made
        {2, {TaskChannel::CS_BUSY, TaskChannel::CS_CONNECTING}, false},
        {2, {TaskChannel::CS_BUSY, TaskChannel::CS_AVAILABLE}, false},
        {2, {TaskChannel::CS_BUSY, TaskChannel::CS_RETRY_TASK}, true},
        {2, {TaskChannel::CS_BUSY, TaskChannel::CS_BUSY, TaskChannel::CS_FINISHED}, true},
    };
    for (const auto& c : cases) {
        server.reset();
        tasks.clear();
        Server(news, Settings(c.max));
        for (int state : c.states)
            Channel(state);
        EXPECT_EQ(server->AllChannelsBusy(), c.busy) << c.max << " " << ::testing::PrintToString(c.states);
    }
}

TEST_F(ChannelSchedulerTest, RetryAndReleaseReachOnlyTheNamedChannels)
{
    ChannelScheduler& scheduler = *TaskMgr::Get()->GetScheduler();
    news.Set(1, Settings(3));
    news.Set(2, Settings(3));
    server = nullptr;
    ActiveServer* one = scheduler.GetServer(news.Key(1));
    ActiveServer* two = scheduler.GetServer(news.Key(2));
    auto waiting = [](ActiveServer* s) {
        TaskChannel* channel = s->CreateChannel();
        channel->StartSession();
        channel->HandleError(false, false, "refused");
        return channel;
    };
    TaskChannel* a = waiting(one);
    TaskChannel* b = waiting(one);
    TaskChannel* c = waiting(two);
    for (TaskChannel* channel : {a, b, c})
        ASSERT_EQ(channel->GetRetryDelay(), 11u);

    scheduler.RetryNow(ChannelKey(news.Key(1), b->GetId()));
    EXPECT_EQ((V{int(a->GetRetryDelay()), int(b->GetRetryDelay()), int(c->GetRetryDelay())}), (V{11, 0, 11}));
    scheduler.RetryNow(ChannelKey());
    EXPECT_EQ((V{int(a->GetRetryDelay()), int(c->GetRetryDelay())}), (V{0, 0}));
    b->CheckIdle();  // restarts at once
    EXPECT_FALSE(b->IsRetryWaiting());
    EXPECT_EQ(b->GetChannelState(), TaskChannel::CS_RECONNECT);
    EXPECT_EQ(b->GetMachineCount(), 1u);

    // Release: only the channel that serves the task with a matching pair lets go.
    ScriptTask task("job", news.Key(1), [] { return std::make_shared<ParkedMachine>(); });
    task.EnterTaskMgr(TaskMgr::Get());
    TaskChannel* serving = one->CreateChannel();
    serving->StartSession();
    serving->StartTask(IdPair{3, -1}, &task);
    EXPECT_EQ(scheduler.ReleaseTask(task.GetId(), IdPair{4, -1}), 0);
    EXPECT_EQ(serving->GetChannelState(), TaskChannel::CS_BUSY);
    // A blocking call keeps the task until it ends; then the channel lets it go.
    serving->BeginExecWait();
    EXPECT_EQ(scheduler.ReleaseTask(task.GetId(), IdPair{-1, 7}), 1);
    EXPECT_EQ(serving->GetTask(), &task);
    task.RequestCancel();  // waits for the channel that still holds the task
    EXPECT_NE(task.GetState(), TaskBase::TS_DONE);
    serving->OnExecDone(false, std::string());
    EXPECT_EQ(task.GetState(), TaskBase::TS_DONE);
    EXPECT_EQ(scheduler.ReleaseTask(task.GetId(), IdPair()), 0);
    EXPECT_EQ(serving->GetChannelState(), TaskChannel::CS_FINISHED);
    scheduler.ClearServers();
}

} // namespace
