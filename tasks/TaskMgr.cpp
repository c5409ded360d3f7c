/*
 * Runs the program's tasks and carries messages between the threads involved. QueueTask sends a
 * task to "taskbg", AddTask puts it into the list by priority, and Schedule drives the waiting
 * tasks and hands finished ones to the UI thread for deletion. Calls such as Cancel, PauseResume
 * and Retry only post a message, while DoCancel, DoPauseResume and DoRetry do the work on the list
 * and the scheduler. Posting gives the message away: a closed road deletes it. StartTaskMgr sets
 * the UI target before the threads start, and StopTaskMgr clears it after Stop has joined them.
 */
#include "tasks/TaskMgr.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tasks/TaskLogsAccess.h"
#include "tasks/TaskMgrDoc.h"
#include "tasks/TaskMsgs.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"
#include "tasks/net/TaskMgrWinSockSession.h"

#include <algorithm>
#include <ctime>
#include <unordered_set>
#include <wx/app.h>
#include <wx/event.h>

namespace {

// Ids of UI texts, looked up by ConfirmIfEnabled, MessageBoxMsg and Resources::GetString.
constexpr uint32_t kMsgDisconnect = 11103;
constexpr uint32_t kMsgTaskFailed = 11818;
constexpr uint32_t kMsgStopTasks = 11106;
constexpr uint32_t kMsgNoSmtpServer = 11108;
constexpr uint32_t kMsgHangUp = 11189;
constexpr uint32_t kMsgHangUpTasks = 13865;

GModuleStatics<TaskMgr> g_taskMgr;

// ---- the UI road: a task message travels to the UI thread inside an event queued to
// the application object, and is executed when the event loop handles the event.

class TaskMsgEvent;
wxDEFINE_EVENT(EVT_TASK_MSG, TaskMsgEvent);

class TaskMsgEvent : public wxEvent {
public:
    explicit TaskMsgEvent(TaskMsg* msg) : wxEvent(0, EVT_TASK_MSG), m_msg(msg) {}
    // An event dropped without being handled deletes its message.
    ~TaskMsgEvent() override { delete m_msg; }
    // The message has one owner: a copy takes it over.
    wxEvent* Clone() const override
    {
        TaskMsgEvent* copy = new TaskMsgEvent(m_msg);
        m_msg = nullptr;
        return copy;
    }
    // Hands the message to the caller and leaves null behind, so the event's destructor does not
    // delete it a second time.
    TaskMsg* Take()
    {
        TaskMsg* msg = m_msg;
        m_msg = nullptr;
        return msg;
    }

private:
    mutable TaskMsg* m_msg;
};

// ExecForegroundMsg takes ownership of what Take returns, and accepts null from an event whose
// message a clone has taken over.
void OnTaskMsgEvent(TaskMsgEvent& event) { TaskMgr::Get()->ExecForegroundMsg(event.Take()); }

void OnParamsChangedEvent(ParamsChangedEvent& event) { TaskMgr::Get()->OnParamsChanged(event); }

// Measured on the steady clock, so setting the system time neither delays nor hastens a tick. The
// int result holds about 24 days, far more than the one second it is compared with.
int ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

} // namespace

// ---- life

TaskMgr* TaskMgr::Get() { return g_taskMgr.Get(); }

// Asks Exists first, because Get would make the manager; a caller of Find has to cope with null.
TaskMgr* TaskMgr::Find() { return g_taskMgr.Exists() ? g_taskMgr.Get() : nullptr; }

TaskLogs& GetTaskLogs() { return TaskMgr::Get()->GetLogs(); }

TaskLogs* FindTaskLogs() { return g_taskMgr.Exists() ? &g_taskMgr.Get()->GetLogs() : nullptr; }

TaskMgr::TaskMgr()
    : m_bgThread(this),
      m_scheduler(std::make_unique<ChannelScheduler>(this)),
      m_tickStart(std::chrono::steady_clock::now()),
      m_showDetails(GetParamBool(PRM_Debugging_ShowTaskStatusDetails)),
      m_ownThrottle(std::make_unique<TaskThrottle>(this)),
      m_throttle(m_ownThrottle.get())
{
    // Every program with a task manager has the task list's document kind.
    (void)TaskMgrDoc::Get();
}

TaskMgr::~TaskMgr() { Stop(); }

