// The start throttle of body tasks: while [Online] ThrottleBodyTasks is on, a channel
// of a throttled server starts only when at least MinBodyTaskPeriod milliseconds have
// passed since the last such start. A thread of its own sleeps until a refused start
// may be granted and then wakes the scheduler for a full pass; it also wakes the
// scheduler once a second in any case.
#pragma once

#include "tasks/TaskServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class TaskMgr;

class TaskThrottle : public TaskThrottleService {
public:
    // Asks for a scheduling pass; true asks for a full pass at once.
    using WakeFunction = std::function<void(bool full)>;

    // Without a wake function the throttle wakes the task manager's scheduler.
    explicit TaskThrottle(TaskMgr* mgr, WakeFunction wake = {});
    ~TaskThrottle() override;

    // UI thread. A thread that cannot be created is reported (XError 11815) and the
    // throttle then only answers requests.
    void Start() override;
    // Waits for the thread at most the join time-out (10000 ms); a thread that has
    // not ended by then is left to end on its own.
    void Stop() override;
    // Background thread: true when a throttled task may start now.
    bool Request() override;

    // The period: MinBodyTaskPeriod clamped to [10, 10000] ms.
    void LoadPeriod();
    uint32_t GetPeriod() const;
    void SetJoinTimeout(unsigned ms) { m_joinTimeoutMs = ms; }

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    unsigned m_joinTimeoutMs = 10000;
};
