// The messages of the task machinery. "To BG" messages run on the background thread
// "taskbg", "to UI" messages on the UI thread. Messages for channels and state
// machines carry the target's id (or a weak reference), so one that arrives after its
// target is gone does nothing.
#pragma once

#include "tasks/ServerKey.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMsg.h"
#include "tasks/TaskServices.h"

#include <memory>
#include <string>
#include <vector>

// To BG: a new task for the task list.
class QueueTaskTaskMsg : public TaskMsg {
public:
    explicit QueueTaskTaskMsg(TaskBase* task);
    // Deleted unexecuted (the task manager was not running): the task goes, and on the
    // UI thread its job is no longer queued.
    ~QueueTaskTaskMsg() override;
    void Execute(TaskMgr* mgr) override;
    std::string Describe() const override;

private:
    std::unique_ptr<TaskBase> m_task;
};

// To UI: a retired task, deleted there.
class DeleteTaskTaskMsg : public TaskMsg {
public:
    explicit DeleteTaskTaskMsg(std::unique_ptr<TaskBase> task) : m_task(std::move(task)) {}
    // Deleted unexecuted: the task is deleted all the same.
    ~DeleteTaskTaskMsg() override;
    void Execute(TaskMgr* mgr) override;
    std::string Describe() const override;

private:
    std::unique_ptr<TaskBase> m_task;
};

// To BG: cancels one task, or every task (id 0), optionally dropping idle connections.
class CancelTaskMsg : public TaskMsg {
public:
    CancelTaskMsg(uint32_t taskId, bool disconnect) : m_taskId(taskId), m_disconnect(disconnect) {}
    void Execute(TaskMgr* mgr) override;

private:
    uint32_t m_taskId;
    bool m_disconnect;
};

// To BG: pauses or resumes one task, or every task (id 0).
class PauseResumeTaskMsg : public TaskMsg {
public:
    PauseResumeTaskMsg(uint32_t taskId, bool pause) : m_taskId(taskId), m_pause(pause) {}
    void Execute(TaskMgr* mgr) override;

private:
    uint32_t m_taskId;
    bool m_pause;
};

// To BG: moves the task monitor's selected rows to a row position.
class MoveTasksTaskMsg : public TaskMsg {
public:
    struct Row {
        uint32_t taskId;
        bool move;
    };
    MoveTasksTaskMsg(int position, std::vector<Row> rows) : m_position(position), m_rows(std::move(rows)) {}
    void Execute(TaskMgr* mgr) override;

    int GetPosition() const { return m_position; }
    std::vector<Row>& GetRows() { return m_rows; }

private:
    int m_position;
    std::vector<Row> m_rows;
};

// To BG: retries waiting channels now; the empty key means all.
class RetryTaskMsg : public TaskMsg {
public:
    explicit RetryTaskMsg(const ChannelKey& key) : m_key(key) {}
    void Execute(TaskMgr* mgr) override;

private:
    ChannelKey m_key;
};

// To BG: every server reloads its options.
class UpdateServerPropsTaskMsg : public TaskMsg {
public:
    void Execute(TaskMgr* mgr) override;
};

// To BG: the task monitor's document wants the task list.
class InitDocTaskMsg : public TaskMsg {
public:
    void Execute(TaskMgr* mgr) override;
};

// To UI: the task list for the task monitor's document.
class UpdateDocTaskMsg : public TaskMsg {
public:
    explicit UpdateDocTaskMsg(std::shared_ptr<const TaskStateList> rows) : m_rows(std::move(rows)) {}
    void Execute(TaskMgr* mgr) override;

private:
    std::shared_ptr<const TaskStateList> m_rows;
};

// To UI: the first task of the list (0 when it is empty), whose status the status bar shows.
class UpdateFirstTaskMsg : public TaskMsg {
public:
    explicit UpdateFirstTaskMsg(uint32_t taskId) : m_taskId(taskId) {}
    void Execute(TaskMgr* mgr) override;

private:
    uint32_t m_taskId;
};

// To BG: arms the tasks-done signal.
class ArmSignalTasksDoneTaskMsg : public TaskMsg {
public:
    void Execute(TaskMgr* mgr) override;
};

// To UI: the task list is empty; fires the tasks-done signal.
class SignalTasksDoneTaskMsg : public TaskMsg {
public:
    void Execute(TaskMgr* mgr) override;
};

// To UI: the online summary.
class UpdateOnlineStatusTaskMsg : public TaskMsg {
public:
    UpdateOnlineStatusTaskMsg(bool detailed, int count, int servers = 0, int channels = 0)
        : m_detailed(detailed), m_count(count), m_servers(servers), m_channels(channels)
    {
    }
    void Execute(TaskMgr* mgr) override;

private:
    bool m_detailed;
    int m_count;  // -1 no task and no connection, 0 no task, else the number of tasks
    int m_servers;
    int m_channels;
};

