#include "tasks/TaskChannel.h"

#include "base/Format.h"
#include "base/XError.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tasks/ChannelScheduler.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"
#include "tasks/TaskThread.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/WinSockErrors.h"
#include "tasks/net/WinSocket.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

constexpr uint32_t kChMsgIdleClosed = 10505;
constexpr uint32_t kChMsgClosed = 10506;
constexpr uint32_t kChMsgTimeout = 10507;
constexpr uint32_t kChMsgSocketError = 12029;
constexpr uint32_t kChMsgRetryInOne = 11827;
constexpr uint32_t kChMsgRetryLater = 11829;
constexpr uint32_t kChMsgRetryNow = 11839;
constexpr uint32_t kChMsgThreadFailed = 11852;
constexpr int kChMsgTlsRecord = 12400;
constexpr uint32_t kChExecJoinMs = 10000;

// Levels of the task log (flags of TaskLogFlags).
constexpr uint32_t kChLevelProtocol = TLF_LOGWIN;
constexpr uint32_t kChLevelTrace = TLF_TRACE;
// Status line, log window, task monitor, start-log commit.
constexpr uint32_t kChLevelAnnounce = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_COMMIT;
constexpr uint32_t kChLevelFatal = TLF_ERRORLOG;
constexpr uint32_t kChLevelNonFatal = TLF_ERRORLOG | TLF_NONFATAL;

std::mutex g_execStarterLock;
TaskChannel::ThreadStarter g_execStarter;

std::thread StartExecThreadBody(std::function<void()> body)
{
    TaskChannel::ThreadStarter starter;
    {
        std::lock_guard<std::mutex> guard(g_execStarterLock);
        starter = g_execStarter;
    }
    return starter ? starter(std::move(body)) : std::thread(std::move(body));
}

// Two request pairs match when each of their ids is equal or is -1 in either pair.
bool RequestPairsMatch(const IdPair& a, const IdPair& b)
{
    auto same = [](int32_t x, int32_t y) { return x == y || x == -1 || y == -1; };
    return same(a.first, b.first) && same(a.second, b.second);
}

} // namespace

uint32_t RetryDelaySeconds(uint32_t failures, int32_t method, int32_t fixedPeriod, double factor, double exponent)
{
    if (method == 0)
        return uint32_t(std::clamp<int32_t>(fixedPeriod, 0, 86400));
    // fmax/fmin rather than clamp: a setting that reads as "nan" takes the lower
    // bound instead of passing through both.
    factor = std::fmin(std::fmax(factor, 1.0), 100.0);
    exponent = std::fmin(std::fmax(exponent, 1.0), 5.0);
    double delay = std::pow(double(failures) * factor, exponent);
    return uint32_t(std::fmin(std::fmax(delay, 0.0), 2147483.0));
}

uint32_t RetryDelaySeconds(uint32_t failures)
{
    return RetryDelaySeconds(failures, GetParamInt(PRM_Online_RetryMethod), GetParamInt(PRM_Online_RetryFixedPeriod),
                             GetParamReal(PRM_Online_RetryPeriodFactor), GetParamReal(PRM_Online_RetryPeriodExponent));
}

// ---- the socket: every event of the connection reaches the channel

class TaskChannel::MySocket : public WinSocket {
public:
    MySocket(WinSockSession* session, TaskChannel* channel) : WinSocket(session), m_channel(channel) {}

protected:
    void OnError(int, const XError& error) override { m_channel->OnException(error.GetMsgId(), error.GetText()); }
    void OnWinSockError(int, int error) override { m_channel->OnOperationError(GENERIC, error); }
    void OnClose() override
    {
        WinSocket::OnClose();
        m_channel->OnServerClose();
    }
    void OnOperationDone(Op op) override { m_channel->OnOperationDone(op); }
    void OnTimeout(Op) override { m_channel->OnTimeout(); }
    void OnOperationError(Op op, int error) override { m_channel->OnOperationError(op, error); }
    void OnProgress(size_t bytesSent) override { m_channel->OnProgress(bytesSent); }

private:
    TaskChannel* m_channel;
};

