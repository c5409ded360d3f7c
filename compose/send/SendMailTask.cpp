/*
 * Sends a message over SMTP as a chain of short jobs, each run by a state machine whose mode the
 * task picks from its own progress. GetServerRequest names the channel (background, POP3 or SMTP)
 * and CreateStateMachine the matching mode. The first SMTP job builds the envelope and goes on to
 * send a part in the same machine. Both sides share the envelope cursor: MAIL FROM takes the first
 * entry, each RCPT TO the next, and DATA follows when none is left. PrepareNext must rewind that
 * cursor before another transaction starts.
 */
#include "compose/send/SendMailTask.h"

#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "compose/send/RecipientList.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "sessions/ServerLists.h"
#include "settings/Params.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/ServerProps.h"

namespace sendmail {

constexpr uint32_t kMsgTaskName = 12321;     // subject
constexpr uint32_t kMsgNoServer = 12498;
constexpr uint32_t kMsgSending = 10493;      // part subject
constexpr uint32_t kMsgSent = 12318;         // subject
constexpr uint32_t kMsgOnePart = 12319;      // count
constexpr uint32_t kMsgParts = 12320;        // count
constexpr uint32_t kMsgSenderRefused = 12322;     // server, reply
constexpr uint32_t kMsgRecipientRefused = 12323;  // server, reply
constexpr uint32_t kMsgMessageRefused = 14975;    // server, reply
constexpr uint32_t kMsgNoRecipient = 12328;
constexpr uint32_t kMsgNoSender = 12338;
constexpr uint32_t kMsgLineBreak = 13652;    // the address
constexpr uint32_t kNoServerCode = 0x02160145;
constexpr uint32_t kLogProgress = 11;
constexpr uint32_t kLogPart = 139;

bool IsPermanentRefusal(const StateMachineInput& input)
{
    return StateMachineInput::IsServerError(input) && input.code >= 500 && input.code <= 599;
}

// Makes an address that was rejected for its line break fit to show in a one-line error text; each
// CR, LF or NUL becomes one blank.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return text;
}

} // namespace sendmail

// ---- SendMailStateMachine -------------------------------------------------------------

const StateTableRow* SendMailStateMachine::GetStateTable() const
{
    using M = SendMailStateMachine;
    // The rows carry no state number, so their order has to match the state enum in the header; a
    // new state goes into both at the same place.
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnPausingAfterPopLogin, "PausingAfterPopLogin"),
        StateRow(&M::OnWaitingForMailFromAck, "WaitingForMailFromAck"),
        StateRow(&M::OnWaitingForRcptToAck, "WaitingForRcptToAck"),
        StateRow(&M::OnWaitingForDataAck, "WaitingForDataAck"),
        StateRow(&M::OnSendingMsg, "SendingMsg"),
        StateRow(&M::OnWaitingForMsgAck, "WaitingForMsgAck"),
        StateRow(&M::OnCatchingUp, "CatchingUp"),
        StateRow(&M::OnFinishing, "Finishing"),
        StateEndRow(),
    };
    return table;
}

int SendMailStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    return ParseResponseLine(line, input);
}

void SendMailStateMachine::OnBegin(StateMachineInput*)
{
    switch (m_mode) {
    case BuildEnvelope:
        // Set before the call because RunBuildEnvelope may change it to EnvelopeFailed. The
        // machine then enters Begin a second time and either sends the first part or reports the
        // error.
        m_mode = SendPart;
        ExecInForeground(static_cast<Function>(&SendMailStateMachine::RunBuildEnvelope), Begin);
        break;
    case EnvelopeFailed:
        Fail(true, false, m_error);
        break;
    case SendPart: {
        Log(sendmail::kLogProgress, FormatMsg(sendmail::kMsgSending, m_task->GetPartSubject().c_str()));
        const std::string* sender = m_task->NextEnvelopeEntry();
        // The angle-bracket path follows the colon directly: strict servers refuse a blank.
        SendCommand("MAIL FROM:" + (sender ? *sender : std::string("<>")), WaitingForMailFromAck);
        break;
    }
    case CatchUp:
        ExecInNewThread(static_cast<Function>(&SendMailStateMachine::Drain), CatchingUp);
        break;
    case HandBack:
        ExecInForeground(static_cast<Function>(&SendMailStateMachine::RunHandBack), Finishing);
        break;
    case PopPause:
        m_pauseStartMs = taskclock::NowMs();
        // The state is set before the idle checks start, since CheckIdle does nothing in any other
        // state.
        SetState(PausingAfterPopLogin);
        StartIdleChecks();
        break;
    }
}

void SendMailStateMachine::CheckIdle()
{
    // The setting is in seconds and the clock in milliseconds: a delay of 3 ends the pause once
    // 3000 ms have passed. Widening to 64 bits before multiplying keeps a large setting from
    // overflowing.
    if (GetState() != PausingAfterPopLogin ||
        taskclock::NowMs() - m_pauseStartMs < int64_t(GetParamInt(PRM_Timing_POPBeforeSMTPDelay)) * 1000)
        return;
    StopIdleChecks();
    GotoState(PausingAfterPopLogin);
}

