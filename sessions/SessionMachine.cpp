#include "sessions/SessionMachine.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/ChannelScheduler.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskServices.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"
#include "tasks/net/WinSockErrors.h"

#include <algorithm>
#include <mutex>

namespace sessionmachine {

constexpr uint32_t kMsgWaitingForCredentials = 11837;
constexpr uint32_t kMsgLookingUp = 10482;
constexpr uint32_t kMsgConnectingTo = 10481;
constexpr uint32_t kMsgHostNotFound = 11821;
constexpr uint32_t kMsgIdleDisconnect = 12034;
constexpr uint32_t kMsgNoAnswerInTime = 10507;
constexpr uint32_t kMsgClosedAtHello = 14995;  // host
// Status line, log window, task monitor.
constexpr uint32_t kConnectLevelStatus = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;

// Look-up failures that say the name is unknown (for now): worth a retry.
constexpr int kHostNotFound = 11001;
constexpr int kTryAgain = 11002;
constexpr int kNoData = 11004;

std::mutex g_updateLock;
UpdateCheckHook g_updateCheck;

uint32_t ParamMs(ParamId id) { return uint32_t(TimeoutMs(id)); }

} // namespace sessionmachine

using namespace sessionmachine;

// ---- MetaStateMachine

MetaStateMachine::MetaStateMachine(int idleState, int jobState, bool shortTimeouts)
    : m_shortTimeouts(shortTimeouts), m_idleState(idleState), m_jobState(jobState)
{
}

MetaStateMachine::~MetaStateMachine()
{
    // The channel closes its socket before it lets its machines go, so no socket
    // uses the sequencer's filter any more.
    StopIdleChecks();
}

bool MetaStateMachine::HasJob() const { return GetChannel() && GetChannel()->GetTask(); }

void MetaStateMachine::NoteTraffic() { m_trafficSinceMs = taskclock::NowMs(); }

void MetaStateMachine::Start(TaskChannel* channel, TaskBase* task)
{
    if (!GetChannel()) {
        StateMachine::Start(channel, task);
        return;
    }
    // A job for the session that exists: at once when idle; after the log-in (phase
    // 0) or the keep-alive exchange under way otherwise.
    SetTask(task);
    if (m_phase == PHASE_IDLE && GetState() == m_idleState)
        RunJob();
    else if (m_phase != PHASE_NEW)
        m_phase = PHASE_JOB_WAITING;
}

void MetaStateMachine::RunJob()
{
    StopIdleChecks();
    m_phase = PHASE_RUNNING;
    SetState(m_jobState);
    TaskChannel* channel = GetChannel();
    channel->PushMachine(channel->GetTask()->CreateStateMachine(channel), true);
}

void MetaStateMachine::OnSessionReady()
{
    if (HasJob()) {
        SetTask(GetChannel()->GetTask());
        RunJob();
        return;
    }
    SetTask(nullptr);
    SetState(m_idleState);
    m_phase = PHASE_IDLE;
    StartIdleChecks();
    m_idleSinceMs = m_trafficSinceMs = taskclock::NowMs();
    GetChannel()->SetAvailable();
}

void MetaStateMachine::OnJobDone()
{
    GetChannel()->CompleteTask();
    SetTask(nullptr);
    OnSessionReady();
}

void MetaStateMachine::OnKeepAliveDone()
{
    if (m_phase == PHASE_JOB_WAITING && HasJob()) {
        RunJob();
        return;
    }
    m_phase = PHASE_IDLE;
    SetState(m_idleState);
    NoteTraffic();
}

void MetaStateMachine::CheckIdle()
{
    if (GetState() != m_idleState || m_phase != PHASE_IDLE)
        return;
    int64_t now = taskclock::NowMs();
    int n = GetIdleTimeout();
    if (n > 0 && now - m_idleSinceMs >= std::max<int64_t>(5, int64_t(n) * 1000)) {
        StopIdleChecks();
        Log(kConnectLevelStatus, FormatMsg(kMsgIdleDisconnect, GetHostName().c_str()));
        // Held here: a quit that fails resets the channel under the machine's feet.
        std::shared_ptr<StateMachine> self = shared_from_this();
        Quit();
        return;
    }
    // Held here too: a keep-alive command that finds a stray line fails the channel.
    std::shared_ptr<StateMachine> self = shared_from_this();
    OnIdleTick(uint32_t(std::min<int64_t>(now - m_trafficSinceMs, UINT32_MAX)));
}