void TaskMgr::Start()
{
    // Read again at each start, since the manager may have been constructed before the settings
    // were loaded or changed.
    m_showDetails = GetParamBool(PRM_Debugging_ShowTaskStatusDetails);
    m_tickStart = std::chrono::steady_clock::now();
    // The log window shows what happened since this start.
    m_logHistory.clear();
    // Must be set before the thread starts: PostToBackground deletes messages and Schedule returns
    // at once while it is false.
    m_running = true;
    m_bgThread.Start();
    m_logs.GetErrorLog().Start();
    m_logs.GetTaskLog().Start();
    m_groupDirThread.Start();
    if (m_throttle)
        m_throttle->Start();
}

void TaskMgr::Stop()
{
    // Cleared before anything is stopped, so that from here on PostToBackground and PostToWorker
    // refuse new messages.
    m_running = false;
    m_logHistory.clear();
    m_lastLogLines.clear();
    // The worker thread ends first: a blocking call it runs belongs to a machine of
    // "taskbg", which destroys its channels and machines when it ends.
    {
        // PostToWorker tests m_running and starts the worker under this same lock. It has
        // therefore either started the thread before this Stop call, which then ends it, or it
        // sees false and starts nothing.
        std::lock_guard<std::mutex> guard(m_workerLock);
        m_workerThread.Stop();
    }
    // All four threads are asked to stop before the first Join, so they wind down side by side and
    // the wait is that of the slowest, not the sum.
    m_bgThread.RequestStop();
    m_logs.GetErrorLog().RequestStop();
    m_logs.GetTaskLog().RequestStop();
    m_groupDirThread.RequestStop();
    bool bgEnded = m_bgThread.Join();
    m_logs.GetErrorLog().Join();
    m_logs.GetTaskLog().Join();
    m_groupDirThread.Join();
    if (m_throttle)
        m_throttle->Stop();
    // With "taskbg" gone, its state belongs to this thread; tasks that were never
    // retired are deleted here, on the UI thread like every task. A "taskbg" that did
    // not end still owns them.
    if (bgEnded)
        ClearTasks();
    m_statusDisplay.Clear();
}

// Puts the task list and the counters kept beside it back to their initial state. It touches
// m_tasks without a lock, so "taskbg" must have ended.
void TaskMgr::ClearTasks()
{
    for (TaskEntry& entry : m_tasks) {
        entry.task->Unregister();
        ForgetQueuedKey(entry.task->GetKey());
    }
    m_tasks.clear();
    m_taskCount = 0;
    m_statusChanged = false;
    m_signalArmed = false;
    // No real count equals INT_MAX, so the first UpdateOnlineStatus after a restart sees a change
    // and posts the status.
    m_lastOnlineCount = INT_MAX;
    m_lastServerCount = m_lastChannelCount = 0;
    // A wake-up left pending by the ended thread would make RequestSchedule return early after the
    // next start, without queuing a call.
    std::lock_guard<std::mutex> guard(m_scheduleLock);
    m_wakePending = m_wakeForced = false;
}

void TaskMgr::SetScheduler(std::unique_ptr<ChannelScheduler> scheduler)
{
    // Null puts the standard scheduler back, so m_scheduler can be used everywhere without a null
    // check.
    m_scheduler = scheduler ? std::move(scheduler) : std::make_unique<ChannelScheduler>(this);
}

void TaskMgr::SetMonitorSink(TaskMonitorSink* sink)
{
    m_monitorSink = sink;
    // PublishTaskList looks at this flag alone, so no snapshot of the tasks is built while no
    // monitor is open.
    m_monitorOpen = sink != nullptr;
}

void TaskMgr::SetLogWindow(LogWindowSink* sink)
{
    m_logWindow = sink;
    m_logWindowOpen = sink != nullptr;
    // A window opened later is first filled with the lines kept since the start.
    if (sink)
        for (const auto& [time, line] : m_logHistory)
            sink->AddLine(time, line);
}

void TaskMgr::SetUiTarget(wxEvtHandler* target)
{
    if (target) {
        m_verboseLog = GetParamBool(PRM_Debugging_VerboseLog);
        m_traceMessages = GetParamBool(PRM_Debugging_TaskMsgLog);
        m_logPasswords = GetIniInt("Debugging", "LogPasswords", 0) != 0;
        // Handlers are bound once per target: setting the same target again after a stop must not
        // bind them twice, or each settings change would be handled twice.
        if (m_boundTarget != target) {
            if (m_boundTarget) {
                m_boundTarget->Unbind(EVT_TASK_MSG, &OnTaskMsgEvent);
                m_boundTarget->Unbind(PELBO_EVT_PARAMS_CHANGED, &OnParamsChangedEvent);
            }
            // Messages already on their way when the road closes still arrive and run.
            target->Bind(EVT_TASK_MSG, &OnTaskMsgEvent);
            target->Bind(PELBO_EVT_PARAMS_CHANGED, &OnParamsChangedEvent);
            m_boundTarget = target;
        }
    }
    // Only the pointer needs the lock, as other threads read it when they post. A null target
    // closes the road but leaves m_boundTarget and its handlers in place.
    std::lock_guard<std::mutex> guard(m_uiLock);
    m_uiTarget = target;
}