// To UI: the status lines and progress of the tasks that changed in the last second.
class UpdateStatusTaskMsg : public TaskMsg {
public:
    struct Entry {
        uint32_t taskId;
        std::string text;
        int progress;
    };
    explicit UpdateStatusTaskMsg(size_t capacity) : m_capacity(capacity) { m_entries.reserve(capacity); }
    void Execute(TaskMgr* mgr) override;

    // An entry beyond the capacity is dropped.
    void Add(uint32_t taskId, const std::string& text, int progress);
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    size_t m_capacity;
    std::vector<Entry> m_entries;
};

// To UI: a task's state, busy flag and progress changed.
class LogStateTaskMsg : public TaskMsg {
public:
    LogStateTaskMsg(uint32_t taskId, int state, bool busy, int progress)
        : m_taskId(taskId), m_state(state), m_busy(busy), m_progress(progress)
    {
    }
    void Execute(TaskMgr* mgr) override;

private:
    uint32_t m_taskId;
    int m_state;
    bool m_busy;
    int m_progress;
};

// To UI: one log line to route to its destinations. Never traced, so that tracing a log
// message cannot make another one.
class LogTaskMsg : public TaskMsg {
public:
    explicit LogTaskMsg(TaskLogEntry entry) : m_entry(std::move(entry)) {}
    void Execute(TaskMgr* mgr) override;
    std::string Describe() const override { return std::string(); }

    const TaskLogEntry& GetEntry() const { return m_entry; }

private:
    TaskLogEntry m_entry;
};

// To UI: a server asks for credentials (an empty request only restarts the prompt queue).
class GetCredentialsTaskMsg : public TaskMsg {
public:
    explicit GetCredentialsTaskMsg(CredentialsRecord record) : m_record(std::move(record)) {}
    void Execute(TaskMgr* mgr) override;

private:
    CredentialsRecord m_record;
};

// To BG: the user's answer to a credentials prompt.
class HaveCredentialsTaskMsg : public TaskMsg {
public:
    HaveCredentialsTaskMsg(CredentialsRecord record, bool ok) : m_record(std::move(record)), m_ok(ok) {}
    void Execute(TaskMgr* mgr) override;

private:
    CredentialsRecord m_record;
    bool m_ok;
};

// To BG: runs a channel's machine with an input, when the machine is still where it
// was when the cycle was posted.
class CycleChannelTaskMsg : public TaskObjTaskMsg<TaskChannel> {
public:
    CycleChannelTaskMsg(uint32_t channelId, const void* stateTable, int stateIndex, int inputKind)
        : TaskObjTaskMsg(channelId), m_stateTable(stateTable), m_stateIndex(stateIndex), m_inputKind(inputKind)
    {
    }
    void DeliverTo(TaskChannel* channel) override;

private:
    const void* m_stateTable;
    int m_stateIndex;
    int m_inputKind;
};

// To BG: a blocking call made for a channel has ended.
class ThreadDoneChannelTaskMsg : public TaskObjTaskMsg<TaskChannel> {
public:
    ThreadDoneChannelTaskMsg(uint32_t channelId, bool failed, std::string text)
        : TaskObjTaskMsg(channelId), m_failed(failed), m_text(std::move(text))
    {
    }
    void DeliverTo(TaskChannel* channel) override;

private:
    bool m_failed;
    std::string m_text;
};

// To a worker thread: a blocking call of a machine, made while its channel waits. The
// message holds the machine, so the machine outlives the call even when its channel
// is destroyed meanwhile.
class StateMachineThreadExecMsg : public TaskMsg {
public:
    StateMachineThreadExecMsg(uint32_t channelId, std::shared_ptr<StateMachine> machine, StateMachine::Function fn)
        : m_channelId(channelId), m_machine(std::move(machine)), m_function(fn)
    {
    }
    void Execute(TaskMgr* mgr) override;

private:
    uint32_t m_channelId;
    std::shared_ptr<StateMachine> m_machine;
    StateMachine::Function m_function;
};

// To UI: a call of a machine made on the UI thread while its channel waits; nothing
// when the machine is gone.
class StateMachineFGExecMsg : public FGExecMsg {
public:
    StateMachineFGExecMsg(uint32_t channelId, std::weak_ptr<StateMachine> machine, StateMachine::Function fn)
        : FGExecMsg(channelId), m_machine(std::move(machine)), m_function(fn)
    {
    }
    void Run() override;

private:
    std::weak_ptr<StateMachine> m_machine;
    StateMachine::Function m_function;
};