void SendMailStateMachine::OnPausingAfterPopLogin(StateMachineInput* input)
{
    if (input->kind != KICK)
        return;
    m_task->OnPopLoginDone();
    SetState(End);
}

void SendMailStateMachine::OnWaitingForMailFromAck(StateMachineInput* input)
{
    if (sendmail::IsPermanentRefusal(*input)) {
        Fail(true, false,
             FormatMsg(sendmail::kMsgSenderRefused, GetServerName().c_str(), GetResponseText().c_str()));
        return;
    }
    if (ExpectResponseRange(input, 250, 259))
        NextEnvelopeStep();
}

void SendMailStateMachine::OnWaitingForRcptToAck(StateMachineInput* input)
{
    if (sendmail::IsPermanentRefusal(*input)) {
        // A refused recipient may mean the POP3 log-in no longer counts: the next
        // send logs in again. No recipient is skipped: the whole message fails.
        if (auto* props = dynamic_cast<SmtpServerProps*>(GetServerProps()))
            props->ForgetPopLogin();
        Fail(true, false,
             FormatMsg(sendmail::kMsgRecipientRefused, GetServerName().c_str(), GetResponseText().c_str()));
        return;
    }
    if (ExpectResponseRange(input, 250, 259))
        NextEnvelopeStep();
}

void SendMailStateMachine::NextEnvelopeStep()
{
    // With a sender and three recipients in the envelope, this sends RCPT TO after the MAIL FROM
    // reply and after the first two recipient replies, then DATA after the third. Each command
    // waits for the reply to the one before.
    if (const std::string* recipient = m_task->NextEnvelopeEntry())
        SendCommand("RCPT TO:" + *recipient, WaitingForRcptToAck);
    else
        SendCommand("DATA", WaitingForDataAck);
}

// A 5xx reply to DATA or to the message's end is permanent: sending the message
// again gets the same answer, so the task ends for it (the message stays in the
// out-box with the server's words). A 4xx reply is temporary and retried.
void SendMailStateMachine::OnWaitingForDataAck(StateMachineInput* input)
{
    if (sendmail::IsPermanentRefusal(*input)) {
        Fail(true, false,
             FormatMsg(sendmail::kMsgMessageRefused, GetServerName().c_str(), GetResponseText().c_str()));
        return;
    }
    // The go-ahead for DATA is 354; no message text is sent before it arrives.
    if (!ExpectResponseRange(input, 350, 359))
        return;
    // Bound by reference so that the pointer given to SendData does not point into a local copy
    // that ends with this handler.
    const std::string& part = m_task->ReadPart();
    SendData(part.data(), part.size(), SendingMsg);
}

void SendMailStateMachine::OnSendingMsg(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    // A line with a single dot ends the message text in SMTP, so it must wait until the text
    // itself has gone out. The reply has a timeout setting of its own.
    SendCommandWithTimeout(".", WaitingForMsgAck, PRM_Timing_PostResponseTimeout);
}

void SendMailStateMachine::OnWaitingForMsgAck(StateMachineInput* input)
{
    if (sendmail::IsPermanentRefusal(*input)) {
        Fail(true, false,
             FormatMsg(sendmail::kMsgMessageRefused, GetServerName().c_str(), GetResponseText().c_str()));
        return;
    }
    if (!ExpectResponseRange(input, 250, 259))
        return;
    // The part is reported as accepted on the server's reply, not when its text has gone out. If
    // the connection drops in between, OnPartAccepted is not called for it.
    Log(sendmail::kLogPart, FormatMsg(sendmail::kMsgSent, m_task->GetPartSubject().c_str()));
    m_task->OnPartAccepted();
    SetState(End);
}

void SendMailStateMachine::OnCatchingUp(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    m_task->OnPartSkipped();
    SetState(End);
}

void SendMailStateMachine::OnFinishing(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    // The outcome is reported only after the hand-back step has finished.
    m_task->Report();
    SetState(End);
}

void SendMailStateMachine::RunBuildEnvelope()
{
    // The text is kept in the machine because Fail is called later, from the second pass through
    // Begin.
    m_error = m_task->BuildEnvelope();
    if (!m_error.empty())
        m_mode = EnvelopeFailed;
}

void SendMailStateMachine::Drain() { m_task->DrainPart(); }

void SendMailStateMachine::RunHandBack() { m_task->HandBack(); }

// ---- SendMailTask ---------------------------------------------------------------------

SendMailTask::SendMailTask(std::unique_ptr<Message> message, ArticleList* list, int32_t row, bool outboxFlag)
    : OutboxTask(TaskOrder{TK_SENDMAIL, 0, list ? uint32_t(list->GetFolder()) : 0}, sendmail::kMsgTaskName, 0,
                 std::move(message), list, row, true, {sendmail::kMsgOnePart, sendmail::kMsgParts, sendmail::kMsgSent}),
      m_outboxFlag(outboxFlag)
{
}