wxEvtHandler* TaskMgr::GetUiTarget() const
{
    std::lock_guard<std::mutex> guard(m_uiLock);
    return m_uiTarget;
}

void StartTaskMgr(wxEvtHandler* uiTarget)
{
    TaskMgr* mgr = TaskMgr::Get();
    // The target comes before Start, so messages the threads send from their first moment find an
    // open road. Without a target of its own the caller gets the application object.
    mgr->SetUiTarget(uiTarget ? uiTarget : wxAppConsole::GetInstance());
    mgr->Start();
}

void StopTaskMgr()
{
    TaskMgr* mgr = TaskMgr::Get();
    // Reverse order of the start: what the threads post while they end can still be queued to the
    // UI.
    mgr->Stop();
    mgr->SetUiTarget(nullptr);
}

// ---- roads

bool TaskMgr::PostToBackground(TaskMsg* msg)
{
    if (!m_running) {
        delete msg;
        return false;
    }
    return m_bgThread.PostMsg(msg);
}

bool TaskMgr::PostToMainWindow(TaskMsg* msg)
{
    // Held until the event is queued, so once SetUiTarget(nullptr) has returned no thread can
    // still be adding an event to the old target.
    std::lock_guard<std::mutex> guard(m_uiLock);
    if (!m_uiTarget) {
        delete msg;
        return false;
    }
    wxQueueEvent(m_uiTarget, new TaskMsgEvent(msg));
    return true;
}

// Start is called for each message, so the worker comes into being with the first one that needs
// it. False means that the message was not queued.
bool TaskMgr::PostToWorker(TaskMsg* msg)
{
    std::lock_guard<std::mutex> guard(m_workerLock);
    if (!m_running) {
        delete msg;
        return false;
    }
    try {
        m_workerThread.Start();
    } catch (...) {
        // Not started: the message is never run, so it goes now.
        delete msg;
        return false;
    }
    return m_workerThread.PostMsg(msg);
}

void TaskMgr::ExecMsg(TaskMsg* msg, bool foreground)
{
    if (m_traceMessages && IsLogging(true)) {
        // Taken before Execute, so that the Start and Done lines carry the same text even if
        // running the message changes it. A message with an empty description runs untraced, and
        // one that throws leaves a Start line without a Done line.
        std::string description = msg->Describe();
        if (!description.empty()) {
            LogMessage(foreground, Format("Start Exec %.400s", description.c_str()));
            msg->Execute(this);
            LogMessage(foreground, Format("Done Exec %.400s", description.c_str()));
            return;
        }
    }
    msg->Execute(this);
}

void TaskMgr::ExecForegroundMsg(TaskMsg* raw)
{
    // Owns the message from here, so it is deleted on return whether it ran to its end or failed.
    std::unique_ptr<TaskMsg> msg(raw);
    if (!msg)
        return;
    std::string text;
    if (RunCatching([&] { ExecMsg(msg.get(), true); }, text))
        ShowErrorMessage(text);
}

void TaskMgr::ShowErrorMessage(const std::string& text)
{
    if (m_host)
        m_host->ShowErrorMessage(text);
    else
        MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, nullptr, "%s", text.c_str());
}

void TaskMsg::PostForeground() { TaskMgr::Get()->PostToMainWindow(this); }
void TaskMsg::PostBackground() { TaskMgr::Get()->PostToBackground(this); }
void PostForeground(TaskMsg* msg) { TaskMgr::Get()->PostToMainWindow(msg); }
void PostBackground(TaskMsg* msg) { TaskMgr::Get()->PostToBackground(msg); }

// ---- scheduling

