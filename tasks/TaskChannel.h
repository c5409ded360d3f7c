// One connection to one server, owned by the server's ActiveServer. A channel holds
// the socket, a stack of protocol machines and at most one task at a time. It turns
// every socket event, time-out and finished blocking call into an input for the
// current machine, decides on every failure whether to retry (and after how long) or
// to give up, and hands its log lines to its task, to the tasks waiting for its server
// or to the task manager. Background thread only, except the bodies of blocking calls.
#pragma once

#include "tasks/ServerKey.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskObj.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

class ActiveServer;
class ServerProps;
class TaskBase;
class WinSocket;

// The retry delay in seconds after the n-th failure in a row: the fixed period for
// method 0, otherwise (n × factor) ^ exponent. The options' preview of the delays
// calls it too, so what the user sees is what the channels wait.
uint32_t RetryDelaySeconds(uint32_t failures, int32_t method, int32_t fixedPeriod, double factor, double exponent);
// The same with [Online] RetryMethod, RetryFixedPeriod, RetryPeriodFactor and
// RetryPeriodExponent.
uint32_t RetryDelaySeconds(uint32_t failures);

class TaskChannel : public BGTaskObj {
public:
    enum State {
        CS_CONNECTING = 0,   // connecting for the first time, no task
        CS_RECONNECT = 1,    // waiting to reconnect after a failure, no task
        CS_BUSY = 2,         // busy with a task
        CS_RETRY_TASK = 3,   // waiting to retry with its task
        CS_AVAILABLE = 4,    // connected and idle
        CS_QUITTING = 5,     // the session ends; the task has been let go
        CS_FINISHED = 6,     // deleted at the next scheduling pass
    };

    // Quiet failures in a row that retry at once; later ones wait like other failures.
    static constexpr uint32_t kQuietRetries = 3;

    // A channel of the server (state 0, no task). Channels that no server owns exist
    // only as test doubles of the task messages.
    explicit TaskChannel(ActiveServer* server);
    ~TaskChannel() override;

    // The retry wait is over: the channel starts again.
    void CheckIdle() override;

    // ---- starting
    // Takes the task and runs its machine (or restarts the idle session machine with it).
    virtual void StartTask(const IdPair& pair, TaskBase* task);
    // Runs the server kind's session machine without a task.
    void StartSession();
    // Busy marks the channel busy first; the machine starts with the channel's task.
    void PushMachine(std::shared_ptr<StateMachine> machine, bool busy);

    // ---- inputs
    void Cycle(int kind);
    // A KICK or other input posted to the channel's own thread; it arrives only while
    // the current machine still stands where it stood.
    void PostCycle(int kind);
    virtual void DeliverCycle(const void* stateTable, int stateIndex, int inputKind);
    // Socket events.
    void OnOperationDone(int operation);
    void OnTimeout();
    void OnOperationError(int operation, int code);
    void OnException(int msgId, const std::string& text);
    void OnServerClose();
    void OnProgress(uint64_t bytes);

    // ---- failures: retry after a delay, or give up
    virtual void HandleError(bool fatal, bool quiet, const std::string& text);
    void Log(uint32_t level, const std::string& text);

    // ---- blocking calls
    void BeginExecWait();
    // Runs the current machine's function on a short-lived thread of its own.
    void StartExecThread(StateMachine::Function function);
    virtual void OnExecDone(bool failed, const std::string& text);
    // How exec threads are started (tests make it fail); null restores std::thread.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    static void SetThreadStarter(ThreadStarter starter);

    // ---- ending
    void CompleteTask();
    void Abandon();
    void AbortTask();
    // 1 when a blocking call keeps the task for now (cancel pending), otherwise 0.
    int CancelTask(uint32_t taskId, const IdPair& pair);
    // A session machine that finished a task and keeps its connection.
    void SetAvailable();
    // A session machine that sends its quit command.
    void ReleaseForQuit();
    void QuitSession();
    // Empties the stack, forgets the task, closes the socket; the channel is deleted
    // at the next scheduling pass.
    void Reset();
    // A waiting channel restarts at its next idle check.
    void RetryNow();

    // ---- queries
    ServerProps* GetServerProps();
    std::string GetServerName();
    std::string GetServerDescription();
    std::string GetLastLine() const;
    // Created (with its TCP socket) on first use.
    WinSocket* GetSocket();
    bool HasSocket() const { return m_socket != nullptr; }
    bool IsConnected() const;
    // Its socket was made for the server's address or port before the user changed it.
    bool HoldsOldAddress() const;
    bool HasTaskOrCannotLower();
    bool IsRetryingWithTask() const { return m_state == CS_RETRY_TASK; }
    void OnCredentials(bool ok);

    int GetChannelState() const { return m_state; }
    TaskBase* GetTask() const { return m_task; }
    const IdPair& GetRequestPair() const { return m_pair; }
    // The task's machine moved on to another request of the same task (the next one
    // it asked for on this connection): cancelling and failures now name that one.
    void SetRequestPair(const IdPair& pair) { m_pair = pair; }
    const ChannelKey& GetKey() const { return m_key; }
    ActiveServer* GetServer() const { return m_server; }
    StateMachineInput& GetInput() { return m_input; }
    // The front of the stack (null when empty) and the back.
    StateMachine* GetMachine() const { return m_machines.empty() ? nullptr : m_machines.front().get(); }
    StateMachine* GetOutermostMachine() const { return m_machines.empty() ? nullptr : m_machines.back().get(); }
    size_t GetMachineCount() const { return m_machines.size(); }
    bool IsRetryWaiting() const { return m_retryWait; }
    bool IsWaitingForExec() const { return m_execWait; }
    uint32_t GetFailureCount() const { return m_failures; }
    uint32_t GetRetryDelay() const { return m_retryDelay; }

private:
    class MySocket;
    struct ExecThread;

    bool ConnectionClosed();
    // A channel whose task ended is kept available for the server's next task.
    bool KeptForNextTask() const;
    // Lets the task go: its channel count drops and the channel forgets it.
    void ReleaseTask();
    void CloseSocket();
    void EndRetryWait();
    bool Tracing() const;
    void Trace(uint32_t level, const std::string& text);
    void WaitForExecThread();

    ActiveServer* m_server;
    int m_state = CS_CONNECTING;
    bool m_retryWait = false;
    ChannelKey m_key;
    IdPair m_pair;
    TaskBase* m_task = nullptr;
    uint32_t m_failures = 0;
    uint32_t m_quietFailures = 0;
    int64_t m_firstFailureMs = 0;
    uint32_t m_retryDelay = 0;
    int64_t m_idleSinceMs = 0;
    uint32_t m_addressGeneration = 0;  // the server's when the socket was made
    std::list<std::shared_ptr<StateMachine>> m_machines;
    MySocket* m_socket = nullptr;
    StateMachineInput m_input;
    std::shared_ptr<ExecThread> m_exec;
    bool m_execWait = false;
    bool m_closePending = false;
    bool m_cancelPending = false;
    bool m_execDiscard = false;  // the running call's answer is to be dropped
};
