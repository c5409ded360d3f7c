// The machine of one header-retrieval pass: selects the group, asks for the date
// search's probes and the header passes, and runs the final pass's merge.
#include "sessions/HeadersTask.h"
#include "sessions/HeadersTaskIds.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"

#include <cstring>

namespace headerstask {

// One outside news provider compresses only some of its hierarchy's groups; no
// provider needs that here, so every group is compressed alike.
const char kProviderPrefix[] = "";

} // namespace headerstask

using namespace headerstask;

HeadersStateMachine::HeadersStateMachine(HeadersTask* task, uint32_t passKind) : m_task(task), m_passKind(passKind) {}

const StateTableRow* HeadersStateMachine::GetStateTable() const
{
    using M = HeadersStateMachine;
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnWaitingForCompressAck, "WaitingForCompressAck"),
        StateRow(&M::OnWaitingForGroup, "WaitingForGroup"),
        StateRow(&M::OnWaitingForXOver, "WaitingForXOver"),
        StateRow(&M::OnReceivingXOver, "ReceivingXOver"),
        StateRow(&M::OnWaitingForSearchHdr, "WaitingForSearchHdr"),
        StateRow(&M::OnReceivingSearchHdr, "ReceivingSearchHdr"),
        StateRow(&M::OnWaitingForUpdateOK, "WaitingForUpdateOK"),
        StateRow(&M::OnEndNewArticles, "EndNewArticles"),
        StateRow(&M::OnEndNewArticles2, "EndNewArticles2"),
        StateRow(&M::OnSendingAhead, "SendingAhead"),
        StateRow(&M::OnWaitingForShare, "WaitingForShare"),
        StateEndRow(),
    };
    return table;
}

void HeadersStateMachine::OnBegin(StateMachineInput*)
{
    if (m_passKind == HeadersTask::kFinalPass) {
        m_task->GetBuffer()->GetFolderForUpdate();
        TaskChannel* channel = GetChannel();
        // The channel waits for the UI thread's answer like for a blocking call.
        channel->BeginExecWait();
        SetState(WaitingForUpdateOK);
        PostForeground(new BeginHdrUpdateTaskMsg(m_task->GetId(), m_task->GetFolder(), channel->GetId()));
        return;
    }
    if (StartCompression(WaitingForCompressAck))
        SendGroupCommand();
}

void HeadersStateMachine::OnWaitingForCompressAck(StateMachineInput* input)
{
    if (OnCompressionReply(input))
        SendGroupCommand();
}

void HeadersStateMachine::SendGroupCommand()
{
    // Known before the GROUP reply: a refusal of the group names the server.
    m_task->SetServerName(GetServerName());
    uint32_t id = m_task->GetRetrievalKind() == RK_CatchUp ? kMsgCatchingUp : kMsgSelecting;
    Log(kLogStatus, FormatMsg(id, m_task->GetServerName().c_str(), m_task->GetFolderName().c_str()));
    // Always sent: the reply's numbers are what the retrieval works from.
    SelectGroup(m_task->GetGroupName(), WaitingForGroup, true);
}

void HeadersStateMachine::OnWaitingForGroup(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input) && input->code == 411) {
        Log(kLogStatus, FormatMsg(kMsgNoSuchGroup, GetServerName().c_str(), m_task->GetGroupName().c_str()));
        EndPassAndStop();
        return;
    }
    if (!ExpectResponseClass(input, 210))
        return;
    CommitGroup();
    std::string line = GetChannel()->GetLastLine();
    int result = m_task->ParseGroupReply(line, GetChannel());
    if (result < 0) {
        Fail(true, false, FormatMsg(kMsgServerError, line.c_str()));
    } else if (result == 1) {
        SendCommand(m_task->ProbeCommand(), WaitingForSearchHdr);
    } else if (result == 2) {
        StartPass();
    } else {
        EndPassAndStop();
    }
}