std::weak_ptr<MetaStateMachine> MetaStateMachine::Self()
{
    return std::static_pointer_cast<MetaStateMachine>(shared_from_this());
}

void MetaStateMachine::Connect(int next)
{
    SetState(next);
    GetChannel()->PushMachine(std::make_shared<ConnectStateMachine>(Self(), false), false);
}

void MetaStateMachine::StartTls()
{
    GetChannel()->PushMachine(std::make_shared<ConnectStateMachine>(Self(), true), false);
}

void MetaStateMachine::CloseTls(int next)
{
    WinSocket* socket = GetChannel()->HasSocket() ? GetSocket() : nullptr;
    std::istream* token = nullptr;
    if (m_tls && socket && m_tls->GetFilter() && socket->GetFilter() == m_tls->GetFilter()) {
        // The close-notify goes out as it is, past the record filter.
        socket->SetFilter(nullptr);
        token = m_tls->ShutdownToken();
    }
    if (!token) {
        GetChannel()->Reset();
        return;
    }
    SetState(next);
    socket->SendStream(*token, ParamMs(PRM_Timing_PostTimeout), false);
}

int MetaStateMachine::ParseResponseSkipping1xx(const std::string& line, StateMachineInput* input, bool accept100)
{
    int kind = ParseResponseLine(line, input);
    if (input->code >= 100 && input->code <= 199 && !(accept100 && input->code == 100)) {
        GetSocket()->ReceiveLine(false, ParamMs(GetReplyTimeout()));
        return OPNOP;
    }
    return kind;
}

SspiSequencer* MetaStateMachine::GetAuthSequencer()
{
    if (!m_auth)
        m_auth = std::make_unique<SspiSequencer>(GetChannel()->GetServer()->GetPropsPtr(), false);
    return m_auth.get();
}

SspiSequencer* MetaStateMachine::GetTlsSequencer()
{
    if (!m_tls)
        m_tls = std::make_unique<SspiSequencer>(GetChannel()->GetServer()->GetPropsPtr(), true);
    return m_tls.get();
}

// ---- ConnectStateMachine

ConnectStateMachine::ConnectStateMachine(std::weak_ptr<MetaStateMachine> owner, bool tlsOnly)
    : m_owner(std::move(owner)), m_tlsOnly(tlsOnly)
{
}

ConnectStateMachine::~ConnectStateMachine()
{
    if (m_rasAsked)
        GetRasService()->Forget(this);
    // The sequencer's resume call holds this machine weakly, so a session that
    // outlives it is left with nothing to clear.
}

void ConnectStateMachine::StartDeadline()
{
    std::shared_ptr<MetaStateMachine> owner = m_owner.lock();
    ParamId timeout = owner && owner->UsesShortTimeouts() ? PRM_Timing_ShortConnectTimeout : PRM_Timing_ConnectTimeout;
    m_limitMs = ParamMs(timeout);
    m_watch.Restart();
}

uint32_t ConnectStateMachine::RemainingMs() const
{
    if (m_limitMs == 0)
        return 0;
    uint32_t elapsed = m_watch.Elapsed();
    return elapsed >= m_limitMs ? 1 : m_limitMs - elapsed;
}

bool ConnectStateMachine::DeadlinePassed() const { return m_limitMs != 0 && m_watch.Elapsed() >= m_limitMs; }

SspiSequencer* ConnectStateMachine::Tls()
{
    if (!m_handshaking)
        return nullptr;
    std::shared_ptr<MetaStateMachine> owner = m_owner.lock();
    return owner && owner->HasTlsSequencer() ? owner->GetTlsSequencer() : nullptr;
}

const StateTableRow* ConnectStateMachine::GetStateTable() const
{
    static const StateTableRow table[] = {
        StateRow(&ConnectStateMachine::OnBegin, "Begin"),
        StateRow(&ConnectStateMachine::OnGettingCredentials, "GettingCredentials"),
        StateRow(&ConnectStateMachine::OnGoingOnline, "GoingOnline"),
        StateRow(&ConnectStateMachine::OnGettingHostName, "GettingHostName"),
        StateRow(&ConnectStateMachine::OnConnecting, "Connecting"),
        StateRow(&ConnectStateMachine::OnSendingSslToken, "SendingSslToken"),
        StateRow(&ConnectStateMachine::OnReceivingSslToken, "ReceivingSslToken"),
        StateEndRow()};
    return table;
}