// A blocking call on a short-lived thread. The thread holds its machine and this
// record, so both outlive the call whatever the channel does meanwhile.
struct TaskChannel::ExecThread {
    std::thread thread;
    std::shared_ptr<StateMachine> machine;
    StateMachine::Function function = nullptr;
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
};

void TaskChannel::SetThreadStarter(ThreadStarter starter)
{
    std::lock_guard<std::mutex> guard(g_execStarterLock);
    g_execStarter = std::move(starter);
}

// ---- life

TaskChannel::TaskChannel(ActiveServer* server) : m_server(server)
{
    m_key = ChannelKey(server ? server->GetKey() : ServerKey(), GetId());
}

TaskChannel::~TaskChannel()
{
    WaitForExecThread();
    if (m_socket)
        m_socket->Release(true);
    if (m_retryWait)
        m_taskMgr->AddRetryingChannels(-1);
}

bool TaskChannel::Tracing() const { return m_taskMgr->IsLogging(true); }

void TaskChannel::Trace(uint32_t level, const std::string& text)
{
    if (m_taskMgr->IsLogging(level == kChLevelTrace))
        Log(level, text);
}

// ---- starting

void TaskChannel::StartTask(const IdPair& pair, TaskBase* task)
{
    m_pair = pair;
    m_task = task;
    m_state = CS_BUSY;
    m_failures = 0;
    m_quietFailures = 0;
    task->BeginBusy();
    if (Tracing())
        Trace(kChLevelTrace, Format("Start Task %.100s", task->GetName().c_str()));
    if (m_machines.empty()) {
        PushMachine(task->CreateStateMachine(this), true);
    } else {
        // Held here: a start that fails empties the stack under the machine's feet.
        std::shared_ptr<StateMachine> machine = m_machines.front();
        machine->Start(this, task);
    }
}

void TaskChannel::StartSession()
{
    m_failures = 0;
    m_quietFailures = 0;
    PushMachine(m_server->NewSessionMachine(), false);
}

void TaskChannel::PushMachine(std::shared_ptr<StateMachine> machine, bool busy)
{
    if (!machine) {
        // A task or server kind without a machine: nothing could ever end the work.
        HandleError(true, false, XError(MakeXErrorCode(2, 198, 1270), -1).GetText());
        return;
    }
    if (busy)
        m_state = CS_BUSY;
    m_machines.push_front(machine);
    machine->Start(this, m_task);
}

// ---- inputs

void TaskChannel::Cycle(int kind)
{
    m_input.kind = kind;
    // Held here: a handler that fails the channel empties the stack under its own feet.
    std::shared_ptr<StateMachine> machine = m_machines.empty() ? nullptr : m_machines.front();
    if (Tracing()) {
        std::string description;
        if (kind == OPDONE)
            description = WinSocket::OpName(m_input.operation);
        else if (kind == OPERROR)
            description = m_input.errorText;
        else if (kind == RESPONSE)
            description = Format("%u", m_input.code);
        Trace(kChLevelTrace, Format("State:%s Input:%s %.200s", machine ? machine->GetStateName() : "DEAD STATE MACHINE",
                                  StateInputKindName(kind), description.c_str()));
    }
    if (machine) {
        std::string text;
        if (RunCatching([&] { machine->Dispatch(&m_input); }, text))
            OnException(-1, text);
    }
    if (m_machines.empty())
        return;
    StateMachine* current = m_machines.front().get();
    if (Tracing())
        Trace(kChLevelTrace, Format("NewState:%s", current->GetStateName()));
    if (!current->IsFinished())
        return;
    std::shared_ptr<StateMachine> done = m_machines.front();
    m_machines.pop_front();
    if (!m_machines.empty() && IsConnected()) {
        Cycle(STATEDONE);
    } else if (m_machines.empty() && KeptForNextTask()) {
        // The start throttle spaces out the making of channels, not their use: the
        // next task of the server takes this one at once.
        CompleteTask();
        m_state = CS_AVAILABLE;
        m_taskMgr->RequestSchedule(true);
    } else {
        CompleteTask();
        Reset();
    }
}

