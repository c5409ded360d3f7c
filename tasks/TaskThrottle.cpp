#include "tasks/TaskThrottle.h"

#include "base/Format.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"
#include "tasks/TaskThread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace {
constexpr uint32_t kMsgThrottleThread = 11815;
constexpr uint32_t kTickMs = 1000;

// Milliseconds on the task clock, which tests move by hand. A clock that goes back
// (another clock put in its place) starts the interval again.
class ThrottleWatch {
public:
    ThrottleWatch() : m_start(taskclock::NowMs()) {}
    void Restart() { m_start = taskclock::NowMs(); }
    uint32_t Elapsed()
    {
        int64_t now = taskclock::NowMs();
        if (now < m_start)
            m_start = now;
        return uint32_t(std::min<int64_t>(now - m_start, UINT32_MAX));
    }

private:
    int64_t m_start;
};
} // namespace

// What the thread shares with its owner: the thread keeps its own reference, so a
// thread left running by Stop never touches a destroyed object.
struct TaskThrottle::Shared {
    TaskMgr* mgr;
    WakeFunction wake;
    TaskEvent event;
    std::atomic<bool> stop{false};

    std::mutex lock;            // the two stopwatches, the want flag and the period
    bool want = false;          // a refused request waits for the period to run out
    ThrottleWatch tick;         // restarted at least once a second
    ThrottleWatch throttle;     // since the last granted start
    uint32_t period = 250;

    std::mutex endLock;
    std::condition_variable ended;
    bool finished = false;

    bool Tracing() const { return mgr && mgr->IsTracingMessages(); }
    void Trace(const std::string& text) const { mgr->LogMessage(false, text); }
    void LoadPeriod()
    {
        uint32_t period = uint32_t(std::clamp<int32_t>(GetParamInt(PRM_Online_MinBodyTaskPeriod), 10, 10000));
        std::lock_guard<std::mutex> guard(lock);
        this->period = period;
    }
};

TaskThrottle::TaskThrottle(TaskMgr* mgr, WakeFunction wake) : m_shared(std::make_shared<Shared>())
{
    m_shared->mgr = mgr;
    m_shared->wake = wake ? std::move(wake) : WakeFunction([mgr](bool full) { mgr->RequestSchedule(full); });
}

TaskThrottle::~TaskThrottle() { Stop(); }

void TaskThrottle::Start()
{
    if (m_thread.joinable())
        return;
    m_shared->stop = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->endLock);
        m_shared->finished = false;
    }
    try {
        std::shared_ptr<Shared> shared = m_shared;
        m_thread = std::thread([shared] { Run(shared); });
    } catch (const std::system_error& e) {
        XError error(MakeXErrorCode(2, 198, 2495), kMsgThrottleThread,
                     FormatMsg(kMsgThrottleThread, Format("errno=%d", e.code().value()).c_str()));
        if (m_shared->mgr)
            m_shared->mgr->LogException(error.GetText());
    }
}

void TaskThrottle::Stop()
{
    if (!m_thread.joinable())
        return;
    m_shared->stop = true;
    m_shared->event.Set();
    bool finished;
    {
        std::unique_lock<std::mutex> guard(m_shared->endLock);
        finished = m_shared->ended.wait_for(guard, std::chrono::milliseconds(m_joinTimeoutMs),
                                            [this] { return m_shared->finished; });
    }
    if (finished) {
        m_thread.join();
    } else {
        m_thread.detach();
        // A later Start gets state of its own; the stray thread keeps the old.
        auto fresh = std::make_shared<Shared>();
        fresh->mgr = m_shared->mgr;
        fresh->wake = m_shared->wake;
        m_shared = std::move(fresh);
    }
}

bool TaskThrottle::Request()
{
    Shared& s = *m_shared;
    bool wasWanting, result;
    uint32_t elapsed;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        elapsed = s.throttle.Elapsed();
        wasWanting = s.want;
        result = elapsed >= s.period;
        if (result) {
            s.want = false;
            s.throttle.Restart();
        } else if (!wasWanting) {
            s.want = true;
            // The thread shortens its sleep to what is left of the period.
            s.event.Set();
        }
    }
    if (s.Tracing())
        s.Trace(Format("throttle request bWant=%d ulElapsed=%lu bResult=%d", int(wasWanting), (unsigned long)elapsed,
                       int(result)));
    return result;
}

void TaskThrottle::LoadPeriod() { m_shared->LoadPeriod(); }

uint32_t TaskThrottle::GetPeriod() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->period;
}

void TaskThrottle::Run(std::shared_ptr<Shared> shared)
{
    Shared& s = *shared;
    LowerThreadPriority(-1);
    s.LoadPeriod();
    while (!s.stop) {
        uint32_t remaining;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            uint32_t limit = s.want ? s.period : kTickMs;
            uint32_t elapsed = s.want ? s.throttle.Elapsed() : s.tick.Elapsed();
            remaining = elapsed < limit ? limit - elapsed : 0;
        }
        if (remaining > 0) {
            if (s.Tracing())
                s.Trace(Format("throttle wait ulRemaining=%lu", (unsigned long)remaining));
            s.event.Wait(remaining);
        }
        if (s.stop)
            break;
        if (s.Tracing()) {
            uint32_t tick, throttle;
            bool want;
            {
                std::lock_guard<std::mutex> guard(s.lock);
                tick = s.tick.Elapsed();
                want = s.want;
                throttle = s.throttle.Elapsed();
            }
            s.Trace(Format("throttle wake ulTic=%lu bWant=%d ulThrottle=%lu", (unsigned long)tick, int(want),
                           (unsigned long)throttle));
        }
        bool wake = false, release = false, reload = false;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.tick.Elapsed() >= kTickMs) {
                wake = true;
                reload = true;
            }
            if (s.want && s.throttle.Elapsed() >= s.period) {
                s.want = false;
                wake = true;
                release = true;
            }
            if (wake)
                s.tick.Restart();
        }
        // The parameter is read outside the lock: the parameters have a lock of their own.
        if (reload)
            s.LoadPeriod();
        if (wake)
            s.wake(release);
    }
    std::lock_guard<std::mutex> guard(s.endLock);
    s.finished = true;
    s.ended.notify_all();
}
