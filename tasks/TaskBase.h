// Tasks: the units of background work that the task manager queues, schedules onto
// channels and retires. A task is created on the UI thread, lives on the background
// thread from its queueing to its retirement, and is deleted on the UI thread.
#pragma once

#include "tasks/ServerKey.h"
#include "tasks/TaskObj.h"
#include "tasks/TaskServices.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class StateMachine;
class TaskChannel;
class UpdateStatusTaskMsg;

// Names a task's job: equal keys are the same job. Kind is fixed by the task class; the
// other two fields name what the task works on.
struct TaskOrder {
    int32_t kind = 0;
    uint32_t first = 0;
    uint32_t second = 0;

    bool operator==(const TaskOrder&) const = default;
    bool operator<(const TaskOrder& o) const
    {
        if (kind != o.kind)
            return kind < o.kind;
        if (first != o.first)
            return first < o.first;
        return second < o.second;
    }
};

struct TaskOrderHash {
    size_t operator()(const TaskOrder& key) const { return uint32_t(key.kind) ^ key.first ^ key.second; }
};

// Task kinds of the program's task classes.
enum TaskKind : int32_t {
    TK_GETGROUPS = 20449,
    TK_HEADERS = 20450,
    TK_BODY = 20452,
    TK_POSTARTICLE = 20453,
    TK_GETMAIL = 20455,
    TK_SENDMAIL = 20621,
    TK_RASCONNECT = 20622,
    TK_MSG = 20660,
    TK_CHECKUPDATE = 20803,
    TK_GETIMAGES = 20877,
};

class TaskBase : public TaskObj {
public:
    enum State { TS_WAITING = 0, TS_PAUSED = 1, TS_DONE = 2 };
    enum Result { TR_SUCCEEDED = 0, TR_FAILED = 1, TR_CANCELLED = 2 };
    // The queue priority that puts a task in front of every other.
    static constexpr int kFirstInQueue = 6;

    TaskBase(const TaskOrder& key, std::string name, int channelPriority, int queuePriority);
    ~TaskBase() override;

    // Background thread, while the task waits: asks for what it needs to run.
    virtual void Schedule() = 0;
    // The task's protocol machine for a channel that starts the task.
    virtual std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) = 0;
    // A channel error: the base hands it to the channel's decision (retried only for
    // message 12400, a TLS record failure).
    virtual void OnChannelError(TaskChannel* channel, int msgId, const std::string& text);
    // The channel's machine ended with a status; a status other than 0 fails the task.
    virtual int OnMachineDone(TaskChannel* channel, int status);
    virtual void Fail(const std::string& text);
    virtual void Complete(TaskChannel* channel);
    // Bytes moved by a channel's socket.
    virtual void OnProgress(uint32_t bytes);
    // Background thread, when the task enters the task manager.
    virtual void OnQueued();
    // Asked to cancel; false refuses.
    virtual bool Cancel();

    // Background thread, from the task manager: registers the task and runs OnQueued; a
    // failure of OnQueued fails the task.
    void EnterTaskMgr(TaskMgr* mgr);
    void SetDone();
    // Asks for a scheduling pass at once.
    void Notify();
    // 0 assigned (channel set), 1 wait, 3 wait while the server retries, 2 (or other)
    // the server cannot be used.
    int RequestChannel(const ServerRequest& request, TaskChannel** channel);
    void SetProgress(int progress);
    void BeginBusy();
    void EndBusy();
    void SetPaused(bool pause);
    void RequestCancel();
    void ChannelReleased();
    void ReleaseChannels(const IdPair& pair);
    void Log(uint32_t flags, const std::string& text);
    void LogEx(uint32_t flags, const ChannelKey& channel, const std::string& serverName, const std::string& text,
               uint32_t extra);
    // The task's temporary file in the data directory: "task%08lx.tmp" of its id.
    std::string TempFilePath() const;
    TaskState MakeState() const;
    bool HasPendingStatus() const { return m_statusPending || m_progressPending; }
    void AddStatus(UpdateStatusTaskMsg& msg);

    const TaskOrder& GetKey() const { return m_key; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetStatusText() const { return m_statusText; }
    const std::string& GetFinalMessage() const { return m_finalMessage; }
    // Whether a line of the task went to the error log.
    bool HasLoggedError() const { return m_errorLogged; }
    int32_t GetStartTime() const { return m_startTime; }
    int GetChannelPriority() const { return m_channelPriority; }
    int GetQueuePriority() const { return m_queuePriority; }
    int GetState() const { return m_state; }
    int GetResult() const { return m_result; }
    int GetProgress() const { return m_progress; }
    bool IsBusy() const { return m_busyCount > 0; }

protected:
    // A task that goes on after a failure or a cancel request sets its result itself.
    void SetResult(int result) { m_result = result; }

private:
    void SendState();

    TaskOrder m_key;
    int32_t m_startTime;
    int m_channelPriority;
    int m_queuePriority;
    int m_state = TS_WAITING;
    std::string m_name;
    std::string m_statusText;
    std::string m_finalMessage;
    int m_result = TR_SUCCEEDED;
    int m_progress = 0;
    uint32_t m_busyCount = 0;
    bool m_statusPending = false;
    bool m_progressPending = false;
    bool m_errorLogged = false;
    uint32_t m_releaseCount = 0;
};

// A task that runs on one channel of one server, taken once and kept to the end.
class SingleServerTask : public TaskBase {
public:
    SingleServerTask(const TaskOrder& key, std::string name, int channelPriority, int queuePriority,
                     const ServerKey& server);

    void Schedule() override;
    virtual ServerRequest GetServerRequest() const;
    // The task wants a channel (of the server its request names then) at the next
    // scheduling pass; a task that works server after server asks once per server.
    void RequestChannelAgain();
    // The task no longer wants a channel.
    void CancelChannelRequest();

    const ServerKey& GetServer() const { return m_server; }
    TaskChannel* GetChannel() const { return m_channel; }

private:
    ServerKey m_server;
    bool m_needsChannel = true;
    TaskChannel* m_channel = nullptr;
};

// A log window line of a task (flags 6).
void TaskLogLine(TaskBase* task, const std::string& text);