bool TaskChannel::KeptForNextTask() const
{
    // Only a throttled server's channels without a session: they hold no connection,
    // and making a new one would wait out the throttle's period.
    const ServerProps* props = m_server ? m_server->GetProps() : nullptr;
    return props && props->IsThrottled() && !m_server->HasSessionMachine() && !m_socket && !m_retryWait;
}

void TaskChannel::PostCycle(int kind)
{
    StateMachine* machine = GetMachine();
    m_taskMgr->PostToBackground(new CycleChannelTaskMsg(GetId(), machine ? machine->GetTable() : nullptr,
                                                        machine ? machine->GetState() : 0, kind));
}

void TaskChannel::DeliverCycle(const void* stateTable, int stateIndex, int inputKind)
{
    // A kick for a state the machine has left, or for a machine that is no longer
    // current, is stale.
    StateMachine* machine = GetMachine();
    if (machine && machine->GetTable() == stateTable && machine->GetState() == stateIndex)
        Cycle(inputKind);
}

void TaskChannel::OnOperationDone(int operation)
{
    m_input.operation = operation;
    if (operation != WinSocket::RECEIVELINE) {
        Cycle(OPDONE);
        return;
    }
    std::string line = GetLastLine();
    bool logging = m_taskMgr->IsLogging(false);
    if (m_machines.empty()) {
        if (logging)
            Log(kChLevelProtocol, Format("   >%.100s DEAD STATE MACHINE", line.c_str()));
        return;
    }
    if (logging)
        Log(kChLevelProtocol, Format("   >%.100s", line.c_str()));
    std::shared_ptr<StateMachine> machine = m_machines.front();
    int kind = 0;
    std::string text;
    if (RunCatching([&] { kind = machine->ParseResponse(line, &m_input); }, text))
        OnException(-1, text);
    else if (kind != 0)
        Cycle(kind);
}

void TaskChannel::OnTimeout()
{
    m_input.errorText = FormatMsg(kChMsgTimeout);
    m_input.errorKind = ERRKIND_TIMEOUT;
    Cycle(OPERROR);
}

void TaskChannel::OnOperationError(int operation, int code)
{
    m_input.operation = operation;
    m_input.errorText = FormatMsg(kChMsgSocketError, GetServerDescription().c_str(), WinSockErrorText(code).c_str());
    m_input.errorKind = code;
    Cycle(OPERROR);
}

void TaskChannel::OnException(int msgId, const std::string& text)
{
    if (m_task)
        m_task->OnChannelError(this, msgId, text);
    else
        HandleError(msgId != kChMsgTlsRecord, false, text);
}

void TaskChannel::OnServerClose()
{
    if (m_execWait)
        m_closePending = true;
    else
        ConnectionClosed();
}

bool TaskChannel::ConnectionClosed()
{
    StateMachine* machine = GetMachine();
    int r = machine ? machine->IsIdleState() : 0;
    if (r == 0) {
        std::string lasting;
        if (machine && machine->IsLastingClose(lasting))
            HandleError(true, false, lasting);
        else
            HandleError(false, false, FormatMsg(kChMsgClosed));
    } else if (r == 1) {
        Log(kChLevelProtocol, FormatMsg(kChMsgIdleClosed));
        Reset();
    }
    return r != 2;
}

void TaskChannel::OnProgress(uint64_t bytes)
{
    if (m_task)
        m_task->OnProgress(uint32_t(bytes));
}

// ---- failures

