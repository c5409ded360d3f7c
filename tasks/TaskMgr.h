// The task manager: the one object through which the program runs background work.
// It owns the background thread "taskbg" (the task list, the scheduler, channels and
// sockets live there), the other standard threads, and the two roads of task
// messages: to "taskbg" and to the UI thread, where a message travels as a wxWidgets
// event queued to the application object.
#pragma once

#include "base/ModuleStatics.h"
#include "tasks/ChannelScheduler.h"
#include "tasks/LogFile.h"
#include "tasks/ServerKey.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskStatusDisplay.h"
#include "tasks/TaskThread.h"
#include "tasks/TaskThrottle.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class MoveTasksTaskMsg;
class ParamsChangedEvent;
class ServerProps;
enum ParamId : int32_t;
class TaskMgr;
class TaskMsg;
class WinSockSession;
class wxEvtHandler;

// "taskbg": runs the scheduling passes and, as the thread's waiter, the socket session
// of every channel; at its end it destroys every server with its channels and
// machines, then the session.
class TaskBGThread : public TaskThread {
public:
    explicit TaskBGThread(TaskMgr* mgr) : TaskThread("taskbg", -1), m_mgr(mgr) {}
    ~TaskBGThread() override { Stop(); }

protected:
    void Init() override;
    void Exit() override;
    void OnCall(uint32_t wParam, int32_t lParam) override;

private:
    TaskMgr* m_mgr;
};

class TaskMgr {
public:
    // Created on the first call, which happens on the UI thread during start-up; never
    // destroyed (stopping is a step of the shut-down sequence).
    static TaskMgr* Get();
    // The task manager once made, else none (a caller that only reports to it).
    static TaskMgr* Find();

    // UI thread. Start raises XError 11815 when a thread cannot be started.
    void Start();
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    // ---- the roads of task messages
    // To "taskbg" while running; otherwise the message is deleted at once. True when
    // it was queued.
    bool PostToBackground(TaskMsg* msg);
    // To the UI thread while a target is recorded; otherwise deleted at once.
    bool PostToMainWindow(TaskMsg* msg);
    // To the "WorkerThread", started by its first use; deleted when not running.
    bool PostToWorker(TaskMsg* msg);
    // The UI end of the UI road: executes and deletes the message.
    void ExecForegroundMsg(TaskMsg* msg);
    // Executes a message on the calling thread with the message trace around it.
    void ExecMsg(TaskMsg* msg, bool foreground);
    // Any thread: wakes "taskbg" for a scheduling pass; at most one wake-up waits, and
    // a forced request merged into a waiting one makes it forced.
    void RequestSchedule(bool force);
    // "taskbg": one scheduling pass (a pass that is neither forced nor a second after
    // the last one does nothing).
    void Schedule(bool force);

    // ---- tasks, from the UI thread
    // Takes the new task (owned from here on) and queues it on "taskbg".
    void QueueTask(TaskBase* task);
    // A task with that key has been queued and its deletion has not reached the UI yet.
    bool IsQueued(const TaskOrder& key) const;
    // Any thread: the task list is not empty (as last published by "taskbg"), or a task
    // has been queued that "taskbg" has not taken in yet — "stop all" right after a
    // queue must still find it, and the maintenance commands must still wait for it.
    bool HasPendingTasks() const { return m_taskCount.load() > 0 || m_queueMsgs.load() > 0; }
    void Cancel(uint32_t taskId, bool disconnect);
    void PauseResume(uint32_t taskId, bool pause);
    void Retry(const ChannelKey& key);
    // Calls fire on the UI thread once the task list is empty (at once when it is).
    void SignalWhenTasksDone(std::function<void()> fire);

    // ---- status, any thread
    bool IsConnected() const { return m_connected.load(); }
    bool IsOnline() const;
    // Whether lines are being logged at all (detail: trace lines).
    bool IsLogging(bool detail) const;
    // Message traces: TaskMsgLog (read at start) and detail lines are logged.
    bool IsTracingMessages() const { return m_traceMessages && IsLogging(true); }
    // [Debugging] LogPasswords, read at start: traces show passwords in the clear.
    bool LogsPasswords() const { return m_logPasswords.load(); }
    // Published by the socket session when its connections open or all close.
    void SetConnected(bool connected) { m_connected.store(connected); }
    void AddRetryingChannels(int n);
    bool HasRetryingChannels() const;
    // "taskbg": whether a throttled task may start now.
    bool ThrottleAllows();
    // UI thread: reacts to the change notice of the program parameters.
    void OnParamsChanged(ParamsChangedEvent& event);

    // Any thread: queue messages of new tasks on their way to "taskbg" (counted by
    // the messages themselves), so that a burst of them publishes the list once.
    void CountQueueMsg(int delta) { m_queueMsgs += delta; }