void TaskMgr::RequestSchedule(bool force)
{
    {
        std::lock_guard<std::mutex> guard(m_scheduleLock);
        // One queued call serves all requests made before Schedule runs, and their force flags are
        // merged. RequestSchedule(false) followed by RequestSchedule(true) queues a single call
        // with lParam 0; Schedule then finds the force in m_wakeForced.
        if (m_wakePending) {
            m_wakeForced = m_wakeForced || force;
            return;
        }
        m_wakePending = true;
        m_wakeForced = force;
    }
    // A wake-up that cannot be queued (the thread is not running) must not stay
    // pending, or it would swallow every later request.
    if (!m_bgThread.PostCall(0, force ? 1 : 0)) {
        std::lock_guard<std::mutex> guard(m_scheduleLock);
        m_wakePending = m_wakeForced = false;
    }
}

// Receives what RequestSchedule posts: wParam 0 asks for a scheduling pass, with lParam as its
// force flag. Other values of wParam are ignored.
void TaskBGThread::OnCall(uint32_t wParam, int32_t lParam)
{
    if (wParam == 0)
        m_mgr->Schedule(lParam != 0);
}

// The session has to exist before it becomes the thread's waiter.
void TaskBGThread::Init()
{
    m_mgr->m_session = std::make_unique<TaskMgrWinSockSession>(m_mgr);
    SetWaiter(m_mgr->m_session.get());
}

// Undoes Init in reverse. The scheduler's servers go while the session still exists, and the
// waiter is taken away before the session it points to is destroyed.
void TaskBGThread::Exit()
{
    m_mgr->m_scheduler->ClearServers();
    SetWaiter(nullptr);
    m_mgr->m_session.reset();
    m_mgr->SetConnected(false);
}

std::shared_ptr<ServerProps> TaskMgr::GetServerProps(const ServerKey& key) { return m_scheduler->GetServerProps(key); }

// One scheduling pass. It does its work when forced or when at least 1000 ms have gone by since
// the last tick: an unforced call after 400 ms only clears the wake flags and returns, while a
// forced one walks the tasks but leaves the once-a-second UpdateStatus for later.
void TaskMgr::Schedule(bool force)
{
    if (!m_running)
        return;
    bool tick = ElapsedMs(m_tickStart) >= 1000;
    {
        std::lock_guard<std::mutex> guard(m_scheduleLock);
        force = force || m_wakeForced;
        // Cleared before the early return and before the walk, so a request made while this pass
        // runs queues a new call instead of being lost.
        m_wakePending = m_wakeForced = false;
    }
    if (!force && !tick)
        return;

    bool tracing = IsLogging(true);
    m_scheduler->BeginSchedule();
    if (m_tasks.empty()) {
        m_scheduler->TrimAllChannels();
    } else {
        bool retired = false;
        // The iterator is advanced in each branch, because retiring a task erases its entry. A
        // task that becomes done inside its own Schedule call has already been passed and is
        // retired by a later pass.
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            TaskBase* task = it->task.get();
            if (task->GetState() == TaskBase::TS_WAITING) {
                task->Schedule();
                ++it;
            } else if (task->GetState() == TaskBase::TS_DONE) {
                if (tracing)
                    LogTrace(Format("Delete task: %.100s", task->GetName().c_str()));
                // A task that failed without an error of its own (a file saved damaged,
                // a step that gave up, an update check that found no server) still
                // shows in the errors pane, with what it said last, quietly: its window
                // came with the failures that had one.
                if (task->GetResult() == TaskBase::TR_FAILED && !task->HasLoggedError()) {
                    std::string text = task->GetFinalMessage();
                    if (text.empty())
                        text = task->GetStatusText();
                    if (text.empty())
                        text = Resources::GetString(kMsgTaskFailed);
                    task->LogEx(TLF_ERRORLOG | TLF_QUIET, ChannelKey(), std::string(), text, 0);
                }
                // The line carries the task's result: the task error window follows its task.
                task->LogEx(TLF_ENDED | TLF_STATUS, ChannelKey(), std::string(), std::string(),
                            uint32_t(task->GetResult()));
                if (m_logWriter)
                    m_logWriter->WriteTask(task->GetId(), task->GetStartTime(), time(nullptr), task->GetName(),
                                           task->GetResult(), task->GetFinalMessage());
                task->Unregister();
                // Keeps the task alive after its list entry is emptied. Its id is needed for
                // ReleaseTask, so that call has to come before the second move gives the task to
                // the message.
                std::unique_ptr<TaskBase> owned = std::move(it->task);
                m_scheduler->ReleaseTask(owned->GetId(), IdPair());
                PostToMainWindow(new DeleteTaskTaskMsg(std::move(owned)));
                it = m_tasks.erase(it);
                retired = true;
            } else {
                ++it;
            }
        }
        // The list is published once per pass, however many tasks were retired in it.
        if (retired)
            PublishTaskList();
    }
    m_scheduler->EndSchedule();

    if (tick) {
        // The next second counts from now, not from when the tick was due, so late ticks are not
        // made up for: a pass at 2500 ms ticks once, and the next tick is due at 3500 ms.
        m_tickStart = std::chrono::steady_clock::now();
        UpdateStatus();
    }
    UpdateOnlineStatus();
}