void TaskChannel::HandleError(bool fatal, bool quiet, const std::string& text)
{
    // The update server is asked once; a failure there is never worth a retry.
    if (m_key.server.kind == SK_UPDATE)
        fatal = true;
    int64_t now = taskclock::NowMs();
    if (m_failures == 0)
        m_firstFailureMs = now;
    ++m_failures;
    uint32_t delay = RetryDelaySeconds(m_failures);
    // A server that keeps failing quietly (a refused log-in, a dropped TLS record)
    // would otherwise be retried at once for ever.
    if (quiet && ++m_quietFailures > kQuietRetries)
        quiet = false;
    // Nor is it the user's business: the update check reports its own outcome, and
    // a machine without the alert server in reach must not meet an error notice.
    if (m_key.server.kind == SK_UPDATE)
        quiet = true;
    if (!fatal && !quiet) {
        if (!GetParamBool(PRM_Online_Retry))
            fatal = true;
        else if (now + int64_t(delay) * 1000 - m_firstFailureMs > int64_t(GetParamInt(PRM_Online_RetryMaxDuration)) * 1000)
            fatal = true;
    }

    bool lowLevel = false;
    bool letGo = false;
    if (m_state == CS_CONNECTING || m_state == CS_RECONNECT) {
        if (fatal && m_server)
            m_server->FailWaiters(this);
    } else if (m_state == CS_BUSY || m_state == CS_RETRY_TASK) {
        if (m_task) {
            int status = m_task->OnMachineDone(this, fatal ? 1 : 0);
            if (status == 3) {
                // The task has let this channel go; the channel retries on its own.
                // It lets the task go once the error is logged, so that the error
                // names the task whose work it cut.
                letGo = true;
                fatal = false;
            } else {
                fatal = status != 0;
            }
        }
    } else {
        fatal = true;
        lowLevel = true;
    }

    std::string message;
    if (fatal) {
        message = text;
        m_retryDelay = 0;
    } else {
        m_retryDelay = quiet ? 0 : delay;
        uint32_t id = m_retryDelay == 0 ? kChMsgRetryNow : m_retryDelay == 1 ? kChMsgRetryInOne : kChMsgRetryLater;
        unsigned long attempt = m_failures + 1;
        message = FormatMsg(id, text.c_str(), m_retryDelay == 0 ? attempt : (unsigned long)m_retryDelay, attempt);
    }
    if (lowLevel) {
        Log(kChLevelTrace, message);
    } else {
        // The update check's task keeps the text of its quiet end as its final message.
        Log(kChLevelAnnounce | (fatal && m_key.server.kind == SK_UPDATE ? TLF_FINAL : 0u), message);
        if (!quiet)
            Log(fatal ? kChLevelFatal : kChLevelNonFatal, text);
    }
    if (letGo)
        ReleaseTask();

    if (fatal) {
        if (m_task)
            ReleaseTask();
        Reset();
        return;
    }
    m_state = (m_state == CS_CONNECTING || m_state == CS_RECONNECT || !m_task) ? CS_RECONNECT : CS_RETRY_TASK;
    // A blocking call still running answers machines that are gone now; the retry
    // waits for it to return.
    if (m_execWait)
        m_execDiscard = true;
    CloseSocket();
    m_machines.clear();
    if (!m_retryWait) {
        m_retryWait = true;
        m_taskMgr->AddRetryingChannels(1);
    }
    StartIdleChecks();
    m_idleSinceMs = taskclock::NowMs();
}

void TaskChannel::CheckIdle()
{
    if (!m_retryWait || m_execWait || taskclock::NowMs() - m_idleSinceMs < int64_t(m_retryDelay) * 1000)
        return;
    EndRetryWait();
    if (std::shared_ptr<StateMachine> session = m_server->NewSessionMachine())
        PushMachine(std::move(session), false);
    else if (m_task)
        PushMachine(m_task->CreateStateMachine(this), true);
    else
        Reset();
}

