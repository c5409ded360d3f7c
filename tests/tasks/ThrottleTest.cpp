// The start throttle of body tasks: grants spaced by the period, the wake-up when a
// refused start may go, the once-a-second wake-up, the period's bounds, and a stop
// that does not hang on a thread that does not end.
#include "tasks/TaskThrottle.h"

#include "tasks/TaskMgr.h"
#include "tests/tasks/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace channeltest;
using Clock = std::chrono::steady_clock;

namespace {

// Records the throttle's wake-ups: when, and whether for a full pass.
class WakeLog {
public:
    TaskThrottle::WakeFunction Function()
    {
        return [this](bool full) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_wakes.push_back({Clock::now(), full});
        };
    }
    struct Wake {
        Clock::time_point at;
        bool full;
    };
    std::vector<Wake> Wakes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_wakes;
    }
    bool WaitFor(bool full, size_t count, int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            size_t n = 0;
            for (const Wake& wake : Wakes())
                n += wake.full == full;
            if (n >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<Wake> m_wakes;
};

long MsBetween(Clock::time_point a, Clock::time_point b)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
}

TEST(Throttle, ARefusedStartIsWokenForAFullPassWhenThePeriodRunsOut)
{
    ManualClock clock;
    WakeLog log;
    TaskThrottle throttle(TaskMgr::Get(), log.Function());
    throttle.Start();
    EXPECT_FALSE(throttle.Request());  // no start for a period after the throttle's own
    clock.Advance(250);
    EXPECT_TRUE(throttle.Request());
    clock.Advance(100);
    EXPECT_FALSE(throttle.Request());
    clock.Advance(149);
    EXPECT_FALSE(log.WaitFor(true, 1, 300));
    clock.Advance(1);
    ASSERT_TRUE(log.WaitFor(true, 1, 3000));
    EXPECT_EQ(log.Wakes().size(), 1u);  // the once-a-second wake-up is not due yet
    EXPECT_TRUE(throttle.Request());
    EXPECT_FALSE(throttle.Request());
    throttle.Stop();
}

TEST(Throttle, ThePeriodStaysWithinItsBoundsAndFollowsTheSettingWithinASecond)
{
    ParamGuard params;
    const struct {
        int setting;
        uint32_t period;
    } cases[] = {{0, 10}, {60000, 10000}, {250, 250}, {9, 10}, {10001, 10000}};
    TaskThrottle throttle(TaskMgr::Get(), [](bool) {});
    for (const auto& c : cases) {
        params.Set(PRM_Online_MinBodyTaskPeriod, c.setting);
        throttle.LoadPeriod();
        EXPECT_EQ(throttle.GetPeriod(), c.period) << c.setting;
    }

    // Without any request the thread wakes the scheduler once a second, not for a
    // full pass, and reads the setting again.
    ManualClock clock;
    WakeLog log;
    TaskThrottle running(TaskMgr::Get(), log.Function());
    params.Set(PRM_Online_MinBodyTaskPeriod, 250);
    running.Start();
    params.Set(PRM_Online_MinBodyTaskPeriod, 40);
    clock.Advance(999);
    EXPECT_FALSE(log.WaitFor(false, 1, 200));
    clock.Advance(1);
    ASSERT_TRUE(log.WaitFor(false, 1, 3000));
    EXPECT_EQ(running.GetPeriod(), 40u);
    EXPECT_FALSE(log.WaitFor(true, 1, 0));
    running.Stop();
}

TEST(Throttle, StopReturnsWhenTheThreadDoesNotEnd)
{
    // Shared with the thread, which outlives the test's stop.
    struct Gate {
        std::promise<void> entered, release;
        std::atomic<bool> once{false};
    };
    ManualClock clock;  // before the throttle: its intervals start on this clock
    auto gate = std::make_shared<Gate>();
    std::future<void> entered = gate->entered.get_future();
    std::shared_future<void> released = gate->release.get_future().share();
    TaskThrottle throttle(TaskMgr::Get(), [gate, released](bool) {
        if (!gate->once.exchange(true)) {
            gate->entered.set_value();
            released.wait();
        }
    });
    throttle.SetJoinTimeout(200);
    throttle.Start();
    clock.Advance(1000);
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    Clock::time_point start = Clock::now();
    throttle.Stop();
    EXPECT_LT(MsBetween(start, Clock::now()), 1000);
    gate->release.set_value();
    // The thread ends on its own and touches only what it shares.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace
