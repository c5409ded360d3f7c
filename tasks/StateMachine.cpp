/*
 * Moves a protocol conversation forward one table row at a time. Dispatch hands an input to the
 * handler of the current row, and the handler usually ends with a call that stores the next row in
 * m_state and then starts a socket operation, a KICK or a blocking call. Because the row is stored
 * first, the result, good or bad, arrives there. A command normally takes two operations, the send
 * and the reading of its reply; m_awaitingReply and m_replyTimeout join them. Failures leave
 * through Fail to the channel.
 */
#include "tasks/StateMachine.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "tasks/ChannelScheduler.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskThread.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/WinSockErrors.h"
#include "tasks/net/WinSocket.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t kSmMsgLoggedIn = 10495;
constexpr uint32_t kSmMsgErrorReply = 10504;
constexpr uint32_t kSmMsgUnexpectedLine = 11836;
constexpr uint32_t kSmMsgLoginRejected = 11840;
constexpr uint32_t kSmMsgCommandRefused = 11859;
constexpr uint32_t kSmMsgStrayLine = 11838;
constexpr uint32_t kSmMsgThreadStart = 11815;
constexpr uint32_t kSmMsgNoUi = 10508;
constexpr ParamId kSmResponseTimeout = PRM_Timing_ResponseTimeout;
// Traces: detail lines and protocol lines of the task log.
constexpr uint32_t kSmLevelTrace = TLF_TRACE;
constexpr uint32_t kSmLevelProtocol = TLF_LOGWIN;
// Status line, log window, task monitor.
constexpr uint32_t kSmLevelStatus = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;

// Indexed by StateInputKind, so the order must match the enum, which starts at OPNOP = 0.
const char* const kInputKindNames[] = {"OPNOP", "OPDONE", "OPERROR", "RESPONSE", "KICK", "THREADDONE", "STATEDONE"};

uint32_t SmTimeoutMs(ParamId param) { return uint32_t(TimeoutMs(param)); }

} // namespace

const char* StateInputKindName(int kind)
{
    return kind >= 0 && kind < int(std::size(kInputKindNames)) ? kInputKindNames[kind] : "?";
}

// Sorts the line by its leading digits: "200 ready" gives 200 and RESPONSE, "480 log in" gives 480
// and OPERROR, and a line without digits gives 0, also OPERROR. The code is stored in both cases,
// so an error handler can still read it.
int ParseResponseLine(const std::string& line, StateMachineInput* input)
{
    // The limit is tested before a further digit is added, so 123456 passes and 1234567 becomes 0
    // at its seventh digit; the multiplication therefore cannot overflow.
    unsigned code = 0;
    for (size_t i = 0; i < line.size() && isdigit(static_cast<unsigned char>(line[i])); ++i) {
        // A number too long for a status code is no status code.
        if (code > 99999) {
            code = 0;
            break;
        }
        code = code * 10 + unsigned(line[i] - '0');
    }
    input->code = code;
    if (code == 0 || (code >= 400 && code <= 599)) {
        input->errorText = FormatMsg(kSmMsgErrorReply, line.c_str());
        input->errorKind = ERRKIND_REPLY;
        return OPERROR;
    }
    return RESPONSE;
}

// The length 3 is spelled out because the set contains a NUL, which would otherwise end the
// literal and drop out of the search.
bool HoldsLineBreak(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

StateMachine::~StateMachine() = default;

// ---- virtual operations

void StateMachine::Start(TaskChannel* channel, TaskBase* task)
{
    m_table = GetStateTable();
    m_channel = channel;
    m_state = 0;
    m_task = task;
    m_awaitingReply = false;
    GotoState(0);
}

void StateMachine::Quit() {}

ServerProps* StateMachine::GetServerProps()
{
    ActiveServer* server = m_channel ? m_channel->GetServer() : nullptr;
    return server ? server->GetProps() : nullptr;
}

int StateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    input->errorText = FormatMsg(kSmMsgUnexpectedLine, line.c_str());
    input->errorKind = ERRKIND_REPLY;
    return OPERROR;
}