    // ---- "taskbg"
    void AddTask(TaskBase* task);
    void PublishTaskList();
    void DoCancel(uint32_t taskId, bool disconnect);
    void DoPauseResume(uint32_t taskId, bool pause);
    void DoMoveTasks(MoveTasksTaskMsg& msg, int position);
    void DoRetry(const ChannelKey& key);
    void ArmSignal();
    // Calls fn with every task in the list, in list order.
    void ForEachTask(const std::function<void(TaskBase*)>& fn);
    // Lets a channel go of a task; answers how many channels still hold it.
    int ReleaseTaskChannels(uint32_t taskId, const IdPair& pair);
    // Any thread: tells a channel that its blocking call ended.
    void PostThreadDone(uint32_t channelId, bool failed, const std::string& text);
    // A status line or progress of a task waits for the next one-second batch.
    void SetStatusChanged() { m_statusChanged = true; }
    // The one-second tick: idle checks, dial-up idle check, batched status lines.
    void UpdateStatus();
    ChannelScheduler* GetScheduler() const { return m_scheduler.get(); }
    // The scheduler's properties of the server (created on first use).
    std::shared_ptr<ServerProps> GetServerProps(const ServerKey& key);
    // The socket session of the channels while "taskbg" runs.
    WinSockSession* GetSocketSession() const { return m_session.get(); }

    // ---- the registry of task objects by id; any thread, under its lock
    void RegisterObj(TaskObj* obj);
    void UnregisterObj(TaskObj* obj);
    TaskObj* FindObj(uint32_t id) const;
    TaskBase* FindTask(uint32_t id) const;
    void StartIdleChecks(TaskObj* obj);
    void StopIdleChecks(TaskObj* obj);
    // "taskbg": CheckIdle of every object in the idle-check set.
    void CheckIdleObjects();

    // ---- UI thread, run by task messages
    void OnTaskDeleted(std::unique_ptr<TaskBase> task);
    // A task with the key is no longer queued (deleted, or never entered "taskbg").
    void ForgetQueuedKey(const TaskOrder& key);
    void FireSignal();
    void OnGetCredentials(const CredentialsRecord& record);
    // A certificate question: asked Yes/No in turn with the password prompts; the
    // answer goes back to the sequencer that asked.
    void OnCertificateQuestion(const CertificateRecord& record);
    void RouteLogEntry(const TaskLogEntry& entry);
    void AddLogWindowLine(const TaskLogEntry& entry);
    void ShowOnlineStatus(bool detailed, int count, int servers, int channels);
    void ShowStatus(uint32_t taskId, const std::string& text, int progress);
    void ShowState(uint32_t taskId, int state, bool busy, int progress);
    void UpdateMonitorRows(std::shared_ptr<const TaskStateList> rows);
    void SetFirstTask(uint32_t taskId);
    // The error box of the program above (a plain message box until one registers).
    void ShowErrorMessage(const std::string& text);

    // ---- logging, any thread
    void Log(uint32_t flags, uint32_t taskId, int32_t taskStart, const ChannelKey& channel, const std::string& tag,
             const std::string& taskName, const std::string& serverName, const std::string& text, uint32_t extra);
    void LogTask(uint32_t flags, uint32_t taskId, int32_t taskStart, const ChannelKey& channel,
                 const std::string& taskName, const std::string& serverName, const std::string& text, uint32_t extra);
    void LogMessage(bool foreground, const std::string& text);
    void LogTrace(const std::string& text);
    void LogException(const std::string& text);
    void LogState(uint32_t taskId, int state, bool busy, int progress);

    // ---- the standard threads
    TaskThread& GetGroupDirThread() { return m_groupDirThread; }

    // ---- the parts that show and record the work, and the program above (UI thread;
    // the dial-up service, the throttle, the log writer and the scheduler only while
    // the task manager is stopped). Null unregisters.
    // Null puts the task manager's own status display back.
    void SetStatusSink(TaskStatusSink* sink) { m_statusSink = sink ? sink : &m_statusDisplay; }
    void SetMonitorSink(TaskMonitorSink* sink);
    // The window first gets the lines kept since start (the last kLogHistoryRows),
    // then every new one.
    void SetLogWindow(LogWindowSink* sink);
    static constexpr size_t kLogHistoryRows = 1000;
    // Null puts the task manager's own two logs back.
    void SetLogWriter(TaskLogWriter* writer) { m_logWriter = writer ? writer : &m_logs; }
    // The main window's task status area, where the status display shows the first
    // task's status (null: none).
    void SetStatusBar(TaskStatusBar* bar) { m_statusDisplay.SetStatusBar(bar); }
    TaskStatusBar* GetStatusBar() const { return m_statusDisplay.GetStatusBar(); }
    TaskStatusDisplay& GetStatusDisplay() { return m_statusDisplay; }
    TaskLogs& GetLogs() { return m_logs; }
    // The task monitor's document exists (any thread).
    bool IsMonitorOpen() const { return m_monitorOpen.load(); }
    void SetDialUp(DialUpService* dialUp) { m_dialUp = dialUp; }
    // Null puts the task manager's own throttle back.
    void SetThrottle(TaskThrottleService* throttle) { m_throttle = throttle ? throttle : m_ownThrottle.get(); }
    void SetHost(TaskMgrHost* host) { m_host = host; }
    void SetScheduler(std::unique_ptr<ChannelScheduler> scheduler);
    DialUpService* GetDialUp() const { return m_dialUp; }
    TaskMgrHost* GetHost() const { return m_host; }