// Tells the UI how many tasks there are, and with details also the server and channel counts, but
// only when a number differs from the last one stored. The count is -1 when there are no tasks and
// no open channels, and 0 when tasks are gone but a channel is still open.
void TaskMgr::UpdateOnlineStatus()
{
    bool empty = m_tasks.empty();
    if (m_showDetails) {
        int servers = 0, channels = 0;
        m_scheduler->CountChannels(servers, channels);
        int n = int(m_tasks.size());
        if (n == 0 && channels == 0)
            n = -1;
        if (empty && m_signalArmed) {
            m_lastOnlineCount = n;
            m_lastServerCount = servers;
            m_lastChannelCount = channels;
            // Disarmed before posting, so each arming gives one signal.
            m_signalArmed = false;
            PostToMainWindow(new SignalTasksDoneTaskMsg);
        }
        if (n == m_lastOnlineCount && servers == m_lastServerCount && channels == m_lastChannelCount)
            return;
        m_lastOnlineCount = n;
        m_lastServerCount = servers;
        m_lastChannelCount = channels;
        PostToMainWindow(new UpdateOnlineStatusTaskMsg(true, n, servers, channels));
    } else {
        int n = empty ? (m_scheduler->AnyChannelOpen() ? 0 : -1) : int(m_tasks.size());
        if (empty && m_signalArmed) {
            m_lastOnlineCount = n;
            m_signalArmed = false;
            PostToMainWindow(new SignalTasksDoneTaskMsg);
        }
        if (n != m_lastOnlineCount) {
            m_lastOnlineCount = n;
            PostToMainWindow(new UpdateOnlineStatusTaskMsg(false, n));
        }
    }
}

void TaskMgr::UpdateStatus()
{
    // The idle checks come before the early return, since they are due on each tick, even when no
    // task has changed its status.
    CheckIdleObjects();
    if (m_dialUp)
        m_dialUp->CheckRasIdleClose();
    if (!m_statusChanged)
        return;
    // Cleared before the statuses are collected, so a change reported meanwhile is picked up at
    // the next tick.
    m_statusChanged = false;
    // The message takes the number of entries when it is made, hence one walk to count and another
    // to fill it.
    size_t n = 0;
    for (const TaskEntry& entry : m_tasks)
        if (entry.task->HasPendingStatus())
            ++n;
    auto* msg = new UpdateStatusTaskMsg(n);
    for (const TaskEntry& entry : m_tasks)
        if (entry.task->HasPendingStatus())
            entry.task->AddStatus(*msg);
    PostToMainWindow(msg);
}

// ---- tasks

void TaskMgr::QueueTask(TaskBase* task)
{
    // A message that never reaches "taskbg" takes the key back when it is deleted.
    ++m_queuedKeys[task->GetKey()];
    PostToBackground(new QueueTaskTaskMsg(task));
}

void QueueTask(TaskBase* task) { TaskMgr::Get()->QueueTask(task); }

bool TaskMgr::IsQueued(const TaskOrder& key) const { return m_queuedKeys.count(key) != 0; }

// Keys are counted, not just present. With two tasks of equal key the count is 2: the first call
// leaves 1 and IsQueued still answers true, and the second call removes the entry. An unknown key
// is ignored.
void TaskMgr::ForgetQueuedKey(const TaskOrder& key)
{
    auto it = m_queuedKeys.find(key);
    if (it != m_queuedKeys.end() && --it->second <= 0)
        m_queuedKeys.erase(it);
}

void TaskMgr::OnTaskDeleted(std::unique_ptr<TaskBase> task)
{
    // The key has to be given back while the task it is read from still exists.
    ForgetQueuedKey(task->GetKey());
    task.reset();
}

