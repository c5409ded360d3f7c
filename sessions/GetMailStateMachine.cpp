// The job machine of a mail check on the account's POP3 session: STAT, the list and
// UIDL (or the headers by TOP where the server lacks UIDL), then RETR message by
// message, and DELE for those the task's mail stream lets go once the folders that
// received them have committed them.
#include "sessions/GetMail.h"

#include "base/Format.h"
#include "sessions/PopSession.h"
#include "settings/Params.h"
#include "tasks/TaskMgr.h"

#include <chrono>

namespace getmailmachine {

constexpr uint32_t kMsgCheckingMail = 10527;  // "Checking %s for new mail"
constexpr uint32_t kCheckLogKind = 11;
// How long a stored message waits at most for its folder's commit (and its delete).
constexpr int64_t kCommitMs = 1000;

// Monotonic time, so a change of the system clock can neither stretch nor cut short the commit
// interval. Only the difference of two values means anything.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace getmailmachine

// The mail stream is fetched once, here, so the task must have built it before it makes this
// machine. Both pointers are borrowed: the task owns the stream.
GetMailStateMachine::GetMailStateMachine(GetMailTask* task) : m_task(task), m_x(task->GetX()) {}

const StateTableRow* GetMailStateMachine::GetStateTable() const
{
    using M = GetMailStateMachine;
    // The rows stand in the order of the state enum in the header, with the closing row in the
    // place of End. A new state needs its enum value and its row at the same position.
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnWaitingForStatAck, "WaitingForStatAck"),
        StateRow(&M::OnWaitingForListAck, "WaitingForListAck"),
        StateRow(&M::OnReceivingList, "ReceivingList"),
        StateRow(&M::OnWaitingForUidlAck, "WaitingForUidlAck"),
        StateRow(&M::OnReceivingUidl, "ReceivingUidl"),
        StateRow(&M::OnWaitingForRetrAck, "WaitingForRetrAck"),
        StateRow(&M::OnReceivingMsg, "ReceivingMsg"),
        StateRow(&M::OnParsingMsg, "ParsingMsg"),
        StateRow(&M::OnWritingMsg, "WritingMsg"),
        StateRow(&M::OnWaitingForTopAck, "WaitingForTopAck"),
        StateRow(&M::OnReceivingTop, "ReceivingTop"),
        StateRow(&M::OnWaitingForDeleAck, "WaitingForDeleAck"),
        StateRow(&M::OnCombiningSections, "CombiningSections"),
        StateRow(&M::OnCommittingMail, "CommittingMail"),
        StateEndRow(),
    };
    return table;
}

int GetMailStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    // The raw reply is kept because OnWaitingForStatAck reads the message count out of its text.
    m_lastLine = line;
    return ParsePopResponse(line, input);
}

// Shared by the LIST, UIDL and TOP replies. The mode is set before reception starts, so that the
// first line already arrives under the right one.
void GetMailStateMachine::StartReceiving(int mode, TaskStream* receiver, int next)
{
    m_x->SetReceiveMode(mode);
    ReceiveDataWithTimeout(receiver, next, PRM_Timing_ResponseTimeout);
}

void GetMailStateMachine::OnBegin(StateMachineInput*)
{
    m_x->BeginJob();
    m_x->SetBatchAppends(true);
    // Message numbers hold only within one POP3 session, so numbers left from an earlier attempt
    // could delete the wrong mail.
    m_deletes.clear();
    m_nextDelete = 0;
    if (auto* props = dynamic_cast<PopServerProps*>(GetServerProps())) {
        m_x->SetServerOptions(props->leaveOnServer, props->twoSiteMode);
        // Widened before the multiplication so that the product is formed in 64 bits: 50 KB gives
        // 51200 bytes.
        m_x->SetSkipLong(props->skipLong, uint64_t(props->skipLongKBytes) * 1024);
        m_skipLongLines = props->skipLongLines;
    }
    m_x->SetHostName(GetHostName());
    // The session's server is the account: its name as the session knows it.
    if (GetChannel())
        m_x->SetAccountName(GetServerName());
    Log(getmailmachine::kCheckLogKind, FormatMsg(getmailmachine::kMsgCheckingMail, m_x->GetAccountName().c_str()));
    SendCommandWithTimeout("STAT", WaitingForStatAck, PRM_Timing_ResponseTimeout);
}

