// Messages between threads. A TaskMsg is a small heap object that carries copies of its
// data and knows what to do on the receiving side: the sender creates it with new,
// posts it and never touches it again; the receiving thread executes it once and
// deletes it. Messages posted by one thread to one receiver run in posting order.
#pragma once

#include "tasks/TaskObj.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TaskMgr;

// In a catch (...) block: a text naming the exception being handled when it is not a
// std::exception.
std::string CurrentExceptionText();

// Runs fn; when it throws, answers true with the exception's text.
template <class F>
bool RunCatching(F&& fn, std::string& text)
{
    try {
        fn();
        return false;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = CurrentExceptionText();
    }
    return true;
}

class TaskMsg {
public:
    TaskMsg() = default;
    TaskMsg(const TaskMsg&) = delete;
    TaskMsg& operator=(const TaskMsg&) = delete;
    virtual ~TaskMsg();

    // Runs on the receiving thread, given the one task manager.
    virtual void Execute(TaskMgr* mgr) = 0;
    // One line for message traces: "task <type name>" unless a message says otherwise;
    // an empty description suppresses the trace.
    virtual std::string Describe() const;

    // Hands the message to the UI thread or to the background thread "taskbg". The
    // message belongs to the receiver from here on, also when it cannot be delivered
    // (it is then deleted unexecuted).
    void PostForeground();
    void PostBackground();
};

void PostForeground(TaskMsg* msg);
void PostBackground(TaskMsg* msg);

// Work run on the UI thread for a channel of "taskbg" that waits for it: after Run the
// channel (when there is one) learns whether it failed.
class FGExecMsg : public TaskMsg {
public:
    explicit FGExecMsg(uint32_t channelId) : m_channelId(channelId) {}
    void Execute(TaskMgr* mgr) override;
    virtual void Run() = 0;

    uint32_t GetChannelId() const { return m_channelId; }

private:
    uint32_t m_channelId;  // 0: nobody waits
};

// A message for a task object, addressed by its id: looked up when it runs, and
// nothing happens when the object no longer exists.
class TaskObjBaseTaskMsg : public TaskMsg {
public:
    explicit TaskObjBaseTaskMsg(uint32_t targetId) : m_targetId(targetId) {}
    void Execute(TaskMgr* mgr) override;
    virtual void Deliver(TaskObj* target) = 0;

    uint32_t GetTargetId() const { return m_targetId; }

private:
    uint32_t m_targetId;
};

// The same for a target of one class; delivered only when the object is one.
template <class T>
class TaskObjTaskMsg : public TaskObjBaseTaskMsg {
public:
    using TaskObjBaseTaskMsg::TaskObjBaseTaskMsg;
    void Deliver(TaskObj* target) override
    {
        if (T* typed = dynamic_cast<T*>(target))
            DeliverTo(typed);
    }
    virtual void DeliverTo(T* target) = 0;
};

// An auto-reset event: Set wakes one waiter (or the next one to wait).
class TaskEvent {
public:
    void Set();
    // True when the event was set within the time; the wait resets it.
    bool Wait(unsigned ms);

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_set = false;
};

// Work after which an event is set, so that a sender waiting on the event learns that
// the work is done.
class EventTaskMsg : public TaskMsg {
public:
    // The event that such synchronous exchanges wait on: one process-wide event,
    // created on first use.
    class Event {
    public:
        static TaskEvent* Get();
        // True only when the event exists and was set within the time.
        static bool Wait(unsigned ms);
        static void Close();
    };

    explicit EventTaskMsg(TaskEvent* event) : m_event(event) {}
    void Execute(TaskMgr* mgr) override;
    virtual void Run() = 0;

private:
    TaskEvent* m_event;
};

// Shows a thread's start-up failure on the UI thread.
class ThreadErrorTaskMsg : public TaskMsg {
public:
    explicit ThreadErrorTaskMsg(std::string text) : m_text(std::move(text)) {}
    void Execute(TaskMgr* mgr) override;

private:
    std::string m_text;
};
