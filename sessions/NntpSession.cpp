/*
 * Drives a news connection through a table of state rows: each handler takes the outcome of the
 * last operation and starts the next, naming the row that receives its outcome. The way in runs
 * from connecting over the greeting and MODE READER, through a log-in where one is configured, to
 * OnSessionReady. The machines of single jobs run on the same channel and find the session as its
 * outermost machine. There they share the selected group and the compression answer, so a later
 * job can skip commands an earlier one has settled.
 */
#include "sessions/NntpSession.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"

#include <algorithm>

namespace nntpsession {

// Compared with authMethod from the server's properties, so the numbers must agree with what that
// setting holds.
enum LoginProtocol { LOGIN_NONE = 0, LOGIN_USER = 1, LOGIN_SSPI = 2 };
// Shown of "AUTHINFO PASS secret" in traces: the command and its blank.
constexpr int kNntpPassVisible = 14;

} // namespace nntpsession

using namespace nntpsession;

// ---- NntpStateMachine

NntpStateMachine::NntpStateMachine() : MetaStateMachine(Idle, Running, false) {}

// The rows stand in the order of the state enum, Begin first and SendingMetaCloseToken last, with
// the end row in the place of End. A new state has to enter both lists at the same position.
const StateTableRow* NntpStateMachine::GetStateTable() const
{
    static const StateTableRow table[] = {
        StateRow(&NntpStateMachine::OnBegin, "Begin"),
        StateRow(&NntpStateMachine::OnConnecting, "Connecting"),
        StateRow(&NntpStateMachine::OnWaitingForGreeting, "WaitingForGreeting"),
        StateRow(&NntpStateMachine::OnWaitingForModeReaderAck, "WaitingForModeReaderAck"),
        StateRow(&NntpStateMachine::OnWaitingForAuthUserAck, "WaitingForAuthUserAck"),
        StateRow(&NntpStateMachine::OnWaitingForAuthPasswordAck, "WaitingForAuthPasswordAck"),
        StateRow(&NntpStateMachine::OnWaitingForNntpAuthAck, "WaitingForNntpAuthAck"),
        StateRow(&NntpStateMachine::OnReceivingNntpAuthPkgs, "ReceivingNntpAuthPkgs"),
        StateRow(&NntpStateMachine::OnWaitingForNntpAuthData, "WaitingForNntpAuthData"),
        StateRow(&NntpStateMachine::OnRunning, "Running"),
        StateRow(&NntpStateMachine::OnIdle, "Idle"),
        StateRow(&NntpStateMachine::OnWaitingForAlive, "WaitingForAlive"),
        StateRow(&NntpStateMachine::OnReceivingAliveData, "ReceivingAliveData"),
        StateRow(&NntpStateMachine::OnWaitingForBye, "WaitingForBye"),
        StateRow(&NntpStateMachine::OnSendingMetaCloseToken, "SendingMetaCloseToken"),
        StateEndRow()};
    return table;
}

// Only the wait for the HELP reply passes true; in the other states a 1xx line gets the different
// treatment that false selects.
int NntpStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    // The HELP text is announced by a 100.
    return ParseResponseSkipping1xx(line, input, GetState() == WaitingForAlive);
}

// Relies on the enum order: Idle is 10 and SendingMetaCloseToken 14, so the keep-alive and
// quitting states count as idle too, while Running (9) and End (15) do not.
int NntpStateMachine::IsIdleState()
{
    int state = GetState();
    return state >= Idle && state <= SendingMetaCloseToken ? 1 : 0;
}

int NntpStateMachine::GetIdleTimeout()
{
    if (!m_props || !m_props->autoDisconnect)
        return 0;
    // At least 1, so that a stored zero or negative timeout is not mistaken for the 0 returned
    // when disconnecting is off.
    return std::max(1, m_props->idleTimeout);
}

void NntpStateMachine::OnIdleTick(uint32_t sinceTrafficMs)
{
    if (!m_props || !m_props->sendKeepAliveMsgs)
        return;
    // The period is in seconds and the elapsed time in milliseconds: a period of 60 is reached at
    // 60000. The 64-bit product cannot overflow for a 32-bit period.
    if (int64_t(sinceTrafficMs) >= int64_t(m_props->keepAlivePeriod) * 1000) {
        NoteTraffic();
        SendCommand("HELP", WaitingForAlive);
    }
}

// The channel is released before the command goes out. Whatever answers QUIT, even an error, moves
// on through OnWaitingForBye to the closing of TLS and then to the channel's reset.
void NntpStateMachine::Quit()
{
    GetChannel()->ReleaseForQuit();
    SendCommand("QUIT", WaitingForBye);
}

// Runs at the start of a job. A group selected for task 5 survives into the next job of task 5 but
// is dropped when task 6 begins.
void NntpStateMachine::ForgetGroupUnlessTask(uint32_t taskId)
{
    if (!m_hasGroupTask || m_groupTask != taskId) {
        m_hasGroupTask = false;
        m_group.clear();
    }
}

bool NntpStateMachine::IsGroupSelected(const std::string& name, uint32_t taskId) const
{
    // The flag is tested separately because 0 cannot mean "no group": SelectGroup uses task id 0
    // when its machine has no task.
    return m_hasGroupTask && m_groupTask == taskId && m_group == name;
}

void NntpStateMachine::SetSelectedGroup(const std::string& name, uint32_t taskId)
{
    m_hasGroupTask = true;
    m_groupTask = taskId;
    m_group = name;
}

// A refusal is recorded as negotiated as well, so the next job does not ask again; OnBegin clears
// both flags for a new connection.
void NntpStateMachine::SetCompression(bool on)
{
    m_compressionNegotiated = true;
    m_compressionOn = on;
}

bool NntpStateMachine::CheckAuthReply(StateMachineInput* input)
{
    if (input->kind != OPERROR)
        return true;
    // 481 is how servers of the newer log-in rules refuse a password; 502 how the
    // older ones do. Either way the user is asked again.
    if (StateMachineInput::IsServerError(*input) && (input->code == 502 || input->code == 481)) {
        if (!FailLogin())
            Quit();
        return false;
    }
    // These two codes count as success for the caller: a 500 to AUTHINFO PASS, for example, still
    // ends in OnSessionReady.
    if (StateMachineInput::IsServerError(*input) && (input->code == 500 || input->code == 482))
        return true;
    FailOnInput(input);
    return false;
}

// Serves a refused greeting and also a 480 to MODE READER when no log-in is configured.
// CheckRefusal decides whether the refusal is passed on as an error or the channel is just reset.
void NntpStateMachine::RefuseQuietly(StateMachineInput* input)
{
    if (CheckRefusal())
        FailOnInput(input);
    else
        GetChannel()->Reset();
}

void NntpStateMachine::OnBegin(StateMachineInput*)
{
    // Null when the server's properties are of another kind. The rest of the machine then behaves
    // as if log-in, keep-alive, idle timeout and compression were all switched off.
    m_props = dynamic_cast<NntpServerProps*>(GetServerProps());
    m_compressionNegotiated = m_compressionOn = false;
    Connect(Connecting);
}

void NntpStateMachine::OnConnecting(StateMachineInput* input)
{
    if (input->kind != STATEDONE)
        return;
    // ReceiveLine takes no target row, unlike SendCommand, so the state is set by hand before the
    // greeting is awaited.
    SetState(WaitingForGreeting);
    ReceiveLine(PRM_Timing_ResponseTimeout);
}

// A server error with code 0 or 400 to 499 counts as a refusal that may end quietly; a 502 goes to
// FailOnInput.
void NntpStateMachine::OnWaitingForGreeting(StateMachineInput* input)
{
    if (input->kind == RESPONSE) {
        SendCommand("MODE READER", WaitingForModeReaderAck);
    } else if (StateMachineInput::IsServerError(*input) && (input->code == 0 || (input->code >= 400 && input->code <= 499))) {
        RefuseQuietly(input);
    } else {
        FailOnInput(input);
    }
}