void HeadersStateMachine::StartPass()
{
    if (m_task->IsWalkEnded()) {
        // A retry after the walk was bounded asks for nothing more of the range.
        EndPassAndStop();
        return;
    }
    NntpServerProps* props = NewsPropsOf(GetChannel());
    m_xhdrOnly = props && props->xhdrOnly;
    m_listgroupAllowed = true;
    SendCommand(m_task->FirstCommand(m_xhdrOnly, m_listgroupAllowed, IsCompressionOn()), WaitingForXOver);
}

void HeadersStateMachine::EndPassAndStop()
{
    m_task->EndPass();
    SetState(End);
}

void HeadersStateMachine::OnWaitingForXOver(StateMachineInput* input)
{
    if (m_replyAwaited) {
        m_replyAwaited = false;
        m_task->ReplyArrived();
    }
    if (StateMachineInput::IsServerError(*input) && input->code >= 400 && input->code <= 599) {
        uint32_t mode = m_task->GetHeaderMode();
        if (mode == HeadersTaskStream::kOverview && input->code == 423) {
            // No article in the chunk's range: on to the next chunk.
            OnChunkDone();
            return;
        }
        // A refusal finds no command behind it: the next chunk's command goes out only
        // after a positive reply line (AheadCommand), and before the reply of the one
        // before it is read no further one goes (kCommandsOut).
        static_assert(HeadersTask::kCommandsOut <= 2, "a refusal would find commands behind it");
        if (mode == HeadersTaskStream::kOverview) {
            // The XHDR passes replace XOVER, after what the earlier chunks brought.
            if (m_task->IsPipelining())
                m_task->GetBuffer()->OnPassStopped(mode);
            m_xhdrOnly = true;
            SendCommand(m_task->RetryCommand(m_xhdrOnly, m_listgroupAllowed, IsCompressionOn()), WaitingForXOver);
            return;
        }
        if (mode == HeadersTaskStream::kNumbers && m_listgroupAllowed && m_task->LastCommandWasListgroup()) {
            // XHDR LINES replaces LISTGROUP.
            m_listgroupAllowed = false;
            SendCommand(m_task->RetryCommand(m_xhdrOnly, m_listgroupAllowed, IsCompressionOn()), WaitingForXOver);
            return;
        }
        // A refused XHDR pass leaves nothing to wait for: the server's pass ends
        // with what arrived so far.
        Log(kLogDetail, GetChannel()->GetLastLine());
        EndPassAndStop();
        return;
    }
    if (!ExpectResponseRange(input, 210, 229))
        return;
    TakeReply();
}

void HeadersStateMachine::TakeReply()
{
    m_compressed = WantsCompression();
    // The next chunk's command goes out now: the server has it when this reply ends,
    // also while this reply waits for an earlier chunk of the second connection.
    std::string ahead = m_task->AheadCommand(m_compressed);
    if (!ahead.empty()) {
        SendCommandAhead(ahead, SendingAhead);
        return;
    }
    ReceiveReply();
}

void HeadersStateMachine::OnSendingAhead(StateMachineInput* input)
{
    if (input->kind != OPDONE) {
        FailOnInput(input);
        return;
    }
    ReceiveReply();
}

void HeadersStateMachine::ReceiveReply()
{
    if (m_task->GetHeaderMode() == HeadersTaskStream::kOverview && m_task->MainTurn() == 1) {
        // A chunk of the second connection comes first.
        m_parkedWithReply = true;
        SetState(WaitingForShare);
        return;
    }
    ReceiveData(m_task->BeginDataPhase(m_compressed), ReceivingXOver);
}

void HeadersStateMachine::OnReceivingXOver(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    LogLinesReceived((unsigned long)m_task->GetStream()->GetLineCount());
    if (m_task->GetStream()->IsOutOfTurn()) {
        // The reply holds lines of a later command: the replies are out of step with
        // the commands. A new connection goes on after the last number taken, one
        // command at a time: a server that answered out of turn once would again.
        m_task->SendOneCommandAtATime();
        Fail(false, false, FormatMsg(kMsgOutOfTurn, GetHostName().c_str()));
        return;
    }
    OnChunkDone();
}

void HeadersStateMachine::OnChunkDone()
{
    m_task->EndChunk();
    if (m_task->GetChunksInFlight() != 0) {
        // The reply of the command sent ahead.
        m_replyAwaited = true;
        m_task->ReplyAwaited();
        AwaitReply(WaitingForXOver);
        return;
    }
    GoOn();
}

