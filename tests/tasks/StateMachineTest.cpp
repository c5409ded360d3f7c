// The protocol machine base: reply classification, expected replies, kicks that
// arrive late, and commands that would carry a second command. The task manager is
// not running: posted kicks never arrive, and the test delivers them itself.
#include "tests/tasks/ChannelTestSupport.h"

#include "base/XError.h"
#include "tasks/TaskMgr.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace channeltest;

namespace {

// Counts the rows it runs; row Two expects a 2xx reply.
class CountingMachine : public StateMachine {
public:
    enum { One, Two, Three, End };
    const StateTableRow* GetStateTable() const override
    {
        static const StateTableRow table[] = {StateRow(&CountingMachine::OnOne, "One"),
                                              StateRow(&CountingMachine::OnTwo, "Two"),
                                              StateRow(&CountingMachine::OnThree, "Three"), StateEndRow()};
        return table;
    }
    void OnOne(StateMachineInput*) { ran.push_back(One); }
    void OnTwo(StateMachineInput* input)
    {
        ran.push_back(Two);
        accepted = ExpectResponseClass(input, 200);
    }
    void OnThree(StateMachineInput*) { ran.push_back(Three); }

    std::vector<int> ran;
    bool accepted = false;
};

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        news.Set(1, LoopbackSettings(119));
        server = std::make_unique<ActiveServer>(TaskMgr::Get(), news.Key(1));
        server->BeginSchedule();
        task = std::make_unique<ScriptTask>("group", news.Key(1), [] { return std::make_shared<CountingMachine>(); });
        task->EnterTaskMgr(TaskMgr::Get());
        channel = server->CreateChannel();
        channel->StartTask(IdPair(), task.get());
        // Held here too: a failure empties the channel's stack.
        machine = std::static_pointer_cast<CountingMachine>(channel->GetMachine()->shared_from_this());
    }
    void TearDown() override
    {
        machine.reset();
        server.reset();
        task.reset();
    }

    testsupport::ArchiveStrings strings;
    TestServerKind news{SK_NNTP};
    std::unique_ptr<ActiveServer> server;
    std::unique_ptr<ScriptTask> task;
    TaskChannel* channel = nullptr;
    std::shared_ptr<CountingMachine> machine;
};

TEST(StateMachineReplies, ReplyLinesAreClassifiedByTheirStatusCode)
{
    testsupport::ArchiveStrings strings;
    const struct {
        const char* line;
        int kind;
        unsigned code;
    } cases[] = {
        {"200 news.example ready", RESPONSE, 200}, {"111 20261213104800", RESPONSE, 111},
        {"399", RESPONSE, 399},                    {"480 authentication required", OPERROR, 480},
        {"599 gone", OPERROR, 599},                {"600 odd", RESPONSE, 600},
        {"hello", OPERROR, 0},                     {"", OPERROR, 0},
        {"99999999999 long", OPERROR, 0},
    };
    for (const auto& c : cases) {
        StateMachineInput input;
        EXPECT_EQ(ParseResponseLine(c.line, &input), c.kind) << c.line;
        EXPECT_EQ(input.code, c.code) << c.line;
        if (c.kind == OPERROR) {
            EXPECT_EQ(input.errorKind, ERRKIND_REPLY);
            EXPECT_EQ(input.errorText, std::string("The server reported an error: ") + c.line);
        }
    }
}

TEST_F(StateMachineTest, AnExpectedReplyClassTakesTenCodesAndAnyOtherReplyFailsFinally)
{
    for (unsigned code : {200u, 209u}) {
        StateMachineInput input;
        input.kind = RESPONSE;
        input.code = code;
        machine->SetState(CountingMachine::Two);
        machine->Dispatch(&input);
        EXPECT_TRUE(machine->accepted) << code;
    }
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_BUSY);
    StateMachineInput input;
    input.kind = RESPONSE;
    input.code = 210;
    channel->GetInput() = input;
    machine->SetState(CountingMachine::Two);
    channel->Cycle(RESPONSE);
    EXPECT_FALSE(machine->accepted);
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED);  // not retried
    EXPECT_EQ(task->GetResult(), TaskBase::TR_FAILED);
}