void StateMachine::OnCredentials(bool) {}

int StateMachine::IsIdleState() { return 0; }

// ---- state

void StateMachine::GotoState(int n)
{
    m_state = n;
    if (m_channel)
        m_channel->PostCycle(KICK);
}

const char* StateMachine::GetStateName() const
{
    return m_table ? m_table[m_state].name : "";
}

bool StateMachine::IsFinished() const { return m_table && !m_table[m_state].handler; }

// ---- access

WinSocket* StateMachine::GetSocket() { return m_channel ? m_channel->GetSocket() : nullptr; }

std::string StateMachine::GetServerName()
{
    ServerProps* props = m_channel ? GetServerProps() : nullptr;
    return props ? props->GetName() : "UNKNOWN";
}

std::string StateMachine::GetHostName()
{
    ServerProps* props = m_channel ? GetServerProps() : nullptr;
    return props ? props->GetHost() : "UNKNOWN";
}

std::string StateMachine::GetResponseText()
{
    // For "481  Wrong password" the loops skip the digits and then the blanks, leaving "Wrong
    // password"; a line of digits alone leaves an empty string.
    std::string line = m_channel ? m_channel->GetLastLine() : std::string();
    size_t i = 0;
    while (i < line.size() && isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

void StateMachine::Dispatch(StateMachineInput* input)
{
    // The first input after a command belongs to its send. On OPDONE the reply is requested with
    // the command's own time-out and no handler runs; a failed send falls through to the row that
    // was waiting for the reply. Clearing the flag first lets the reply itself reach the handler.
    if (m_awaitingReply) {
        m_awaitingReply = false;
        // The command line has gone out: now its reply.
        if (input->kind == OPDONE) {
            GetSocket()->ReceiveLine(false, SmTimeoutMs(m_replyTimeout));
            return;
        }
    }
    StateHandler handler = m_table ? m_table[m_state].handler : nullptr;
    if (handler)
        (this->*handler)(input);
}

// ---- commands

void StateMachine::SendCommandEx(const std::string& text, int next, ParamId timeoutParam, int visible)
{
    // The line must stay one command whatever a server, a file or a setting put into
    // its arguments.
    if (HoldsLineBreak(text))
        throw XError(MakeXErrorCode(2, 198, 1210), kSmMsgCommandRefused);

    // Between one reply and the next command the server has nothing to say: a line
    // waiting now (one before the greeting, a second reply to one command) would be
    // taken for the reply to this command and shift every later reply by one.
    if (m_channel && m_channel->HasSocket()) {
        std::string stray = GetSocket()->PeekUnread(200);
        if (!stray.empty()) {
            stray = stray.substr(0, stray.find_first_of("\r\n"));
            // Nothing has been sent, so no reply is due: with the flag up, the next OPDONE would
            // start a read. The failure is not fatal, which leaves a retry possible.
            m_awaitingReply = false;
            m_state = next;
            Fail(false, false, FormatMsg(kSmMsgStrayLine, GetHostName().c_str(), stray.c_str()));
            return;
        }
    }

    m_awaitingReply = true;
    m_replyTimeout = timeoutParam;
    m_state = next;

    if (GetTaskMgr()->IsLogging(false)) {
        // With "AUTHINFO PASS abc" and visible 14 the trace shows "AUTHINFO PASS <password>"; a
        // negative visible means there is nothing to hide, and the command is shown up to 200
        // characters.
        bool masked = visible >= 0 && !GetTaskMgr()->LogsPasswords();
        std::string shown = masked ? Format("%.*s%s", visible, text.c_str(), "<password>") : text;
        Log(kSmLevelProtocol, Format("   <%.200s", shown.c_str()));
    }
    // The data log masks the same bytes by its own reading of LogPasswords.
    StartLog::Secret secret;
    if (visible >= 0) {
        // The clamp keeps the offset inside the text when visible exceeds its length. For the 17
        // characters of "AUTHINFO PASS abc", visible 14 gives offset 14 and length 3; the CR LF
        // added below stays outside the secret.
        secret.offset = std::min(size_t(visible), text.size());
        secret.length = text.size() - secret.offset;
    }
    GetSocket()->SendString(text + "\r\n", SmTimeoutMs(PRM_Timing_SendTimeout), false, secret);
}

// Leaves m_awaitingReply down, so Dispatch passes the send's OPDONE to row next instead of reading
// a reply. The text is logged unmasked, so a command with a password belongs in SendCommandMasked.
void StateMachine::SendCommandAhead(const std::string& text, int next)
{
    if (HoldsLineBreak(text))
        throw XError(MakeXErrorCode(2, 198, 1210), kSmMsgCommandRefused);
    m_awaitingReply = false;
    m_state = next;
    if (GetTaskMgr()->IsLogging(false))
        Log(kSmLevelProtocol, Format("   <%.200s", text.c_str()));
    GetSocket()->SendString(text + "\r\n", SmTimeoutMs(PRM_Timing_SendTimeout), false);
}

// No send precedes this read, so the flag stays down and the line goes straight to row next. The
// time-out is stored too, because GetReplyTimeout reports it to readers of further lines.
void StateMachine::AwaitReply(int next)
{
    m_awaitingReply = false;
    m_replyTimeout = kSmResponseTimeout;
    m_state = next;
    GetSocket()->ReceiveLine(false, SmTimeoutMs(m_replyTimeout));
}

void StateMachine::SendCommand(const std::string& text, int next) { SendCommandEx(text, next, kSmResponseTimeout, -1); }

void StateMachine::SendCommandWithTimeout(const std::string& text, int next, ParamId timeoutParam)
{
    SendCommandEx(text, next, timeoutParam, -1);
}

void StateMachine::SendCommandMasked(const std::string& text, int visible, int next)
{
    SendCommandEx(text, next, kSmResponseTimeout, visible);
}

// ---- data

void StateMachine::ReceiveLine(ParamId timeoutParam) { GetSocket()->ReceiveLine(false, SmTimeoutMs(timeoutParam)); }

void StateMachine::ReceiveData(WinSockReceiver* receiver, int next)
{
    ReceiveDataWithTimeout(receiver, next, kSmResponseTimeout);
}

void StateMachine::ReceiveDataWithTimeout(WinSockReceiver* receiver, int next, ParamId timeoutParam)
{
    // The state moves before the socket is asked, so a time-out or error of the transfer also
    // lands in row next.
    m_state = next;
    GetSocket()->ReceiveStream(receiver, false, SmTimeoutMs(timeoutParam));
}

void StateMachine::SendData(const char* data, size_t length, int next)
{
    m_state = next;
    GetSocket()->SendBuffer(data, length, SmTimeoutMs(PRM_Timing_PostTimeout), false);
}

void StateMachine::FlushReceived() { GetSocket()->FlushToReceiver(); }

// ---- classifying inputs

bool StateMachine::IsResponse(StateMachineInput* input)
{
    if (input->kind == RESPONSE)
        return true;
    FailOnInput(input);
    return false;
}

bool StateMachine::IsOpDone(StateMachineInput* input)
{
    if (input->kind == OPDONE)
        return true;
    FailOnInput(input);
    return false;
}

bool StateMachine::ExpectResponseRange(StateMachineInput* input, unsigned lo, unsigned hi)
{
    if (!IsResponse(input))
        return false;
    // Both ends count: ExpectResponseClass with 220 accepts 220 to 229. If the machine classifies
    // with ParseResponseLine, 4xx and 5xx codes do not get this far, since they arrive as OPERROR
    // and IsResponse has already failed them.
    if (input->code >= lo && input->code <= hi)
        return true;
    Fail(true, false, FormatMsg(kSmMsgErrorReply, m_channel ? m_channel->GetLastLine().c_str() : ""));
    return false;
}

// ---- failing

void StateMachine::Fail(bool fatal, bool quiet, const std::string& text)
{
    if (m_channel)
        m_channel->HandleError(fatal, quiet, text);
}

void StateMachine::FailOnInput(StateMachineInput* input)
{
    Fail(IsFatalWinSockError(input->errorKind), false, input->errorText);
}

bool StateMachine::CheckRefusal() { return m_channel && m_channel->HasTaskOrCannotLower(); }

bool StateMachine::FailLogin()
{
    // False means no failure is reported here and the caller resets the channel. True also proves
    // that m_channel is set, as CheckRefusal tests it first.
    bool refused = CheckRefusal();
    if (refused) {
        ServerProps* props = GetServerProps();
        const std::string text =
            FormatMsg(kSmMsgLoginRejected, GetServerName().c_str(), GetResponseText().c_str());
        // Without a stored password the user is asked again (in the retry layout), and
        // the first retry need not wait. A stored password the server refused is
        // refused again however often it is tried: the task ends.
        if (props && props->AskAgain())
            Fail(false, !m_channel->IsRetryingWithTask(), text);
        else
            Fail(true, false, text);
    }
    return refused;
}

void StateMachine::AbortTask()
{
    if (m_channel)
        m_channel->AbortTask();
}

bool StateMachine::HaveCredentials() { return m_channel && m_channel->GetServer()->CheckCredentials(); }

void StateMachine::RunSubMachine(std::shared_ptr<StateMachine> machine, bool busy)
{
    // No next row is given: STATEDONE goes to whichever row is current when the pushed machine
    // ends.
    m_channel->PushMachine(std::move(machine), busy);
}

// ---- logging

void StateMachine::Log(uint32_t level, const std::string& text)
{
    if (m_channel)
        m_channel->Log(level, text);
}

void StateMachine::LogHostMessage(uint32_t msgId) { Log(kSmLevelStatus, FormatMsg(msgId, GetHostName().c_str())); }

void StateMachine::LogLoggedIn()
{
    ServerProps* props = GetServerProps();
    std::string server = props ? props->Describe() : GetServerName();
    std::string user = props ? props->GetUserName() : std::string();
    Log(kSmLevelStatus, FormatMsg(kSmMsgLoggedIn, server.c_str(), user.c_str()));
}

void StateMachine::LogLinesReceived(unsigned long n) { Log(kSmLevelTrace, Format("   >[Lines received: %lu]", n)); }

// ---- blocking calls

void StateMachine::ExecInThread(TaskThread* thread, Function function, int next)
{
    m_state = next;
    TaskMgr* mgr = GetTaskMgr();
    // The wait opens before the call is handed over, so that an answer from a quick thread finds
    // the channel already waiting. The failures below close it again through OnExecDone.
    m_channel->BeginExecWait();
    // The thread first: one that cannot start would leave the call's message unowned
    // and the channel waiting for an answer that never comes.
    if (thread) {
        std::string text;
        if (RunCatching([&] { thread->Start(); }, text)) {
            m_channel->OnExecDone(true, FormatMsg(kSmMsgThreadStart, thread->GetName()));
            return;
        }
    }
    // The message shares ownership of the machine, which must therefore already be held by a
    // shared_ptr; shared_from_this throws otherwise.
    auto* msg = new StateMachineThreadExecMsg(m_channel->GetId(), shared_from_this(), function);
    bool posted = thread ? thread->PostMsg(msg) : mgr->PostToWorker(msg);
    // A thread that takes no more messages would never answer.
    if (!posted)
        m_channel->OnExecDone(true, FormatMsg(kSmMsgThreadStart, thread ? thread->GetName() : "WorkerThread"));
}

void StateMachine::ExecInNewThread(Function function, int next)
{
    m_state = next;
    m_channel->StartExecThread(function);
}

void StateMachine::ExecInForeground(Function function, int next)
{
    m_state = next;
    // A weak reference, unlike the one in ExecInThread: a message waiting for the UI does not by
    // itself keep the machine alive.
    auto* msg = new StateMachineFGExecMsg(m_channel->GetId(), weak_from_this(), function);
    m_channel->BeginExecWait();
    // Without a UI to run it the call would never answer.
    if (!GetTaskMgr()->PostToMainWindow(msg))
        m_channel->OnExecDone(true, FormatMsg(kSmMsgNoUi));
}