ServerProps* ConnectStateMachine::GetServerProps()
{
    std::shared_ptr<MetaStateMachine> owner = m_owner.lock();
    return owner ? owner->GetServerProps() : StateMachine::GetServerProps();
}

void ConnectStateMachine::OnBegin(StateMachineInput*)
{
    if (m_tlsOnly) {
        StartDeadline();
        StartHandshake();
        return;
    }
    if (HaveCredentials()) {
        GotoState(GettingCredentials);
        return;
    }
    Log(kConnectLevelStatus, FormatMsg(kMsgWaitingForCredentials, GetServerName().c_str()));
    SetState(GettingCredentials);
}

void ConnectStateMachine::OnCredentials(bool ok)
{
    if (GetState() != GettingCredentials)
        return;
    if (ok)
        GotoState(GettingCredentials);
    else
        AbortTask();
}

void ConnectStateMachine::OnGettingCredentials(StateMachineInput*)
{
    SetState(GoingOnline);
    ServerProps* props = GetServerProps();
    std::string text;
    m_rasAsked = true;
    int code = GetRasService()->EnsureConnection(this, *props, text);
    if (code != RasService::RAS_PENDING)
        OnRasEvent(code, text);
}

void ConnectStateMachine::OnRasEvent(int code, const std::string& text)
{
    if (GetState() != GoingOnline)
        return;
    switch (code) {
    case RasService::RAS_PROGRESS:
        Log(kConnectLevelStatus, text);
        break;
    case RasService::RAS_ONLINE:
    case RasService::RAS_CONNECTED:
        GotoState(GoingOnline);
        break;
    case RasService::RAS_RETRY:
        Fail(false, false, text);
        break;
    case RasService::RAS_CANCELLED:
        AbortTask();
        break;
    default:
        Fail(true, false, text);
        break;
    }
}

void ConnectStateMachine::OnGoingOnline(StateMachineInput*)
{
    std::string host = GetServerProps()->GetHost();
    // A literal address (IPv4, or IPv6 as "::1" or "[::1]") needs no look-up.
    InetAddress address;
    if (address.Parse(host.c_str())) {
        ConnectTo({address});
        return;
    }
    Log(kConnectLevelStatus, FormatMsg(kMsgLookingUp, host.c_str()));
    SetState(GettingHostName);
    GetSocket()->Resolve(host, ParamMs(PRM_Timing_GetHostByNameTimeout), GetParamBool(PRM_Online_RetryGetHostName));
}

void ConnectStateMachine::OnGettingHostName(StateMachineInput* input)
{
    if (input->kind == OPDONE) {
        const HostEntry& entry = GetSocket()->GetHostEntry();
        std::vector<InetAddress> addresses = entry.addresses;
        if (addresses.empty())
            addresses.push_back(entry.address);
        ConnectTo(addresses);
    } else if (input->kind == OPERROR &&
               (input->errorKind == kHostNotFound || input->errorKind == kTryAgain || input->errorKind == kNoData)) {
        Fail(false, false, FormatMsg(kMsgHostNotFound, GetServerProps()->GetHost().c_str()));
    } else {
        FailOnInput(input);
    }
}

void ConnectStateMachine::ConnectTo(const std::vector<InetAddress>& addresses)
{
    ServerProps* props = GetServerProps();
    InetPort port = props->GetPort();
    Log(kConnectLevelStatus, FormatMsg(kMsgConnectingTo, props->GetHost().c_str(), addresses.front().ToString().c_str(),
                                unsigned(port.GetHostOrder())));
    SetState(Connecting);
    StartDeadline();
    GetSocket()->ConnectAny(addresses, port, RemainingMs());
}

void ConnectStateMachine::OnConnecting(StateMachineInput* input)
{
    if (input->kind == OPDONE) {
        GetRasService()->NotifySocketActivity(true);
        (new DoUpdateCheckTaskMsg)->PostForeground();
        if (GetServerProps()->UsesTls())
            StartHandshake();
        else
            SetState(End);
    } else {
        FailOnInput(input);
    }
}

