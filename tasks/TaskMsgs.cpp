/*
 * Turns each message into a call on the task manager, its scheduler, a channel or a state machine,
 * so the work happens on the receiving thread. Most Execute methods only forward the stored data.
 * The queue and delete messages own a task, and their destructors also cover the case where
 * Execute never ran. The two machine-call messages differ in lifetime: one keeps its machine
 * alive, the other only tries to reach it.
 */
#include "tasks/TaskMsgs.h"

#include "base/Format.h"
#include "tasks/TaskMgr.h"

#include <wx/thread.h>

QueueTaskTaskMsg::QueueTaskTaskMsg(TaskBase* task) : m_task(task) { TaskMgr::Get()->CountQueueMsg(1); }

QueueTaskTaskMsg::~QueueTaskTaskMsg()
{
    TaskMgr::Get()->CountQueueMsg(-1);
    // Execute releases m_task, so a task still here was never handed over. The count drops on
    // either path, balancing the constructor.
    if (m_task && wxThread::IsMain())
        TaskMgr::Get()->ForgetQueuedKey(m_task->GetKey());
}

void QueueTaskTaskMsg::Execute(TaskMgr* mgr) { mgr->AddTask(m_task.release()); }

std::string QueueTaskTaskMsg::Describe() const
{
    return Format("Queue task: %.100s", m_task ? m_task->GetName().c_str() : "");
}

DeleteTaskTaskMsg::~DeleteTaskTaskMsg()
{
    // On another thread the task manager is not told, and the unique_ptr deletes the task.
    if (m_task && wxThread::IsMain())
        TaskMgr::Get()->OnTaskDeleted(std::move(m_task));
}

void DeleteTaskTaskMsg::Execute(TaskMgr* mgr) { mgr->OnTaskDeleted(std::move(m_task)); }

std::string DeleteTaskTaskMsg::Describe() const
{
    return Format("delete task: %.100s", m_task ? m_task->GetName().c_str() : "");
}

void CancelTaskMsg::Execute(TaskMgr* mgr) { mgr->DoCancel(m_taskId, m_disconnect); }

void PauseResumeTaskMsg::Execute(TaskMgr* mgr) { mgr->DoPauseResume(m_taskId, m_pause); }

void MoveTasksTaskMsg::Execute(TaskMgr* mgr) { mgr->DoMoveTasks(*this, m_position); }

void RetryTaskMsg::Execute(TaskMgr* mgr) { mgr->DoRetry(m_key); }

void UpdateServerPropsTaskMsg::Execute(TaskMgr* mgr) { mgr->GetScheduler()->ReloadOptions(); }

void InitDocTaskMsg::Execute(TaskMgr* mgr) { mgr->PublishTaskList(); }

void UpdateDocTaskMsg::Execute(TaskMgr* mgr) { mgr->UpdateMonitorRows(std::move(m_rows)); }

void UpdateFirstTaskMsg::Execute(TaskMgr* mgr) { mgr->SetFirstTask(m_taskId); }

void ArmSignalTasksDoneTaskMsg::Execute(TaskMgr* mgr) { mgr->ArmSignal(); }

void SignalTasksDoneTaskMsg::Execute(TaskMgr* mgr) { mgr->FireSignal(); }

void UpdateOnlineStatusTaskMsg::Execute(TaskMgr* mgr)
{
    mgr->ShowOnlineStatus(m_detailed, m_count, m_servers, m_channels);
}

void UpdateStatusTaskMsg::Add(uint32_t taskId, const std::string& text, int progress)
{
    // With capacity 2, a third Add leaves the first two entries unchanged and its own status is
    // lost.
    if (m_entries.size() < m_capacity)
        m_entries.push_back(Entry{taskId, text, progress});
}

void UpdateStatusTaskMsg::Execute(TaskMgr* mgr)
{
    for (const Entry& entry : m_entries)
        mgr->ShowStatus(entry.taskId, entry.text, entry.progress);
}

void LogStateTaskMsg::Execute(TaskMgr* mgr) { mgr->ShowState(m_taskId, m_state, m_busy, m_progress); }

void LogTaskMsg::Execute(TaskMgr* mgr) { mgr->RouteLogEntry(m_entry); }

void GetCredentialsTaskMsg::Execute(TaskMgr* mgr) { mgr->OnGetCredentials(m_record); }

void HaveCredentialsTaskMsg::Execute(TaskMgr* mgr) { mgr->GetScheduler()->UpdateCredentials(m_record, m_ok); }

void CycleChannelTaskMsg::DeliverTo(TaskChannel* channel)
{
    channel->DeliverCycle(m_stateTable, m_stateIndex, m_inputKind);
}

void ThreadDoneChannelTaskMsg::DeliverTo(TaskChannel* channel) { channel->OnExecDone(m_failed, m_text); }

void StateMachineThreadExecMsg::Execute(TaskMgr* mgr)
{
    std::string text;
    // A raw pointer suffices because m_machine holds the machine until this message is deleted,
    // after the call.
    StateMachine* machine = m_machine.get();
    StateMachine::Function function = m_function;
    bool failed = RunCatching([machine, function] { (machine->*function)(); }, text);
    // Posted on success and failure alike, without FGExecMsg's test for channel 0.
    mgr->PostThreadDone(m_channelId, failed, text);
}

void StateMachineFGExecMsg::Run()
{
    // The locked pointer keeps the machine alive during the call. If it is gone, Run returns
    // normally, so a waiting channel is told the call did not fail.
    if (std::shared_ptr<StateMachine> machine = m_machine.lock())
        (machine.get()->*m_function)();
}
