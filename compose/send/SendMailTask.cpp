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
constexpr uint32_t kLogCount = 128;
constexpr uint32_t kLogEnd = 267;
constexpr size_t kReadBlock = 4096;

bool IsPermanentRefusal(const StateMachineInput& input)
{
    return StateMachineInput::IsServerError(input) && input.code >= 500 && input.code <= 599;
}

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
        SetState(PausingAfterPopLogin);
        StartIdleChecks();
        break;
    }
}

void SendMailStateMachine::CheckIdle()
{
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
    if (!ExpectResponseRange(input, 350, 359))
        return;
    const std::string& part = m_task->ReadPart();
    SendData(part.data(), part.size(), SendingMsg);
}

void SendMailStateMachine::OnSendingMsg(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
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
    m_task->Report();
    SetState(End);
}

void SendMailStateMachine::RunBuildEnvelope()
{
    m_error = m_task->BuildEnvelope();
    if (!m_error.empty())
        m_mode = EnvelopeFailed;
}

void SendMailStateMachine::Drain() { m_task->DrainPart(); }

void SendMailStateMachine::RunHandBack() { m_task->HandBack(); }

// ---- SendMailTask ---------------------------------------------------------------------

namespace sendmail {

std::string SubjectOf(Message& message) { return message.GetFields().Get(MsgField::Subject); }

} // namespace sendmail

SendMailTask::SendMailTask(std::unique_ptr<Message> message, ArticleList* list, int32_t row, bool outboxFlag)
    : SingleServerTask(TaskOrder{TK_SENDMAIL, 0, list ? uint32_t(list->GetFolder()) : 0},
                       FormatMsg(sendmail::kMsgTaskName, sendmail::SubjectOf(*message).c_str()), 0, 0, ServerKey()),
      m_outboxFlag(outboxFlag)
{
    m_view = MakeSendingRow(message.get(), list, row);
    if (message->IsStored()) {
        m_message = std::make_unique<Message>(*message, nullptr);
        m_stored = std::move(message);
    } else {
        m_message = std::move(message);
    }
    m_subject = m_message->GetFields().Get(MsgField::Subject);
    m_propsFields = m_message->GetFields();
    m_props = std::make_unique<MessageProps>(m_propsFields, true, false);
}

SendMailTask::~SendMailTask()
{
    // The view goes first: it unmarks the row of the message it names.
    m_view.reset();
}

void SendMailTask::OnQueued()
{
    m_smtpServer = SmtpServers::ServerForMessage(m_props->GetLine().mailServer);
    if (m_smtpServer == 0)
        throw XError(sendmail::kNoServerCode, int32_t(sendmail::kMsgNoServer));
}

void SendMailTask::DecidePopLogin() const
{
    if (m_popState != PopUndecided)
        return;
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
    if (m_finished || m_partsPassed < m_partsAccepted)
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
    int mode = m_popState == PopNeeded             ? SendMailStateMachine::PopPause
               : m_finished                        ? SendMailStateMachine::HandBack
               : m_envelope.empty()                ? SendMailStateMachine::BuildEnvelope
               : m_partsPassed < m_partsAccepted   ? SendMailStateMachine::CatchUp
                                                   : SendMailStateMachine::SendPart;
    return std::make_shared<SendMailStateMachine>(this, mode);
}

int SendMailTask::OnMachineDone(TaskChannel*, int status)
{
    if (status == 1) {
        // Given up: one more run on the background channel tells the out-box.
        m_finished = m_givenUp = true;
        m_popState = PopDone;
        SetResult(TR_FAILED);
        RequestChannelAgain();
        return status;
    }
    if (status == 2) {
        SetResult(TR_FAILED);
        SetDone();
        return status;
    }
    // The connection was lost: POP-before-SMTP is decided again, and a new formatter
    // starts the message over, so that the parts already accepted are caught up.
    m_popState = PopUndecided;
    if (m_envelopeReady) {
        m_formatter.reset();
        m_finished = false;
        PreparePart();
    }
    RequestChannelAgain();
    return 3;
}

void SendMailTask::OnProgress(uint32_t bytes)
{
    if (m_progress.Advance(bytes) != 0)
        SetProgress(m_progress.GetPercent());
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
    if (m_envelope.size() < 2)
        return Resources::GetString(sendmail::kMsgNoRecipient);
    // An entry goes into a command line of its own: one with a line break would end
    // that line early and smuggle in a command of the sender's choosing.
    int broken = FindBrokenEnvelopeEntry(m_envelope);
    if (broken >= 0)
        return FormatMsg(sendmail::kMsgLineBreak, sendmail::OneLine(m_envelope[size_t(broken)]).c_str());
    // The formatter sends the fields as the builder rewrote them.
    m_propsFields = m_message->GetFields();
    m_envelopeReady = true;
    PreparePart();
    return std::string();
}

void SendMailTask::PreparePart()
{
    if (!m_formatter) {
        m_formatter = std::make_unique<MsgFormatter>(m_message.get());
        m_formatter->Begin(*m_props, true, false, m_pass);
        m_partsPassed = 0;
    }
    m_cursor = 0;
    uint32_t size = 0;
    if (m_formatter->NextArticle(m_partSubject, size))
        m_progress.SetTotal(size);
    else
        m_finished = true;
}

const std::string* SendMailTask::NextEnvelopeEntry()
{
    if (m_cursor >= m_envelope.size())
        return nullptr;
    return &m_envelope[m_cursor++];
}

const std::string& SendMailTask::ReadPart()
{
    m_part.clear();
    char buffer[sendmail::kReadBlock];
    for (size_t n; m_formatter && (n = m_formatter->Read(buffer, sizeof buffer)) > 0;)
        m_part.append(buffer, n);
    return m_part;
}

void SendMailTask::DrainPart()
{
    ReadPart();
    m_part.clear();
    m_part.shrink_to_fit();
}

void SendMailTask::OnPartAccepted()
{
    m_part.clear();
    m_part.shrink_to_fit();
    ++m_partsPassed;
    ++m_partsAccepted;
    PreparePart();
    RequestChannelAgain();
}

void SendMailTask::OnPartSkipped()
{
    ++m_partsPassed;
    PreparePart();
    RequestChannelAgain();
}

void SendMailTask::OnPopLoginDone()
{
    m_popState = PopDone;
    RequestChannelAgain();
}

void SendMailTask::HandBack()
{
    if (!m_view)
        return;
    int64_t time = m_pass.filled ? int64_t(m_pass.time) : 0;
    m_view->OnSent(m_givenUp ? 1 : 0, true, time, m_message.get(), m_message->GetFields(), *m_props);
}

void SendMailTask::Report()
{
    if (!m_givenUp) {
        uint32_t id = m_partsAccepted == 1 ? sendmail::kMsgOnePart : sendmail::kMsgParts;
        Log(sendmail::kLogCount, FormatMsg(id, unsigned(m_partsAccepted)));
        Log(sendmail::kLogEnd, FormatMsg(sendmail::kMsgSent, m_subject.c_str()));
    }
    SetDone();
}