void ConnectStateMachine::StartHandshake()
{
    std::shared_ptr<MetaStateMachine> owner = m_owner.lock();
    if (!owner)
        return;
    SspiSequencer* tls = owner->GetTlsSequencer();
    m_handshaking = true;
    // What the server sent before its handshake (after a STARTTLS reply) is no part
    // of it and no reply either.
    GetSocket()->GetFilter()->Reset();
    // The user's answer about a certificate arrives as a message of its own; the
    // handshake goes on from the channel's next cycle, as any other input does.
    // An answer that comes before the machine has seen the question asked is taken
    // by that look itself; only a machine that waits for it is woken.
    std::weak_ptr<ConnectStateMachine> self = std::static_pointer_cast<ConnectStateMachine>(shared_from_this());
    tls->SetResume([self] {
        if (std::shared_ptr<ConnectStateMachine> machine = self.lock())
            if (machine->m_waitingForAnswer && machine->GetState() == ReceivingSslToken) {
                machine->m_waitingForAnswer = false;
                machine->GotoState(ReceivingSslToken);
            }
    });
    SendToken(tls->StartSsl());
}

void ConnectStateMachine::SendToken(std::istream* token)
{
    SetState(SendingSslToken);
    GetSocket()->SendStream(*token, RemainingMs(), false);
}

bool ConnectStateMachine::OnReceive(const char* data, size_t length)
{
    // A server that trickles its handshake keeps the reception alive byte by byte;
    // the connect time-out still ends it.
    if (DeadlinePassed()) {
        m_timedOut = true;
        return false;
    }
    SspiSequencer* tls = Tls();
    return tls && tls->Handshake(data, length);
}

void ConnectStateMachine::OnSendingSslToken(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    SspiSequencer* tls = Tls();
    if (!tls)
        return;
    std::string error;
    switch (tls->GetSendState(error)) {
    case SspiSequencer::STATE_DONE:
        InstallFilter();
        break;
    case SspiSequencer::STATE_NEXT:
        SetState(ReceivingSslToken);
        GetSocket()->ReceiveStream(this, false, RemainingMs());
        break;
    default:
        // A refused certificate, an obsolete protocol or a refused handshake comes
        // out the same the next time: asking again or retrying helps no one.
        Fail(true, false, error);
        break;
    }
}

void ConnectStateMachine::OnReceivingSslToken(StateMachineInput* input)
{
    // KICK: the user answered the certificate question.
    if (input->kind != KICK && !IsOpDone(input))
        return;
    SspiSequencer* tls = Tls();
    if (!tls)
        return;
    if (m_timedOut) {
        Fail(false, false, FormatMsg(kMsgNoAnswerInTime));
        return;
    }
    // The time the user took to answer is no part of the connect time-out.
    if (input->kind == KICK)
        StartDeadline();
    std::string error;
    switch (tls->GetReceiveState(error)) {
    case SspiSequencer::STATE_DONE:
        InstallFilter();
        break;
    case SspiSequencer::STATE_NEXT:
        SendToken(tls->GetOutputStream());
        break;
    case SspiSequencer::STATE_ASKING:
        m_limitMs = 0;
        m_waitingForAnswer = true;
        break;  // the answer resumes the handshake
    default:
        Fail(true, false, error);
        break;
    }
}

bool ConnectStateMachine::IsLastingClose(std::string& text)
{
    SspiSequencer* tls = m_handshaking && GetState() == ReceivingSslToken ? Tls() : nullptr;
    if (!tls || tls->HasServerBytes())
        return false;
    text = FormatMsg(kMsgClosedAtHello, GetHostName().c_str());
    return true;
}

void ConnectStateMachine::InstallFilter()
{
    SspiSequencer* tls = Tls();
    tls->SetResume(nullptr);
    GetSocket()->SetFilter(tls->GetFilter());
    m_handshaking = false;
    SetState(End);
}

// ---- the update check

void DoUpdateCheckTaskMsg::Execute(TaskMgr*)
{
    if (!GetParamBool(PRM_Alerts_CheckForUpdates))
        return;
    UpdateCheckHook hook;
    {
        std::lock_guard<std::mutex> guard(g_updateLock);
        hook = g_updateCheck;
    }
    if (hook)
        hook();
}

UpdateCheckHook SetUpdateCheckHook(UpdateCheckHook hook)
{
    std::lock_guard<std::mutex> guard(g_updateLock);
    std::swap(hook, g_updateCheck);
    return hook;
}