TEST_F(StateMachineTest, AKickForAStateOrMachineThatIsNoLongerCurrentIsDropped)
{
    const StateTableRow* table = machine->GetTable();
    machine->SetState(CountingMachine::Two);
    channel->DeliverCycle(table, CountingMachine::One, KICK);  // posted before the machine moved on
    EXPECT_TRUE(machine->ran.empty());
    machine->SetState(CountingMachine::Three);
    channel->DeliverCycle(table, CountingMachine::Three, KICK);
    EXPECT_EQ(machine->ran, std::vector<int>{CountingMachine::Three});

    // Another machine has become current: the kick for the one below is stale too.
    auto sub = std::make_shared<ParkedMachine>();
    machine->RunSubMachine(sub, true);
    EXPECT_EQ(channel->GetMachine(), sub.get());
    channel->DeliverCycle(table, CountingMachine::Three, KICK);
    EXPECT_EQ(machine->ran.size(), 1u);
    EXPECT_EQ(channel->GetMachineCount(), 2u);

    // A sub-machine that ends on a channel without a connection completes the task.
    sub->SetState(ParkedMachine::End);
    channel->DeliverCycle(sub->GetTable(), ParkedMachine::End, KICK);
    EXPECT_EQ(channel->GetChannelState(), TaskChannel::CS_FINISHED);
    EXPECT_EQ(task->GetState(), TaskBase::TS_DONE);
    EXPECT_EQ(task->GetResult(), TaskBase::TR_SUCCEEDED);
}

TEST_F(StateMachineTest, ACommandThatWouldCarryASecondOneIsNeverSent)
{
    for (const std::string& group : {std::string("alt.test\r\nQUIT"), std::string("alt.test\nQUIT"),
                                     std::string("alt.test\0QUIT", 13)}) {
        EXPECT_TRUE(HoldsLineBreak(group));
        try {
            machine->SendCommand("GROUP " + group, CountingMachine::Three);
            ADD_FAILURE() << "sent";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11859);
        }
        // Nothing changed: no socket was asked for, the state is the same.
        EXPECT_FALSE(channel->HasSocket());
        EXPECT_EQ(machine->GetState(), CountingMachine::One);
    }
    EXPECT_FALSE(HoldsLineBreak("GROUP alt.test"));
}

// A session machine that makes its channel let go of it from inside its own calls:
// a cancelled credentials prompt, a quit that fails, a restart with a task that
// fails. Whether it still existed when the call came back is what it records.
class LettingGoMachine : public ParkedMachine {
public:
    void Start(TaskChannel* channel, TaskBase* task) override
    {
        StateMachine::Start(channel, task);
        if (task) {
            Fail(false, false, "The connection was lost.");
            Record();
        }
    }
    void Quit() override
    {
        Fail(false, false, "The quit command could not be sent.");
        Record();
    }
    void OnCredentials(bool ok) override
    {
        if (!ok) {
            AbortTask();
            Record();
        }
    }

    // Reads only what the test owns: the machine may be gone.
    void Record() { aliveAfterCall = !watched.expired(); }
    static inline std::weak_ptr<StateMachine> watched;
    static inline bool aliveAfterCall = false;
};

TEST(StateMachineLifetime, AMachineOutlivesTheCallInWhichItsChannelLetsItGo)
{
    testsupport::ArchiveStrings strings;
    ManualClock clock;
    TestServerKind news{SK_NNTP, [] {
                            auto machine = std::make_shared<LettingGoMachine>();
                            LettingGoMachine::watched = machine;
                            return machine;
                        }};
    news.Set(1, LoopbackSettings(119, 4));
    const struct {
        const char* name;
        std::function<void(TaskChannel*, TaskBase*)> call;
    } cases[] = {
        {"credentials refused", [](TaskChannel* channel, TaskBase*) { channel->OnCredentials(false); }},
        {"quit", [](TaskChannel* channel, TaskBase*) { channel->QuitSession(); }},
        {"restart with a task", [](TaskChannel* channel, TaskBase* task) { channel->StartTask(IdPair(), task); }},
    };
    for (const auto& c : cases) {
        ActiveServer server(TaskMgr::Get(), news.Key(1));
        ScriptTask task("group", news.Key(1), [] { return std::make_shared<ParkedMachine>(); });
        task.EnterTaskMgr(TaskMgr::Get());
        TaskChannel* channel = server.CreateChannel();
        channel->StartSession();
        channel->SetAvailable();
        LettingGoMachine::aliveAfterCall = false;
        c.call(channel, &task);
        EXPECT_TRUE(LettingGoMachine::aliveAfterCall) << c.name;
        EXPECT_EQ(channel->GetMachineCount(), 0u) << c.name;
        // Let go once the call is over.
        EXPECT_TRUE(LettingGoMachine::watched.expired()) << c.name;
    }
}

TEST(StateMachineAccess, AMachineWithoutAChannelNamesItsServerUnknown)
{
    auto machine = std::make_shared<ParkedMachine>();
    EXPECT_EQ(machine->GetServerName(), "UNKNOWN");
    EXPECT_EQ(machine->GetHostName(), "UNKNOWN");
}

} // namespace
