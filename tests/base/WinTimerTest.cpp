/*
 * Drives the shared timer by hand, with a fake tick source and a fake clock, so that due times can
 * be checked to the millisecond without waiting. The fixture installs both before each test; Tick
 * then moves the clock and runs one round, which calls Notify on the timers that are due. The
 * tests cover due times, starting and stopping the tick, and what happens when Notify re-enters,
 * throws, or creates and destroys timers.
 */
#include "base/WinTimer.h"
#include "base/XError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

class FakeTicks : public TimerTickSource {
public:
    bool Start(int period) override
    {
        // A refused start leaves running and starts as they were.
        if (refuse)
            return false;
        running = true;
        this->period = period;
        ++starts;
        return true;
    }
    void Stop() override { running = false; }
    bool IsRunning() const override { return running; }

    bool running = false, refuse = false;
    int period = 0, starts = 0;
};

class CountingTimer : public WinTimer {
public:
    explicit CountingTimer(int32_t interval) : WinTimer(interval) {}
    void Notify(uint32_t now) override
    {
        // Recorded before the action runs, so a call whose action throws still counts.
        fired.push_back(now);
        // A copy: the action may replace itself.
        if (auto run = action)
            run();
    }
    std::vector<uint32_t> fired;
    std::function<void()> action;
};

class WinTimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = SetTimerTickSource(&ticks);
        GetWinTimerStatics().SetClock([this] { return clock; });
    }
    void TearDown() override
    {
        // The clock lambda and the tick source both point into this fixture, so they must be taken
        // out before it is destroyed.
        GetWinTimerStatics().SetClock(nullptr);
        SetTimerTickSource(m_previous);
    }
    // One tick of the shared timer, `step` ms after the last.
    void Tick(uint32_t step = 250)
    {
        // The clock moves first, so the round sees the new time. The fake source never calls back;
        // rounds come only from here.
        clock += step;
        GetWinTimerStatics().RunRound();
    }

    FakeTicks ticks;
    uint32_t clock = 1000;

private:
    TimerTickSource* m_previous = nullptr;
};

TEST_F(WinTimerTest, FiresAtTheFirstTickAtOrAfterItsIntervalThenCountsFromThere)
{
    // Built at clock 1000, so due at 2000: the ticks at 1250, 1500 and 1750 pass without a call.
    CountingTimer timer(1000);
    EXPECT_TRUE(ticks.running);
    EXPECT_EQ(ticks.period, 250);
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_TRUE(timer.fired.empty());
    Tick();  // 1000 ms after construction
    ASSERT_EQ(timer.fired.size(), 1u);
    EXPECT_EQ(timer.fired[0], 2000u);
    // A late tick is not made up: the next due time counts from the late service.
    Tick(1600);
    // The tick at 3600 served the timer due at 3000. Its next due time is 4600 rather than 4000,
    // so 3850 brings nothing.
    Tick(250);
    EXPECT_EQ(timer.fired.size(), 2u);
    EXPECT_EQ(timer.GetDue(), 3600u + 1000u);
}

TEST_F(WinTimerTest, IntervalZeroFiresOnEveryTick)
{
    CountingTimer timer(0);
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(timer.fired.size(), 3u);
}

TEST_F(WinTimerTest, LastTimerStopsTheTickAndTheNextStartsItAgain)
{
    auto first = std::make_unique<CountingTimer>(10);
    auto second = std::make_unique<CountingTimer>(10);
    // Both timers share one tick, so the second must not start it again.
    EXPECT_EQ(ticks.starts, 1);
    first.reset();
    EXPECT_TRUE(ticks.running);
    second.reset();
    EXPECT_FALSE(ticks.running);
    EXPECT_EQ(GetWinTimerStatics().TimerCount(), 0u);
    CountingTimer third(10);
    EXPECT_EQ(ticks.starts, 2);
}

TEST_F(WinTimerTest, TickThatCannotStartRaisesAndDoesNotRegister)
{
    ticks.refuse = true;
    try {
        // The constructor itself must throw, and no entry for the half-built timer may stay behind
        // in the shared list.
        CountingTimer timer(10);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 10072);
        EXPECT_EQ(FormatErrorCode(e.GetCode()), "[001.081.00182]");
    }
    EXPECT_EQ(GetWinTimerStatics().TimerCount(), 0u);
}

TEST_F(WinTimerTest, RoundDuringARoundIsSkipped)
{
    CountingTimer outer(0), inner(0);
    // A Notify that runs a modal loop: the ticks inside it are skipped.
    outer.action = [&] {
        // Clearing the member is possible while it runs because Notify calls a copy. It also keeps
        // the last Tick from nesting again.
        outer.action = nullptr;
        Tick();
        Tick();
    };
    Tick();
    EXPECT_EQ(outer.fired.size(), 1u);
    // The two nested ticks gave it nothing; its one call comes from the outer round, which goes on
    // after the action returns.
    EXPECT_EQ(inner.fired.size(), 1u);
    Tick();
    EXPECT_EQ(outer.fired.size(), 2u);
}

TEST_F(WinTimerTest, ExceptionEndsTheRoundAndKeepsTheDueTime)
{
    CountingTimer failing(1000), later(0);
    failing.action = [] { throw std::runtime_error("boom"); };
    // The exception must not leave RunRound, since nothing here catches it.
    Tick(1000);
    EXPECT_EQ(failing.fired.size(), 1u);
    EXPECT_TRUE(later.fired.empty());  // the round ended at the failing timer
    // The due time moves on only after Notify returns normally, so the failed call is tried again
    // in the next round.
    EXPECT_EQ(failing.GetDue(), 2000u);
    failing.action = nullptr;
    Tick();  // still due: fires again at once
    EXPECT_EQ(failing.fired.size(), 2u);
    EXPECT_EQ(later.fired.size(), 1u);
    EXPECT_EQ(failing.GetDue(), 2250u + 1000u);
}

TEST_F(WinTimerTest, TimersCreatedAndDestroyedInsideARound)
{
    int victimCalls = 0;
    CountingTimer killer(0);
    auto victim = std::make_unique<CountingTimer>(0);
    victim->action = [&] { ++victimCalls; };
    std::unique_ptr<CountingTimer> created;
    killer.action = [&] {
        // Without this the second round would replace created with a fresh timer, and its count
        // below would be 0 instead of 1.
        killer.action = nullptr;
        victim.reset();  // later in this round's list
        created = std::make_unique<CountingTimer>(0);
    };
    Tick();
    EXPECT_EQ(victimCalls, 0);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->fired.empty());  // not part of the round it was made in
    Tick();
    EXPECT_EQ(created->fired.size(), 1u);
    EXPECT_EQ(killer.fired.size(), 2u);
}

} // namespace