// A server that rejects MODE READER is not given up: after a 500 the log-in proceeds as after a
// positive reply. Errors that did not come from the server end the attempt, and so does a 480 when
// there is no log-in to answer it with.
void NntpStateMachine::OnWaitingForModeReaderAck(StateMachineInput* input)
{
    if (input->kind == OPERROR && !StateMachineInput::IsServerError(*input)) {
        FailOnInput(input);
        return;
    }
    int protocol = m_props ? m_props->authMethod : LOGIN_NONE;
    if (input->kind == OPERROR && input->code == 480 && protocol == LOGIN_NONE) {
        RefuseQuietly(input);
        return;
    }
    if (input->kind != RESPONSE && input->kind != OPERROR)
        return;
    if (protocol == LOGIN_USER) {
        LogLoggedIn();
        SendCommand(Format("AUTHINFO USER %.400s", GetServerProps()->GetUserName().c_str()), WaitingForAuthUserAck);
    } else if (protocol == LOGIN_SSPI) {
        SendCommand("AUTHINFO GENERIC", WaitingForNntpAuthAck);
    } else {
        OnSessionReady();
    }
}

void NntpStateMachine::OnWaitingForAuthUserAck(StateMachineInput* input)
{
    if (CheckAuthReply(input))
        SendCommandMasked(Format("AUTHINFO PASS %.400s", GetServerProps()->GetPassword().c_str()), kNntpPassVisible,
                          WaitingForAuthPasswordAck);
}

void NntpStateMachine::OnWaitingForAuthPasswordAck(StateMachineInput* input)
{
    if (CheckAuthReply(input))
        OnSessionReady();
}

void NntpStateMachine::OnWaitingForNntpAuthAck(StateMachineInput* input)
{
    if (!CheckAuthReply(input))
        return;
    // The same stream object serves each log-in of this machine, so it is reset before it collects
    // a new list.
    m_packages.Reset();
    ReceiveData(&m_packages, ReceivingNntpAuthPkgs);
}

// Empty lines and unfinished pieces of a line are passed over, so just whole names reach the
// sequencer.
void NntpStateMachine::PackageStream::OnLine(const char* text, bool complete, bool, char)
{
    if (complete && *text)
        m_owner->GetAuthSequencer()->AddPackage(text);
}

void NntpStateMachine::OnReceivingNntpAuthPkgs(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    // Raises 11329 while no package of the system's is installed.
    std::string package = GetAuthSequencer()->SelectPackage();
    // The first token is made from empty server data, as no challenge has come yet. The visible
    // length covers "AUTHINFO TRANSACT " and the package name, 18 + 4 = 22 for a four-letter name,
    // which keeps the token out of traces.
    std::string token;
    GetAuthSequencer()->NextToken(std::string(), token);
    SendCommandMasked(Format("AUTHINFO TRANSACT %.400s", (package + " " + token).c_str()),
                      int(std::string("AUTHINFO TRANSACT ").size() + package.size()), WaitingForNntpAuthData);
}

// A 381 brings a challenge and leads back to this same row with the next token, so the exchange
// can take several rounds. A 281 ends it; another positive code is a failed log-in.
void NntpStateMachine::OnWaitingForNntpAuthData(StateMachineInput* input)
{
    if (input->kind == OPERROR) {
        if (CheckAuthReply(input))
            OnSessionReady();
        return;
    }
    if (!IsResponse(input))
        return;
    if (input->code == 381) {
        std::string token;
        if (GetAuthSequencer()->NextToken(GetResponseText(), token) == SspiSequencer::TOKEN_SEND)
            SendCommandMasked(Format("AUTHINFO TRANSACT %.400s", token.c_str()), 18, WaitingForNntpAuthData);
        else
            FailOnInput(input);
    } else if (input->code == 281) {
        OnSessionReady();
    } else {
        FailLogin();
    }
}

void NntpStateMachine::OnRunning(StateMachineInput* input)
{
    if (input->kind == STATEDONE)
        OnJobDone();
}