void GetMailStateMachine::OnWaitingForStatAck(StateMachineInput* input)
{
    if (!IsResponse(input))
        return;
    unsigned long count = 0;
    // Skips the three characters of "+OK": "+OK 2 320" yields 2. A reply without a number leaves
    // the count at 0 and is handled as an empty maildrop.
    if (m_lastLine.size() > 3)
        std::sscanf(m_lastLine.c_str() + 3, "%lu", &count);
    // Clamped because unsigned long has 64 bits on some platforms, where a bare cast would turn
    // 4294967296 into 0.
    m_x->SetCount(uint32_t(std::min<unsigned long>(count, UINT32_MAX)));
    m_x->LogUid(Format("stat: %lu", count));
    if (count == 0) {
        // An empty maildrop may be empty only for the moment: the UID file stays,
        // else everything left on the server would be fetched again.
        m_x->SetAllDone();
        Finish();
        return;
    }
    SendCommandWithTimeout("LIST", WaitingForListAck, PRM_Timing_ResponseTimeout);
}

void GetMailStateMachine::OnWaitingForListAck(StateMachineInput* input)
{
    if (IsResponse(input))
        StartReceiving(GetMailTaskX::ListLines, m_x, ReceivingList);
}

void GetMailStateMachine::OnReceivingList(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    LogLinesReceived(m_x->GetLineCount());
    // Uidl asks the server for its ids, TopHeaders reads each message's header first, and any
    // other answer goes straight to the actions.
    switch (m_x->DecideOnIds()) {
    case GetMailTaskX::Uidl:
        SendCommandWithTimeout("UIDL", WaitingForUidlAck, PRM_Timing_ResponseTimeout);
        break;
    case GetMailTaskX::TopHeaders:
        NextHeader();
        break;
    default:
        NextAction();
        break;
    }
}

void GetMailStateMachine::OnWaitingForUidlAck(StateMachineInput* input)
{
    // Tested before the general response check, so that a server refusing UIDL does not end the
    // check: the ids are then taken from the headers, fetched one by one.
    if (StateMachineInput::IsServerError(*input)) {
        m_x->SwitchToMessageIdMode();
        NextHeader();
        return;
    }
    if (IsResponse(input))
        StartReceiving(GetMailTaskX::UidlLines, m_x, ReceivingUidl);
}

void GetMailStateMachine::OnReceivingUidl(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    LogLinesReceived(m_x->GetLineCount());
    // Has to come before NextAction, which picks its command by the states set here.
    m_x->Reconcile();
    NextAction();
}

// Loops through WaitingForTopAck and ReceivingTop, one message per round, until the TOP cursor has
// reached the end; then the actions begin.
void GetMailStateMachine::NextHeader()
{
    if (PopMsg* msg = m_x->NextHeaderMessage()) {
        // The 1 asks for the header and a single line of the body.
        SendCommandWithTimeout(Format("TOP %u 1", msg->number), WaitingForTopAck, PRM_Timing_ResponseTimeout);
        return;
    }
    NextAction();
}

void GetMailStateMachine::OnWaitingForTopAck(StateMachineInput* input)
{
    if (IsResponse(input))
        StartReceiving(GetMailTaskX::TopLines, m_x, ReceivingTop);
}

void GetMailStateMachine::OnReceivingTop(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    LogLinesReceived(m_x->GetLineCount());
    // True only after the last header, so the UID file is reconciled when all ids are known and
    // before NextHeader finds no message and moves on to the actions.
    if (m_x->EndTopReply())
        m_x->Reconcile();
    NextHeader();
}

// The hub of the job, entered again after each stored message and each finished delete. When no
// message is left it first flushes the waiting deletes, which leads back here with m_deletes
// empty, then combines fragments, then finishes.
void GetMailStateMachine::NextAction()
{
    PopMsg* msg = m_x->NextAction();
    if (!msg) {
        if (!m_deletes.empty()) {
            // Not all done until the deletes have gone.
            m_x->SetAllDone(false);
            CommitAndDelete();
            return;
        }
        if (m_x->HasSections())
            ExecInForeground(static_cast<Function>(&GetMailStateMachine::CombineSections), CombiningSections);
        else
            Finish();
        return;
    }
    switch (msg->state) {
    case PopMsg::Retrieve:
        SendCommandWithTimeout(Format("RETR %u", msg->number), WaitingForRetrAck, PRM_Timing_ResponseTimeout);
        break;
    case PopMsg::Headers:
        // Waits in the same state as RETR, so a partial message takes the same way through parsing
        // and storing as a whole one.
        SendCommandWithTimeout(Format("TOP %u %u", msg->number, m_skipLongLines), WaitingForRetrAck,
                               PRM_Timing_ResponseTimeout);
        break;
    default:
        // A plain delete needs nothing more from the message, so the cursor moves on at once. For
        // RETR and TOP it stays, because the later states still ask for CurrentAction.
        m_x->AdvanceAction();
        SendCommandWithTimeout(Format("DELE %u", msg->number), WaitingForDeleAck, PRM_Timing_ResponseTimeout);
        break;
    }
}