void TaskChannel::EndRetryWait()
{
    if (!m_retryWait)
        return;
    m_retryWait = false;
    StopIdleChecks();
    m_taskMgr->AddRetryingChannels(-1);
}

void TaskChannel::RetryNow()
{
    if (!m_retryWait)
        return;
    m_failures = 0;
    m_quietFailures = 0;
    m_retryDelay = 0;
}

void TaskChannel::Log(uint32_t level, const std::string& text)
{
    std::string server = GetServerDescription();
    if (m_task) {
        m_task->LogEx(level, m_key, server, text, m_retryDelay);
        return;
    }
    if (level != kChLevelTrace && level != kChLevelProtocol && (m_state == CS_CONNECTING || m_state == CS_RECONNECT) &&
        m_server && m_server->Log(level, m_key, server, text, m_retryDelay))
        return;
    m_taskMgr->LogTask(level, 0, 0, m_key, std::string(), server, text, m_retryDelay);
}

// ---- blocking calls

void TaskChannel::BeginExecWait()
{
    m_execWait = true;
    m_closePending = false;
    m_cancelPending = false;
}

void TaskChannel::StartExecThread(StateMachine::Function function)
{
    auto exec = std::make_shared<ExecThread>();
    exec->machine = m_machines.front();
    exec->function = function;
    uint32_t channelId = GetId();
    TaskMgr* mgr = m_taskMgr;
    auto body = [exec, channelId, mgr] {
        LowerThreadPriority(-1);
        std::string text;
        bool failed = RunCatching([&] { (exec->machine.get()->*exec->function)(); }, text);
        mgr->PostThreadDone(channelId, failed, text);
        std::lock_guard<std::mutex> guard(exec->lock);
        exec->finished = true;
        exec->ended.notify_all();
    };
    BeginExecWait();
    try {
        exec->thread = StartExecThreadBody(std::move(body));
    } catch (...) {
        // No thread, so no THREADDONE will ever come: the channel fails now instead
        // of waiting for it.
        XError error(MakeXErrorCode(2, 198, 3791), kChMsgThreadFailed);
        m_taskMgr->LogException(error.GetText());
        OnExecDone(true, error.GetText());
        return;
    }
    m_exec = exec;
    if (Tracing())
        Trace(kChLevelTrace, Format("Start thread handle=%lx", (unsigned long)exec->thread.native_handle()));
}

void TaskChannel::WaitForExecThread()
{
    std::shared_ptr<ExecThread> exec = std::move(m_exec);
    if (!exec || !exec->thread.joinable())
        return;
    bool finished;
    {
        std::unique_lock<std::mutex> guard(exec->lock);
        finished = exec->ended.wait_for(guard, std::chrono::milliseconds(kChExecJoinMs), [&] { return exec->finished; });
    }
    if (finished)
        exec->thread.join();
    else
        exec->thread.detach();
}

void TaskChannel::OnExecDone(bool failed, const std::string& text)
{
    WaitForExecThread();
    m_execWait = false;
    if (m_execDiscard) {
        // The channel failed meanwhile and waits to retry with machines of its own:
        // the answer belongs to none of them.
        m_execDiscard = false;
        m_cancelPending = m_closePending = false;
        return;
    }
    if (m_cancelPending) {
        m_cancelPending = false;
        // The task manager resets the channel when it then releases the task; a task
        // already let go (retired) left that to the channel.
        if (m_task)
            m_task->ChannelReleased();
        else
            Reset();
    } else if (failed) {
        HandleError(true, false, text);
    } else if (m_closePending) {
        m_closePending = false;
        if (!ConnectionClosed())
            Cycle(THREADDONE);
    } else {
        Cycle(THREADDONE);
    }
}

// ---- ending

void TaskChannel::ReleaseTask()
{
    TaskBase* task = m_task;
    m_task = nullptr;
    m_pair = IdPair();
    if (task)
        task->EndBusy();
}