    // Records where the UI road leads (the application object, which also brings the
    // parameters' change notice) and the cached trace settings; null closes the road.
    // UI thread.
    void SetUiTarget(wxEvtHandler* target);
    wxEvtHandler* GetUiTarget() const;

    // Module singletons are never destroyed; this exists for the holder's sake.
    ~TaskMgr();

private:
    friend class TaskBGThread;
    friend class GModuleStatics<TaskMgr>;
    TaskMgr();

    void ClearTasks();
    // Runs the next waiting prompt (passwords first) unless one is showing.
    void RunPrompts();
    void UpdateOnlineStatus();

    struct TaskEntry {
        std::unique_ptr<TaskBase> task;
        uint32_t id;
    };

    TaskBGThread m_bgThread;  // first member: "taskbg"
    std::unique_ptr<WinSockSession> m_session;  // "taskbg", from its start to its end
    std::unique_ptr<ChannelScheduler> m_scheduler;
    TaskLogs m_logs;  // the error log's and the task log's threads
    TaskThread m_groupDirThread{"groupdir", -1};
    TaskThread m_workerThread{"WorkerThread", -1};
    std::mutex m_workerLock;  // starting, posting to and stopping the worker thread

    std::atomic<bool> m_running{false};

    // The UI road.
    mutable std::mutex m_uiLock;
    wxEvtHandler* m_uiTarget = nullptr;
    wxEvtHandler* m_boundTarget = nullptr;
    std::atomic<bool> m_traceMessages{false};  // TaskMsgLog, read at start
    std::atomic<bool> m_verboseLog{false};     // VerboseLog, read at start
    std::atomic<bool> m_logPasswords{false};   // LogPasswords, read at start

    // Background thread.
    std::list<TaskEntry> m_tasks;
    std::chrono::steady_clock::time_point m_tickStart;
    bool m_statusChanged = false;
    int m_lastOnlineCount = INT_MAX;
    int m_lastServerCount = 0;
    int m_lastChannelCount = 0;
    bool m_showDetails;
    bool m_signalArmed = false;

    // Published by the background thread for the other threads.
    std::atomic<int> m_taskCount{0};
    std::atomic<int> m_queueMsgs{0};
    std::atomic<bool> m_connected{false};

    // The schedule lock: the wake-up waiting in the queue of "taskbg".
    std::mutex m_scheduleLock;
    bool m_wakePending = false;
    bool m_wakeForced = false;

    mutable std::mutex m_retryLock;
    uint32_t m_retryingChannels = 0;

    // The registry and the idle-check set, by id.
    mutable std::mutex m_registryLock;
    std::map<uint32_t, TaskObj*> m_registry;
    std::map<uint32_t, TaskObj*> m_idleChecks;

    // UI thread.
    std::unordered_map<TaskOrder, int, TaskOrderHash> m_queuedKeys;  // key → tasks queued with it
    std::deque<CredentialsRecord> m_credentials;
    std::deque<CertificateRecord> m_certificates;
    bool m_promptShowing = false;
    bool m_logBoxShowing = false;
    std::function<void()> m_tasksDone;

    TaskStatusDisplay m_statusDisplay;
    TaskStatusSink* m_statusSink = &m_statusDisplay;
    TaskMonitorSink* m_monitorSink = nullptr;
    LogWindowSink* m_logWindow = nullptr;
    // The log window's lines since start, and the last line of each source (a task,
    // else a tag), by which a line the same source just gave is kept once.
    std::deque<std::pair<time_t, std::string>> m_logHistory;
    std::unordered_map<std::string, std::string> m_lastLogLines;
    std::atomic<bool> m_monitorOpen{false};
    std::atomic<bool> m_logWindowOpen{false};
    TaskLogWriter* m_logWriter = &m_logs;
    DialUpService* m_dialUp = nullptr;
    std::unique_ptr<TaskThrottle> m_ownThrottle;
    TaskThrottleService* m_throttle;
    TaskMgrHost* m_host = nullptr;
};

// Starts the task manager with the UI road leading to uiTarget (the application object
// when null). UI thread.
void StartTaskMgr(wxEvtHandler* uiTarget = nullptr);
// Stops the task manager's threads and closes the UI road: later foreground posts are
// deleted unexecuted.
void StopTaskMgr();

void QueueTask(TaskBase* task);
bool IsOnline();
// Cancels every task after asking (unless noConfirm); true when it did.
bool CancelAllTasks(bool noConfirm);
void GoOffline();
void ToggleDialUp();
// True when an SMTP server is configured; otherwise tells the user and answers false.
bool CheckSmtpServers();
// A protocol time-out parameter (seconds) in milliseconds.
int TimeoutMs(ParamId param);