// Has nothing to do, since the keep-alive is started from OnIdleTick and the end from Quit.
void NntpStateMachine::OnIdle(StateMachineInput*) {}

// Any answer from the server proves the connection alive, so even a refused HELP ends the
// keep-alive well. That test comes first because a server error is also an OPERROR, which would
// otherwise fail the session.
void NntpStateMachine::OnWaitingForAlive(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        OnKeepAliveDone();
    } else if (input->kind == RESPONSE) {
        // The help text has to be read to its end; lines left over would be taken for the reply to
        // the next command.
        m_keepAlive.Reset();
        ReceiveData(&m_keepAlive, ReceivingAliveData);
    } else if (input->kind == OPERROR) {
        FailOnInput(input);
    }
}

void NntpStateMachine::OnReceivingAliveData(StateMachineInput* input)
{
    if (IsOpDone(input))
        OnKeepAliveDone();
}

void NntpStateMachine::OnWaitingForBye(StateMachineInput*) { CloseTls(SendingMetaCloseToken); }

void NntpStateMachine::OnSendingMetaCloseToken(StateMachineInput*) { GetChannel()->Reset(); }

// ---- NntpBaseStateMachine

NntpStateMachine* NntpBaseStateMachine::GetSession() const
{
    TaskChannel* channel = GetChannel();
    return channel ? dynamic_cast<NntpStateMachine*>(channel->GetOutermostMachine()) : nullptr;
}

// The group of another task is forgotten before the base class starts the machine, so no step of
// the new job can find it selected. Without a channel or task just the base start happens.
void NntpBaseStateMachine::Start(TaskChannel* channel, TaskBase* task)
{
    // Attached first, so that the session is found through the channel.
    if (channel && task)
        if (auto* session = dynamic_cast<NntpStateMachine*>(channel->GetOutermostMachine()))
            session->ForgetGroupUnlessTask(task->GetId());
    StateMachine::Start(channel, task);
}

int NntpBaseStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    return ParseResponseLine(line, input);
}

// Name and task are held in this machine until CommitGroup, because the group is not selected
// before the server agrees; a refused GROUP leaves the session's record as it was. On true no
// reply will come, so the caller has to go on by itself. Without a session the command is always
// sent.
bool NntpBaseStateMachine::SelectGroup(const std::string& name, int next, bool force)
{
    NntpStateMachine* session = GetSession();
    uint32_t taskId = GetTask() ? GetTask()->GetId() : 0;
    if (!force && session && session->IsGroupSelected(name, taskId))
        return true;
    m_group = name;
    m_groupTask = taskId;
    SendCommand(Format("GROUP %.400s", name.c_str()), next);
    return false;
}

// Belongs after a SelectGroup that returned false: one that returned true did not update the pair
// copied here.
void NntpBaseStateMachine::CommitGroup()
{
    if (NntpStateMachine* session = GetSession())
        session->SetSelectedGroup(m_group, m_groupTask);
}

bool NntpBaseStateMachine::StartCompression(int next)
{
    NntpStateMachine* session = GetSession();
    NntpServerProps* props = session ? session->GetNewsProps() : nullptr;
    if (!session || session->IsCompressionNegotiated() || !props || !props->compressedHeaders)
        return true;
    SendCommand("XFEATURE COMPRESS GZIP TERMINATOR", next);
    return false;
}

// A refusal by the server is no failure; the job goes on uncompressed. Input that is neither a
// server error nor a response fails the machine.
bool NntpBaseStateMachine::OnCompressionReply(StateMachineInput* input)
{
    NntpStateMachine* session = GetSession();
    if (StateMachineInput::IsServerError(*input)) {
        if (session)
            session->SetCompression(false);
        return true;
    }
    if (input->kind == RESPONSE) {
        if (session)
            session->SetCompression(true);
        return true;
    }
    FailOnInput(input);
    return false;
}

bool NntpBaseStateMachine::IsCompressionOn() const
{
    NntpStateMachine* session = GetSession();
    return session && session->IsCompressionOn();
}