void TaskChannel::CompleteTask()
{
    if (!m_task)
        return;
    m_task->Complete(this);
    ReleaseTask();
}

void TaskChannel::Abandon()
{
    if (m_task) {
        m_task->OnMachineDone(this, 2);
        ReleaseTask();
    }
    Reset();
}

void TaskChannel::AbortTask()
{
    if (TaskBase* task = m_task) {
        ReleaseTask();
        task->RequestCancel();
    } else if (m_server) {
        m_server->CancelWaiters();
    }
    Reset();
}

int TaskChannel::CancelTask(uint32_t taskId, const IdPair& pair)
{
    if (!m_task || m_task->GetId() != taskId || !RequestPairsMatch(m_pair, pair))
        return 0;
    if (m_execWait) {
        m_cancelPending = true;
        // A finished task is deleted now, whatever the call still does: the channel
        // lets it go at once and ends itself when the call returns.
        if (m_task->GetState() == TaskBase::TS_DONE) {
            ReleaseTask();
            return 0;
        }
        return 1;
    }
    Reset();
    return 0;
}

void TaskChannel::SetAvailable()
{
    m_state = CS_AVAILABLE;
    m_taskMgr->RequestSchedule(true);
}

void TaskChannel::ReleaseForQuit()
{
    ReleaseTask();
    m_state = CS_QUITTING;
}

void TaskChannel::QuitSession()
{
    // Held here: a quit that fails resets the channel from inside the machine.
    if (std::shared_ptr<StateMachine> machine = m_machines.empty() ? nullptr : m_machines.back())
        machine->Quit();
    else if (m_state == CS_AVAILABLE)
        Reset();  // a channel kept for the next task holds nothing to close politely
}

void TaskChannel::Reset()
{
    EndRetryWait();
    // Kept until the end: Reset may run inside a handler of one of them.
    std::list<std::shared_ptr<StateMachine>> machines = std::move(m_machines);
    m_machines.clear();
    m_state = CS_FINISHED;
    ReleaseTask();
    CloseSocket();
    m_taskMgr->RequestSchedule(true);
}

void TaskChannel::CloseSocket()
{
    // The deletion is posted: this may run inside one of the socket's own events.
    if (m_socket) {
        m_socket->Release(false);
        m_socket = nullptr;
    }
}

// ---- queries

ServerProps* TaskChannel::GetServerProps()
{
    if (StateMachine* outer = GetOutermostMachine())
        return outer->GetServerProps();
    return m_server ? m_server->GetProps() : nullptr;
}

std::string TaskChannel::GetServerName()
{
    ServerProps* props = m_server ? m_server->GetProps() : nullptr;
    return props ? props->GetName() : std::string();
}

std::string TaskChannel::GetServerDescription()
{
    ServerProps* props = GetServerProps();
    return props ? props->Describe() : std::string();
}

std::string TaskChannel::GetLastLine() const { return m_socket ? m_socket->GetLine() : std::string(); }

WinSocket* TaskChannel::GetSocket()
{
    if (!m_socket) {
        auto socket = std::make_unique<MySocket>(m_taskMgr->GetSocketSession(), this);
        socket->CreateSocket();
        m_socket = socket.release();
        if (m_server)
            m_addressGeneration = m_server->GetAddressGeneration();
    }
    return m_socket;
}

bool TaskChannel::HoldsOldAddress() const
{
    return m_socket && m_server && m_addressGeneration != m_server->GetAddressGeneration();
}

bool TaskChannel::IsConnected() const { return m_socket && m_socket->IsConnected(); }

bool TaskChannel::HasTaskOrCannotLower() { return m_task || !m_server || m_server->LowerLimit(); }

void TaskChannel::OnCredentials(bool ok)
{
    // Held here: a refused prompt abandons the task and resets the channel from
    // inside the machine.
    if (std::shared_ptr<StateMachine> machine = m_machines.empty() ? nullptr : m_machines.front())
        machine->OnCredentials(ok);
}