void SendMailTask::OnQueued()
{
    // Resolved once at queueing, so a message without a usable server is turned down here with an
    // error instead of waiting for a channel.
    m_smtpServer = SmtpServers::ServerForMessage(m_props->GetLine().mailServer);
    if (m_smtpServer == 0)
        throw XError(sendmail::kNoServerCode, int32_t(sendmail::kMsgNoServer));
}

void SendMailTask::DecidePopLogin() const
{
    if (m_popState != PopUndecided)
        return;
    // No log-in is the default; it becomes due only if the SMTP server's properties exist and
    // every condition below holds. The answer then stands until OnMachineDone or OnPopLoginDone
    // changes it.
    m_popState = PopDone;
    std::shared_ptr<ServerProps> props = GetTaskMgr()->GetServerProps(ServerKey(SK_SMTP, int(m_smtpServer)));
    auto* smtp = dynamic_cast<SmtpServerProps*>(props.get());
    if (smtp && smtp->authMethod == 2 && smtp->popServer != 0 && smtp->NeedsPopLogin()) {
        m_popState = PopNeeded;
        m_popServer = uint32_t(smtp->popServer);
    }
}

ServerRequest SendMailTask::GetServerRequest() const
{
    // Background work comes first because it needs no server, and so no decision about a POP3
    // log-in either.
    if (WantsBackground())
        return ServerRequest{ServerKey(SK_BG, kBackgroundServer), IdPair()};
    if (m_smtpServer == 0)
        return ServerRequest{};
    DecidePopLogin();
    if (m_popState == PopNeeded)
        return ServerRequest{ServerKey(SK_POP, int(m_popServer)), IdPair()};
    return ServerRequest{ServerKey(SK_SMTP, int(m_smtpServer)), IdPair()};
}

std::shared_ptr<StateMachine> SendMailTask::CreateStateMachine(TaskChannel*)
{
    // The order of the tests matters. A due log-in wins because the channel asked for is then the
    // POP3 one, and a finished task must not send again. With 0 parts passed and 2 accepted the
    // choice is CatchUp; at 2 and 2 it is SendPart.
    int mode = m_popState == PopNeeded             ? SendMailStateMachine::PopPause
               : IsFinished()                          ? SendMailStateMachine::HandBack
               : m_envelope.empty()                    ? SendMailStateMachine::BuildEnvelope
               : GetPartsPassed() < GetPartsAccepted() ? SendMailStateMachine::CatchUp
                                                       : SendMailStateMachine::SendPart;
    return std::make_shared<SendMailStateMachine>(this, mode);
}

int SendMailTask::OnMachineDone(TaskChannel* channel, int status)
{
    // Status 1 settles the question and 2 leaves it as it stands. Any other status reopens it, so
    // the next GetServerRequest looks at the server's properties again.
    if (status == 1)
        m_popState = PopDone;
    else if (status != 2)
        m_popState = PopUndecided;
    return OutboxTask::OnMachineDone(channel, status);
}

std::string SendMailTask::BuildEnvelope()
{
    m_envelope.clear();
    std::vector<std::string> ambiguous;
    if (!BuildRecipients(m_message->GetFields(), &m_envelope, &ambiguous))
        return Resources::GetString(sendmail::kMsgNoSender);
    if (!ambiguous.empty()) {
        std::string text = Format("Ambiguous addresses: %s", ambiguous.front().c_str());
        for (size_t i = 1; i < ambiguous.size(); ++i)
            text += Format(", %s", ambiguous[i].c_str());
        return text;
    }
    // The sender takes one entry, so fewer than two means there is nobody to send to.
    if (m_envelope.size() < 2)
        return Resources::GetString(sendmail::kMsgNoRecipient);
    // An entry goes into a command line of its own: one with a line break would end
    // that line early and smuggle in a command of the sender's choosing.
    int broken = FindBrokenEnvelopeEntry(m_envelope);
    if (broken >= 0)
        return FormatMsg(sendmail::kMsgLineBreak, sendmail::OneLine(m_envelope[size_t(broken)]).c_str());
    // The formatter sends the fields as the builder rewrote them.
    m_propsFields = m_message->GetFields();
    PrepareNext();
    return std::string();
}

void SendMailTask::PrepareNext()
{
    // Without this the second part would find the cursor at the end: its MAIL FROM would carry the
    // empty path "<>" and DATA would follow with no recipient named.
    m_cursor = 0;
    OutboxTask::PrepareNext();
}

const std::string* SendMailTask::NextEnvelopeEntry()
{
    if (m_cursor >= m_envelope.size())
        return nullptr;
    return &m_envelope[m_cursor++];
}

void SendMailTask::OnPopLoginDone()
{
    // Must precede the request: with PopNeeded still set, GetServerRequest would ask for the POP3
    // server again instead of going on to SMTP.
    m_popState = PopDone;
    RequestChannelAgain();
}
