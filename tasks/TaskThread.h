// Worker threads with a message queue of their own. Other threads post task messages
// and calls to them; the thread runs them one at a time, in posting order.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

class TaskMgr;
class TaskMsg;

// On the calling thread: a Windows-style priority below 0 lowers the thread's own nice
// value by that much (the program's threads all run at -1).
void LowerThreadPriority(int priority);

// Thread messages: always posted to a thread, never to a window.
enum TaskThreadMessage : uint32_t {
    TTM_EXECUTE = 1025,  // execute the TaskMsg
    TTM_WAKE = 1026,     // wake the loop after the stop flag was set
    TTM_CALL = 1027,     // TaskThread::OnCall with the two values
};

// A service that lives on a thread and must be served while the thread waits for its
// next message (the socket session's reactor on "taskbg").
class ThreadWaiter {
public:
    virtual ~ThreadWaiter() = default;
    // Blocks until queueFd is readable, serving the service's own events meanwhile;
    // may return earlier. queueFd becomes readable when a message is queued.
    virtual void Wait(int queueFd) = 0;
};

class TaskThread {
public:
    // Windows-style priority: below 0 runs below normal; every thread of the program
    // uses -1.
    TaskThread(const char* name, int priority);
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;
    // Stops and joins the thread. A class that overrides Init, Exit or OnCall calls
    // Stop in its own destructor, so that these never run on a half-destroyed object.
    virtual ~TaskThread();

    // Creates the thread and waits until it can take messages; raises XError 11815 when
    // it cannot be created or does not come up within 10.1 s. Returns at once when the
    // thread is running already, so a user may call it before every use.
    void Start();
    // Queues a message for the thread; the message belongs to the thread from here on.
    // False when the thread takes no messages (not started, ended, failed to come up);
    // the message is then deleted unexecuted.
    bool PostMsg(TaskMsg* msg);
    bool PostCall(uint32_t wParam, int32_t lParam);
    // Asks the loop to end after the message at hand; messages queued behind it are
    // never executed (they are deleted).
    void RequestStop();
    // Waits for the thread to end, at most the join time-out (10000 ms). A thread that
    // has not ended by then is left running, detached. True when the thread has ended
    // (or was never started).
    bool Join();
    void Stop();
    // True once RequestStop has asked the thread to end: long work running on the
    // thread looks at it to give up early.
    bool IsStopRequested() const;

    const char* GetName() const { return m_name; }
    bool IsStarted() const { return m_started; }
    // kNoJoinTimeout: Join waits for as long as the thread runs (an owner whose thread
    // uses objects that die with the owner).
    static constexpr unsigned kNoJoinTimeout = ~0u;
    void SetJoinTimeout(unsigned ms) { m_joinTimeoutMs = ms; }

protected:
    // The first and the last thing on the new thread. When Init throws, the thread
    // reports the failure to the UI thread and ends without running its loop or Exit.
    virtual void Init() {}
    virtual void Exit() {}
    virtual void OnCall(uint32_t wParam, int32_t lParam);

    TaskMgr* GetTaskMgr() const { return m_taskMgr; }
    // On the thread itself: hands the waiting for messages to a service of the thread
    // (null: plain waiting). The service must stay until it is replaced or Exit.
    void SetWaiter(ThreadWaiter* waiter) { m_waiter = waiter; }

private:
    struct Queue;

    void Run(std::shared_ptr<Queue> queue);
    void Dispatch(uint32_t number, uint32_t wParam, int32_t lParam, TaskMsg* msg);

    const char* m_name;
    int m_priority;
    TaskMgr* m_taskMgr = nullptr;
    std::thread m_thread;
    std::shared_ptr<Queue> m_queue;
    ThreadWaiter* m_waiter = nullptr;
    unsigned m_joinTimeoutMs = 10000;
    bool m_started = false;
};
