// Test doubles and helpers for the task machinery: a UI loop of the test's own over the
// console application's pending events, the parts that show and record the work, a
// scheduler, and tasks that do what a test tells them.
#pragma once

#include "tasks/ChannelScheduler.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tasktest {

// Runs the UI thread's share: executes the task messages queued to the application
// until the condition holds; false when it did not within the time.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000);
// Executes what is queued to the application now and for a short while after.
void PumpFor(int ms);

// A message that runs a function on the receiving thread.
class CallMsg : public TaskMsg {
public:
    explicit CallMsg(std::function<void(TaskMgr*)> fn, std::string name = "CallMsg")
        : m_fn(std::move(fn)), m_name(std::move(name))
    {
    }
    void Execute(TaskMgr* mgr) override { m_fn(mgr); }
    std::string Describe() const override { return m_name; }

private:
    std::function<void(TaskMgr*)> m_fn;
    std::string m_name;
};

// Runs fn on "taskbg" and waits for it (the test thread does not pump meanwhile).
void RunOnBackground(const std::function<void(TaskMgr*)>& fn);

// Holds "taskbg" inside one message until Release.
class BackgroundLatch {
public:
    BackgroundLatch();
    ~BackgroundLatch() { Release(); }
    void Release();

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    bool m_done = false;
};

// A thread-safe list of lines.
class Journal {
public:
    void Add(const std::string& line);
    std::vector<std::string> Lines() const;
    size_t Count(const std::string& prefix) const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A machine without states of its own, for tests that only need a machine.
struct StatelessMachine : StateMachine {
    const StateTableRow* GetStateTable() const override;
};

// Tasks whose scheduling does what the test says; their deletion is journalled with
// the thread it happened on.
class FakeTask : public TaskBase {
public:
    using Action = std::function<void(FakeTask&)>;
    FakeTask(const std::string& name, int queuePriority = 0, Action onSchedule = {}, TaskOrder key = {20660, 0, 0});
    ~FakeTask() override;
    void Schedule() override;
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel*) override { return nullptr; }

    static Journal& Deleted();    // "name"
    static Journal& Scheduled();  // "name"
    static std::atomic<std::thread::id> s_deleteThread;

private:
    Action m_onSchedule;
};

class FakeScheduler : public ChannelScheduler {
public:
    using ChannelScheduler::ChannelScheduler;
    void BeginSchedule() override { ++passes; }
    int AssignChannel(const ServerKey& server, uint32_t taskId, int priority, TaskChannel** out) override;
    int ReleaseTask(uint32_t, const IdPair& pair) override
    {
        releases.Add(std::to_string(pair.first) + " " + std::to_string(pair.second));
        return releaseHolding.load();
    }
    void RetryNow(const ChannelKey& key) override;
    void UpdateCredentials(const CredentialsRecord& record, bool ok) override;
    void CountChannels(int& servers, int& channels) override
    {
        servers = serverCount;
        channels = channelCount;
    }
    bool AnyChannelOpen() override { return channelCount > 0; }
    void ClearServers() override;
    void ReloadOptions() override { ++reloads; }

    std::atomic<int> passes{0};
    std::atomic<int> reloads{0};
    std::atomic<int> assignResult{2};
    std::atomic<int> assignCalls{0};
    std::atomic<TaskChannel*> channel{nullptr};
    std::atomic<int> releaseHolding{0};
    std::atomic<int> serverCount{0};
    std::atomic<int> channelCount{0};
    Journal releases;  // "<first> <second>" of each release asked for
    Journal events;  // "retry <key>", "credentials <server> <user> <password> ok|cancel", "clear"
    std::function<void()> onClearServers;
};

// The status display, task monitor, log window, logs, throttle and host, journalling
// what reaches them.
class Recorder : public TaskStatusSink,
                 public TaskMonitorSink,
                 public LogWindowSink,
                 public TaskLogWriter,
                 public TaskThrottleService,
                 public TaskMgrHost {
public:
    void OnLogLine(const TaskLogEntry& entry) override;
    void SetStatusText(uint32_t taskId, const std::string& text, int percent) override;
    void SetProgress(uint32_t taskId, int percent) override;
    void SetFirstTask(uint32_t taskId) override;
    void UpdateRows(std::shared_ptr<const TaskStateList> rows) override;
    void SetStatusText(uint32_t taskId, const std::string& text) override;
    void SetStatus(uint32_t taskId, const std::string& text, int progress) override;
    void SetState(uint32_t taskId, int state, bool busy, int progress) override;
    void AddLine(time_t time, const std::string& line) override;
    void WriteError(time_t time, uint32_t taskId, int32_t taskStart, const std::string& task,
                    const std::string& server, const std::string& message) override;
    void WriteTask(uint32_t taskId, int32_t taskStart, time_t stopTime, const std::string& task, int result,
                   const std::string& message) override;
    void Start() override;
    void Stop() override;
    bool Request() override { return true; }
    void NotifyTaskError(const TaskLogEntry& entry) override;
    void SetOnlineStatusText(const std::string& text) override;
    int RunPasswordDlg(CredentialsRecord& record) override;
    void ShowErrorMessage(const std::string& text) override { log.Add("error " + text); }
    bool HasSmtpServers() override { return false; }

    Journal log;                                      // every call, one line each
    std::shared_ptr<const TaskStateList> rows;        // the monitor's last rows
    std::function<int(CredentialsRecord&)> password;  // the password dialog
    std::function<void()> onThrottleStart, onThrottleStop;
};

// Registers a fake scheduler (returned) and the recorder as every sink, the throttle
// and the host, and starts the task manager; the second stops it and takes them back.
FakeScheduler* StartTaskMgrWithDoubles(Recorder& recorder);
void StopTaskMgrWithDoubles();
// The same with the task manager's real scheduler (no throttle): channels run.
void StartTaskMgrWithRecorder(Recorder& recorder);

// A started task manager with the doubles registered and the test's UI strings.
class TaskMgrFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The journalled lines beginning with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const;

    TaskMgr* mgr = nullptr;
    FakeScheduler* scheduler = nullptr;
    Recorder recorder;
};

} // namespace tasktest