void HeadersStateMachine::GoOn()
{
    if (m_task->MainMustWait()) {
        // The second connection's chunks are still to come, and none is left to ask.
        m_parkedWithReply = false;
        SetState(WaitingForShare);
        return;
    }
    if (m_task->IsPassComplete())
        EndPassAndStop();
    else
        SendCommand(m_task->NextCommand(m_xhdrOnly, m_listgroupAllowed, IsCompressionOn()), WaitingForXOver);
}

void HeadersStateMachine::OnWaitingForShare(StateMachineInput* input)
{
    if (input->kind != KICK) {
        FailOnInput(input);
        return;
    }
    if (m_parkedWithReply)
        ReceiveReply();
    else
        GoOn();
}

void HeadersStateMachine::Resume()
{
    if (GetState() == WaitingForShare)
        GotoState(WaitingForShare);
}

void HeadersStateMachine::OnWaitingForSearchHdr(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        // The search is given up: the range the buffer worked out is fetched.
        StartPass();
        return;
    }
    if (!ExpectResponseRange(input, 210, 229))
        return;
    ReceiveData(m_task->BeginProbe(WantsCompression()), ReceivingSearchHdr);
}

void HeadersStateMachine::OnReceivingSearchHdr(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    if (m_task->BinSearchStep())
        StartPass();
    else
        SendCommand(m_task->ProbeCommand(), WaitingForSearchHdr);
}

void HeadersStateMachine::OnWaitingForUpdateOK(StateMachineInput* input)
{
    if (input->kind != THREADDONE) {
        FailOnInput(input);
        return;
    }
    ExecInNewThread(static_cast<Function>(&HeadersStateMachine::RunEndNewArticles), EndNewArticles);
}

void HeadersStateMachine::OnEndNewArticles(StateMachineInput* input)
{
    if (input->kind != THREADDONE) {
        FailOnInput(input);
        return;
    }
    m_task->ReportMergeError();
    ExecInForeground(static_cast<Function>(&HeadersStateMachine::FinishOnUi), EndNewArticles2);
}

void HeadersStateMachine::OnEndNewArticles2(StateMachineInput* input)
{
    if (input->kind != THREADDONE) {
        FailOnInput(input);
        return;
    }
    m_task->LogSummary();
    m_task->MarkDone();
    SetState(End);
}

void HeadersStateMachine::RunEndNewArticles()
{
    // The channel's log belongs to the background thread: the task logs directly.
    bool logging = m_task->GetTaskMgr() && m_task->GetTaskMgr()->IsLogging(true);
    if (logging)
        m_task->Log(kLogDetail, "Starting EndNewArticles thread");
    m_task->RunMergeOnce();
    if (logging)
        m_task->Log(kLogDetail, "Finished EndNewArticles thread");
}

void HeadersStateMachine::FinishOnUi() { m_task->FinishOnUi(); }

bool HeadersStateMachine::WantsCompression()
{
    return CompressionWanted(IsCompressionOn(), GetParamBool(PRM_Online_BrindleWorkaround), kProviderPrefix,
                             m_task->GetGroupName(), GetChannel() ? GetChannel()->GetLastLine() : std::string());
}

bool HeadersStateMachine::CompressionWanted(bool compressionOn, bool providerRule, const std::string& prefix,
                                            const std::string& group, const std::string& replyLine)
{
    if (!compressionOn)
        return false;
    if (!providerRule || prefix.empty())
        return true;
    if (group.size() < 10 || group.size() < prefix.size() ||
        CompareNoCaseN(group.c_str(), prefix.c_str(), prefix.size()) != 0)
        return true;
    static const char* const kAskEachTime[] = {"announce", "general", "messages", "support", "test", "web"};
    const char* rest = group.c_str() + prefix.size();
    for (const char* word : kAskEachTime)
        if (CompareNoCaseN(rest, word, std::strlen(word) + 1) == 0)
            return replyLine.find("[COMPRESS=GZIP]") != std::string::npos;
    return true;
}