void TaskMgr::AddTask(TaskBase* raw)
{
    // Owned at once, so a failure before the task is in the list deletes it.
    std::unique_ptr<TaskBase> task(raw);
    task->EnterTaskMgr(this);
    int priority = task->GetQueuePriority();
    auto at = m_tasks.begin();
    // With priorities 5, 3, 3, 1 in the list, a new 3 goes between the second 3 and the 1. A new 7
    // finds no task of at least its priority and stays at the front, where kFirstInQueue goes
    // without a search.
    if (priority != TaskBase::kFirstInQueue) {
        // Behind the last task of at least the same priority: descending priority,
        // first come first served within one.
        for (auto it = m_tasks.end(); it != m_tasks.begin();) {
            --it;
            if (it->task->GetQueuePriority() >= priority) {
                at = std::next(it);
                break;
            }
        }
    }
    // Read before the move, which leaves the local pointer empty.
    uint32_t id = task->GetId();
    m_tasks.insert(at, TaskEntry{std::move(task), id});
    // Publishing copies every task's state: while further new tasks wait in the queue
    // (this message counts itself), the last of them publishes and schedules once.
    if (m_queueMsgs.load() > 1)
        return;
    PublishTaskList();
    Schedule(true);
}

void TaskMgr::PublishTaskList()
{
    m_taskCount = int(m_tasks.size());
    if (m_monitorOpen) {
        // The monitor gets copies of the task states, so the UI thread can show them without
        // touching tasks that "taskbg" is working on.
        auto rows = std::make_shared<TaskStateList>();
        rows->reserve(m_tasks.size());
        for (const TaskEntry& entry : m_tasks)
            rows->push_back(entry.task->MakeState());
        PostToMainWindow(new UpdateDocTaskMsg(std::move(rows)));
    }
    // An id of 0 tells the UI that the list is empty.
    PostToMainWindow(new UpdateFirstTaskMsg(m_tasks.empty() ? 0 : m_tasks.front().id));
}

void TaskMgr::Cancel(uint32_t taskId, bool disconnect) { PostToBackground(new CancelTaskMsg(taskId, disconnect)); }

void TaskMgr::PauseResume(uint32_t taskId, bool pause) { PostToBackground(new PauseResumeTaskMsg(taskId, pause)); }

void TaskMgr::Retry(const ChannelKey& key) { PostToBackground(new RetryTaskMsg(key)); }

void TaskMgr::DoCancel(uint32_t taskId, bool disconnect)
{
    // Id 0 stands for all tasks. A single id returns before the disconnect flag is looked at, so
    // channels are closed only along with a cancel of everything. Cancelled tasks stay in the list
    // until Schedule finds them done.
    if (taskId != 0) {
        if (TaskBase* task = FindTask(taskId))
            task->RequestCancel();
        return;
    }
    for (TaskEntry& entry : m_tasks)
        entry.task->RequestCancel();
    if (disconnect)
        m_scheduler->QuitAllAvailable();
}

void TaskMgr::DoPauseResume(uint32_t taskId, bool pause)
{
    if (taskId != 0) {
        if (TaskBase* task = FindTask(taskId))
            task->SetPaused(pause);
    } else {
        for (TaskEntry& entry : m_tasks)
            entry.task->SetPaused(pause);
    }
    // A resumed task asks for its channel now: nothing else may wake the scheduler
    // while the other tasks wait or nothing runs.
    if (!pause)
        Schedule(true);
}

// Moves the rows marked in the monitor's snapshot to the given row position, although the list may
// have changed since the snapshot was taken. Position counts snapshot rows, and d collects the
// difference to a position in the present list.
void TaskMgr::DoMoveTasks(MoveTasksTaskMsg& msg, int position)
{
    // One look-up per row: the monitor's snapshot holds every task of the list.
    std::unordered_set<uint32_t> ids;
    ids.reserve(m_tasks.size());
    for (const TaskEntry& entry : m_tasks)
        ids.insert(entry.id);
    auto inList = [&ids](uint32_t id) { return ids.count(id) != 0; };
    std::vector<MoveTasksTaskMsg::Row>& rows = msg.GetRows();
    int d = 0;
    std::vector<MoveTasksTaskMsg::Row> kept;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (inList(rows[i].taskId))
            kept.push_back(rows[i]);
        else if (int(i) < position)
            --d;
    }
    rows = std::move(kept);

    // Example: the snapshot is A, B, C, position is 2, A is marked, and a new task N now stands
    // first. Passing N makes d 1 and taking out A makes it 0, so the insertion point is 2 + 0 in
    // the remaining N, B, C. The result is N, B, A, C, with A directly before C as asked.
    std::list<TaskEntry> moved;
    auto cursor = m_tasks.begin();
    for (size_t i = 0; i < rows.size() && cursor != m_tasks.end(); ++i) {
        bool before = int(i) < position;
        while (cursor != m_tasks.end() && cursor->id != rows[i].taskId) {
            if (before)
                ++d;
            ++cursor;
        }
        // A row whose task lies behind the cursor (the list was reordered after the
        // snapshot) ends the walk.
        if (cursor == m_tasks.end())
            break;
        if (rows[i].move) {
            // Fetched before the splice, after which the cursor's element belongs to the other
            // list.
            auto next = std::next(cursor);
            moved.splice(moved.end(), m_tasks, cursor);
            cursor = next;
            if (before)
                --d;
        } else {
            ++cursor;
        }
    }
    if (moved.empty())
        return;
    auto at = m_tasks.begin();
    for (int n = position + d; n > 0 && at != m_tasks.end(); --n)
        ++at;
    // Splicing relinks the entries in one block and in their old relative order; no task is copied
    // or destroyed.
    m_tasks.splice(at, moved);
    PublishTaskList();
}

