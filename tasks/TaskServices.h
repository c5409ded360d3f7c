// What the task manager hands to the parts of the program that show and record its
// work, and what it asks of the program above it. Each part registers its side with
// the task manager (TaskMgr::Set…); until one is registered its messages go nowhere.
#pragma once

#include "tasks/ServerKey.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class TaskBase;

// Flags of a log line: where it goes.
enum TaskLogFlags : uint32_t {
    TLF_STATUS = 0x1,        // the task's status in the status display
    TLF_LOGWIN = 0x2,        // a log window line (and the start log)
    TLF_TRACE = 0x4,         // a log window line only with VerboseLog (and the start log)
    TLF_MONITOR = 0x8,       // the task's text in the task monitor
    TLF_COMMIT = 0x10,       // commit the start log; the task's last status line
    TLF_ERRORLOG = 0x20,     // an error-log entry and the task-error notice
    TLF_NONFATAL = 0x40,     // the error is not fatal
    TLF_FINAL = 0x80,        // the task's message in the task log
    TLF_ENDED = 0x100,       // the task's status leaves the status display
    TLF_HIGHLIGHT = 0x200,   // highlight the status-bar text
    TLF_MSGBOX = 0x400,      // a message box with the text
    TLF_QUIET = 0x800,       // no error notice, and no status line unless TLF_STATUS_QUIET
    TLF_STATUS_QUIET = 0x1000,
};

// One log line on its way to the UI thread.
struct TaskLogEntry {
    uint32_t flags = 0;
    time_t time = 0;          // when the line was made
    uint32_t tick = 0;        // tick count when it was logged
    uint32_t taskId = 0;      // 0: the line belongs to no task
    int32_t taskStart = 0;    // the task's start time (seconds since 1970)
    ChannelKey channel;
    std::string tag;
    std::string taskName;
    std::string serverName;
    std::string text;
    uint32_t extra = 0;
};

// A snapshot of one queued or running task for the task monitor.
struct TaskState {
    std::string name;
    std::string statusText;
    int state = 0;
    bool busy = false;
    int progress = 0;
    int32_t startTime = 0;
    uint32_t id = 0;
};

using TaskStateList = std::vector<TaskState>;

// A request for a server's credentials and, on its way back, the user's answer.
struct CredentialsRecord {
    ServerKey server;
    std::string serverText;
    std::string userName;
    std::string password;
    bool savePassword = false;
    bool retry = false;      // a previous log-in with the stored password was rejected
};

// A server certificate that did not verify, put to the user.
struct CertificateRecord {
    uint32_t sequencerId = 0;  // who asked (the answer goes back to it)
    ServerKey server;
    std::string host;
    std::string subject;
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
    std::string fingerprint;  // SHA-256
    std::string reason;       // why it did not verify, in the user's words
    bool nameMismatch = false; // it is for another host: the question defaults to No
};

// The status display: one status per task, the first task's shown in the status bar.
// UI thread.
class TaskStatusSink {
public:
    virtual ~TaskStatusSink() = default;
    virtual void OnLogLine(const TaskLogEntry& entry) = 0;
    virtual void SetStatusText(uint32_t taskId, const std::string& text, int percent) = 0;
    virtual void SetProgress(uint32_t taskId, int percent) = 0;
    virtual void SetFirstTask(uint32_t taskId) = 0;
};

// The task monitor's document while it exists. UI thread.
class TaskMonitorSink {
public:
    virtual ~TaskMonitorSink() = default;
    virtual void UpdateRows(std::shared_ptr<const TaskStateList> rows) = 0;
    virtual void SetStatusText(uint32_t taskId, const std::string& text) = 0;
    virtual void SetStatus(uint32_t taskId, const std::string& text, int progress) = 0;
    virtual void SetState(uint32_t taskId, int state, bool busy, int progress) = 0;
};

// The log window while it is open. UI thread.
class LogWindowSink {
public:
    virtual ~LogWindowSink() = default;
    virtual void AddLine(time_t time, const std::string& line) = 0;
};

// The error log and the task log. WriteError is called on the UI thread, WriteTask on
// the background thread; both only hand the item to the log's own thread.
class TaskLogWriter {
public:
    virtual ~TaskLogWriter() = default;
    virtual void WriteError(time_t time, uint32_t taskId, int32_t taskStart, const std::string& task,
                            const std::string& server, const std::string& message) = 0;
    virtual void WriteTask(uint32_t taskId, int32_t taskStart, time_t stopTime, const std::string& task, int result,
                           const std::string& message) = 0;
};

// Dial-up networking.
class DialUpService {
public:
    virtual ~DialUpService() = default;
    // 0 unusable, 1 not connected (also when dial-up is not used), 2 connected. Any thread.
    virtual int GetRasStatus() = 0;
    // Hangs up. UI thread.
    virtual void PostRasClose() = 0;
    // The idle hang-up check, once a second on the background thread.
    virtual void CheckRasIdleClose() = 0;
    // A new task that dials (queued by the caller). UI thread.
    virtual TaskBase* NewConnectTask() = 0;
};

// The start throttle of body tasks: Start and Stop on the UI thread, Request on the
// background thread.
class TaskThrottleService {
public:
    virtual ~TaskThrottleService() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Request() = 0;
};

// What the task manager asks of the program above it. UI thread.
class TaskMgrHost {
public:
    virtual ~TaskMgrHost() = default;
    // The program's error box (while one is showing, further calls only beep).
    virtual void ShowErrorMessage(const std::string& text) = 0;
    // An error-log entry of a task: the task-error dialog or the main frame's signal.
    virtual void NotifyTaskError(const TaskLogEntry& entry) = 0;
    // A task left the list with its result (TaskBase::Result): what showed its error
    // follows it.
    virtual void NotifyTaskEnded(uint32_t taskId, int result)
    {
        (void)taskId;
        (void)result;
    }
    // The online summary in the main frame's status area.
    virtual void SetOnlineStatusText(const std::string& text) = 0;
    // The password dialog for the record; returns the closing button (5100 OK).
    virtual int RunPasswordDlg(CredentialsRecord& record) = 0;
    // At least one SMTP server is configured.
    virtual bool HasSmtpServers() = 0;
};