void GetMailStateMachine::OnWaitingForRetrAck(StateMachineInput* input)
{
    if (!IsResponse(input))
        return;
    m_x->SetReceiveMode(GetMailTaskX::Message);
    PopMsg* msg = m_x->CurrentAction();
    // The limit comes from the listed size; without a current message it is 0, which means none.
    m_x->GetBuffer().Clear(msg ? PopRetrieveLimit(msg->size) : 0, GetHostName());
    ReceiveDataWithTimeout(&m_x->GetBuffer(), ReceivingMsg, PRM_Timing_ResponseTimeout);
}

void GetMailStateMachine::OnReceivingMsg(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    LogLinesReceived(m_x->GetBuffer().GetLineCount());
    ExecInThread(nullptr, static_cast<Function>(&GetMailStateMachine::ParseMsg), ParsingMsg);
}

void GetMailStateMachine::ParseMsg()
{
    if (PopMsg* msg = m_x->CurrentAction())
        m_x->ParseBuffered(*msg);
}

void GetMailStateMachine::OnParsingMsg(StateMachineInput* input)
{
    // Anything but a completed worker call fails the job here, before FinishBody can commit the
    // message.
    if (input->kind != THREADDONE) {
        FailOnInput(input);
        return;
    }
    PopMsg* msg = m_x->CurrentAction();
    if (msg && msg->IsPartial())
        m_x->AddPartialNotice();
    m_task->SetProgress(0);
    m_x->SetProgressRange(0);
    ExecInForeground(static_cast<Function>(&GetMailStateMachine::FinishBody), WritingMsg);
}

void GetMailStateMachine::FinishBody()
{
    // Commits and syncs the stored message and files it: only then may the server
    // forget it.
    m_x->Finish();
}

void GetMailStateMachine::CombineSections() { m_x->CombineSections(); }

void GetMailStateMachine::OnWritingMsg(StateMachineInput* input)
{
    if (input->kind != THREADDONE) {
        FailOnInput(input);
        return;
    }
    PopMsg* msg = m_x->CurrentAction();
    if (!msg) {
        NextAction();
        return;
    }
    const uint32_t number = msg->number;
    if (m_x->EndOfMessage(*msg)) {
        // The clock starts with the first waiting message and later ones do not restart it. It is
        // looked at only after a message was stored: with messages stored at 0, 400 and 1100 ms,
        // the third triggers the commit for all three.
        if (m_deletes.empty())
            m_deletesSinceMs = getmailmachine::SteadyMs();
        m_deletes.push_back(number);
    }
    // The folders commit their new rows once a second rather than once a message;
    // the server forgets no message before its row is committed.
    if (!m_deletes.empty() && getmailmachine::SteadyMs() - m_deletesSinceMs >= getmailmachine::kCommitMs)
        CommitAndDelete();
    else
        NextAction();
}

void GetMailStateMachine::CommitAndDelete()
{
    m_nextDelete = 0;
    ExecInForeground(static_cast<Function>(&GetMailStateMachine::CommitMail), CommittingMail);
}

void GetMailStateMachine::CommitMail() { m_x->CommitAppends(); }

void GetMailStateMachine::OnCommittingMail(StateMachineInput* input)
{
    // A failed commit ends here with no DELE of the batch sent, so its messages stay on the
    // server.
    if (input->kind != THREADDONE) {
        FailOnInput(input);
        return;
    }
    SendNextDelete();
}

void GetMailStateMachine::SendNextDelete()
{
    if (m_nextDelete >= m_deletes.size()) {
        m_deletes.clear();
        m_nextDelete = 0;
        NextAction();
        return;
    }
    // Advanced before sending, so m_nextDelete is above 0 while a batch is under way. With 3 and 5
    // waiting, DELE 3 leaves it at 1 and DELE 5 at 2; the next call then clears the list and
    // resumes the actions. The numbers stay valid, as POP3 does not renumber within a session.
    uint32_t number = m_deletes[m_nextDelete++];
    SendCommandWithTimeout(Format("DELE %u", number), WaitingForDeleAck, PRM_Timing_ResponseTimeout);
}

void GetMailStateMachine::OnWaitingForDeleAck(StateMachineInput* input)
{
    if (!IsResponse(input))
        return;
    // The committed messages' deletes go one after another; a delete of a message
    // stored in an earlier check goes alone.
    if (m_nextDelete > 0)
        SendNextDelete();
    else
        NextAction();
}

void GetMailStateMachine::OnCombiningSections(StateMachineInput* input)
{
    if (input->kind != THREADDONE) {
        FailOnInput(input);
        return;
    }
    // No deletes can be waiting here, because NextAction starts combining only once m_deletes is
    // empty.
    Finish();
}

// Reached for an empty maildrop, when no action is left, and after combining. Failures do not pass
// through here, so the end is reported as normal.
void GetMailStateMachine::Finish()
{
    SetState(End);
    m_x->End(GetMailTaskX::EndNormal);
}