void TaskMgr::DoRetry(const ChannelKey& key) { m_scheduler->RetryNow(key); }

void TaskMgr::ForEachTask(const std::function<void(TaskBase*)>& fn)
{
    for (TaskEntry& entry : m_tasks)
        fn(entry.task.get());
}

int TaskMgr::ReleaseTaskChannels(uint32_t taskId, const IdPair& pair) { return m_scheduler->ReleaseTask(taskId, pair); }

void TaskMgr::PostThreadDone(uint32_t channelId, bool failed, const std::string& text)
{
    PostToBackground(new ThreadDoneChannelTaskMsg(channelId, failed, text));
}

void TaskMgr::SignalWhenTasksDone(std::function<void()> fire)
{
    // Stored before the message is posted, as "taskbg" may answer at once when there are no tasks.
    m_tasksDone = std::move(fire);
    PostToBackground(new ArmSignalTasksDoneTaskMsg);
}

void TaskMgr::ArmSignal()
{
    // With tasks in the list the signal waits for UpdateOnlineStatus to find it empty. With none
    // it is sent right away.
    if (!m_tasks.empty())
        m_signalArmed = true;
    else
        PostToMainWindow(new SignalTasksDoneTaskMsg);
}

void TaskMgr::FireSignal()
{
    if (m_tasksDone)
        m_tasksDone();
}

// ---- status

bool TaskMgr::IsOnline() const { return IsConnected() || (m_dialUp && m_dialUp->GetRasStatus() == 2); }

bool IsOnline() { return TaskMgr::Get()->IsOnline(); }

// An open start log takes everything. Otherwise a log window must be open, and detailed lines also
// need the verbose setting.
bool TaskMgr::IsLogging(bool detail) const
{
    if (StartLog::IsOpen())
        return true;
    if (!m_logWindowOpen)
        return false;
    return !detail || m_verboseLog;
}

void TaskMgr::AddRetryingChannels(int n)
{
    std::lock_guard<std::mutex> guard(m_retryLock);
    // Added up in 64 bits and kept at 0 or above: 1 retrying channel and n = -3 give -2, stored as
    // 0, where unsigned arithmetic would wrap to a huge count.
    int64_t count = int64_t(m_retryingChannels) + n;
    m_retryingChannels = count < 0 ? 0 : uint32_t(count);
}

bool TaskMgr::HasRetryingChannels() const
{
    std::lock_guard<std::mutex> guard(m_retryLock);
    return m_retryingChannels != 0;
}

// The throttle is asked only while the setting is on, so tasks let through with it off are not put
// to it as requests. Without a throttle the answer is yes.
bool TaskMgr::ThrottleAllows()
{
    if (!GetParamBool(PRM_Online_ThrottleBodyTasks))
        return true;
    return !m_throttle || m_throttle->Request();
}

void TaskMgr::OnParamsChanged(ParamsChangedEvent& event)
{
    // Other receivers of the broadcast get the notice too.
    event.Skip();
    // The server lists' change markers, the priority options and the HTTP proxy.
    static const ParamId kServerParams[] = {PRM_Notify_NewsServers, PRM_Notify_SmtpServers,
                                            PRM_Notify_PopServers, PRM_Online_EnablePriorityTask,
                                            PRM_Online_PriorityAttachments, PRM_Online_UseHttpProxy,
                                            PRM_Online_HttpProxyHost, PRM_Online_HttpProxyPort};
    // One message is enough however many of these settings changed, so the loop ends at the first
    // hit.
    for (ParamId id : kServerParams) {
        if (event.IsChanged(id)) {
            PostToBackground(new UpdateServerPropsTaskMsg);
            return;
        }
    }
}

