/*
 * Implements how a message runs on its receiving thread and how a thread waiting for it learns the
 * outcome. FGExecMsg catches what Run throws and posts the result to its channel; EventTaskMsg
 * sets an event instead, carrying no result. Messages to task objects look their target up by id
 * at delivery. The process-wide event is created and destroyed under its own lock, separate from
 * the lock inside each TaskEvent.
 */
#include "tasks/TaskMsg.h"

#include "base/Format.h"
#include "tasks/TaskMgr.h"

#include <cxxabi.h>
#include <typeinfo>

namespace {
std::string TypeName(const std::type_info& type)
{
    int status = 0;
    // The demangled name is a malloc buffer, so free must release it; if demangling fails, the
    // mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), free);
    return status == 0 && name ? name.get() : type.name();
}
} // namespace

std::string CurrentExceptionText()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return "Unknown exception";
    return Format("Unknown exception (%.100s)", TypeName(*type).c_str());
}

TaskMsg::~TaskMsg() = default;

std::string TaskMsg::Describe() const { return Format("task %.100s", TypeName(typeid(*this)).c_str()); }

void FGExecMsg::Execute(TaskMgr* mgr)
{
    std::string text;
    bool failed = RunCatching([this] { Run(); }, text);
    // The channel stays blocked until it hears the result.
    if (m_channelId != 0)
        mgr->PostThreadDone(m_channelId, failed, text);
}

void TaskObjBaseTaskMsg::Execute(TaskMgr* mgr)
{
    // Ids are never reused: an object found is the one that was addressed.
    if (TaskObj* target = mgr->FindObj(m_targetId))
        Deliver(target);
}

void TaskEvent::Set()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_set = true;
    }
    // Notifying after the lock is released lets the woken waiter take it at once. With nobody
    // waiting, m_set keeps the signal, and two Sets before a Wait count as one.
    m_cond.notify_one();
}

bool TaskEvent::Wait(unsigned ms)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_cond.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_set; }))
        return false;
    m_set = false;
    return true;
}

namespace {
std::mutex g_eventLock;
std::unique_ptr<TaskEvent> g_event;
} // namespace

TaskEvent* EventTaskMsg::Event::Get()
{
    std::lock_guard<std::mutex> guard(g_eventLock);
    if (!g_event)
        g_event = std::make_unique<TaskEvent>();
    return g_event.get();
}

bool EventTaskMsg::Event::Wait(unsigned ms)
{
    TaskEvent* event;
    {
        std::lock_guard<std::mutex> guard(g_eventLock);
        event = g_event.get();
    }
    // Waiting outside g_eventLock keeps Get from blocking for the whole timeout.
    return event && event->Wait(ms);
}

void EventTaskMsg::Event::Close()
{
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_event.reset();
}

void EventTaskMsg::Execute(TaskMgr*)
{
    // The waiter learns that the work has ended also when it failed.
    struct Setter {
        TaskEvent* event;
        ~Setter()
        {
            if (event)
                event->Set();
        }
    } setter{m_event};
    // An exception from Run still reaches the caller of Execute.
    Run();
}

void ThreadErrorTaskMsg::Execute(TaskMgr* mgr) { mgr->ShowErrorMessage(m_text); }