// False means that nothing was cancelled, either because no task was pending or because the user
// said No. True means the cancel has been posted, not that the tasks have ended.
bool CancelAllTasks(bool noConfirm)
{
    TaskMgr* mgr = TaskMgr::Get();
    if (!mgr->HasPendingTasks())
        return false;
    if (!noConfirm && !ConfirmIfEnabled(PRM_Confirm_StopTasks, kMsgStopTasks))
        return false;
    mgr->Cancel(0, false);
    return true;
}

void GoOffline()
{
    TaskMgr* mgr = TaskMgr::Get();
    if (!mgr->IsConnected())
        return;
    // The question is asked only when tasks would be interrupted; idle connections are closed
    // without one.
    if (mgr->HasPendingTasks() && !ConfirmIfEnabled(PRM_Confirm_StopTasks, kMsgDisconnect))
        return;
    mgr->Cancel(0, true);
}

void ToggleDialUp()
{
    TaskMgr* mgr = TaskMgr::Get();
    DialUpService* dialUp = mgr->GetDialUp();
    // Without a dial-up service the status counts as 1, so the hang-up branch can use dialUp
    // unchecked. Status 1 leads to connecting, 2 to hanging up, and any other does nothing.
    int status = dialUp ? dialUp->GetRasStatus() : 1;
    if (status == 1) {
        if (dialUp)
            mgr->QueueTask(dialUp->NewConnectTask());
    } else if (status == 2) {
        bool pending = mgr->HasPendingTasks();
        bool agreed = pending ? ConfirmIfEnabled(PRM_Confirm_StopTasks, kMsgHangUpTasks)
                              : ConfirmIfEnabled(PRM_Online_RasClosePrompt, kMsgHangUp);
        if (!agreed)
            return;
        dialUp->PostRasClose();
        if (pending)
            mgr->Cancel(0, true);
    }
}

bool CheckSmtpServers()
{
    // A missing host counts as having no servers and brings up the same warning.
    TaskMgrHost* host = TaskMgr::Get()->GetHost();
    if (host && host->HasSmtpServers())
        return true;
    MessageBoxMsg(nullptr, wxOK | wxICON_WARNING, 0, kMsgNoSmtpServer);
    return false;
}

// The setting is in seconds: 30 gives 30000.
int TimeoutMs(ParamId param) { return GetParamInt(param) * 1000; }

// ---- registry

void TaskMgr::RegisterObj(TaskObj* obj)
{
    std::lock_guard<std::mutex> guard(m_registryLock);
    // The registry holds plain pointers and does not own the objects, so each must be unregistered
    // before it is destroyed.
    m_registry[obj->GetId()] = obj;
}

void TaskMgr::UnregisterObj(TaskObj* obj)
{
    std::lock_guard<std::mutex> guard(m_registryLock);
    m_registry.erase(obj->GetId());
    // Leaving the registry also ends the idle checks, or CheckIdleObjects would go on calling the
    // object.
    m_idleChecks.erase(obj->GetId());
}

TaskObj* TaskMgr::FindObj(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(m_registryLock);
    auto it = m_registry.find(id);
    return it == m_registry.end() ? nullptr : it->second;
}

// Null both for an unknown id and for an object that is not a task, as the registry holds other
// kinds too.
TaskBase* TaskMgr::FindTask(uint32_t id) const { return dynamic_cast<TaskBase*>(FindObj(id)); }

void TaskMgr::StartIdleChecks(TaskObj* obj)
{
    std::lock_guard<std::mutex> guard(m_registryLock);
    m_idleChecks[obj->GetId()] = obj;
}

void TaskMgr::StopIdleChecks(TaskObj* obj)
{
    std::lock_guard<std::mutex> guard(m_registryLock);
    m_idleChecks.erase(obj->GetId());
}

void TaskMgr::CheckIdleObjects()
{
    // The walk moves past a member before calling it, so a member may leave the set
    // (or end) during its call.
    uint32_t last = 0;
    // With members 3 and 7, upper_bound(0) finds 3, upper_bound(3) finds 7 and upper_bound(7) ends
    // the walk. Going on by id instead of a kept iterator lets the set change between steps.
    for (;;) {
        TaskObj* obj;
        {
            std::lock_guard<std::mutex> guard(m_registryLock);
            auto it = m_idleChecks.upper_bound(last);
            if (it == m_idleChecks.end())
                return;
            last = it->first;
            obj = it->second;
        }
        // Called with the lock released: the mutex is not recursive, and StopIdleChecks or
        // UnregisterObj would lock it again from inside the call.
        obj->CheckIdle();
    }
}
