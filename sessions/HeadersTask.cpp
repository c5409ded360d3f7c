// Header retrieval: the task, its passes over the servers, the final merge, and the
// queueing of tasks (the range: HeadersTaskRange.cpp; the machine: HeadersStateMachine.cpp).
#include "sessions/HeadersTask.h"
#include "sessions/HeadersTaskIds.h"

#include "base/Format.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"

#include <set>
#include <wx/thread.h>

namespace headerstask {

// The final pass runs on this background pseudo-server.
constexpr int kFinalPassServer = 1;

std::string FolderPathOf(FolderId folder)
{
    if (!FolderMgrExists())
        return std::string();
    return GetFolderMgr()->GetFolderPath(folder);
}

std::string FolderNameOf(FolderId folder)
{
    if (!FolderMgrExists())
        return std::string();
    return GetFolderMgr()->GetFolderName(folder);
}

uint32_t TaskNameId(uint32_t kind)
{
    if (kind == RK_NewHeaders)
        return kMsgNameNew;
    if (kind == RK_CatchUp)
        return kMsgNameCatchUp;
    if (kind <= RK_SampleDays)
        return kMsgNameSample;
    return kMsgNameAll;
}

// Ends the folder's update on the UI thread.
class EndUpdateTaskMsg : public TaskMsg {
public:
    explicit EndUpdateTaskMsg(FolderId folder) : m_folder(folder) {}
    void Execute(TaskMgr*) override
    {
        if (auto end = GetHeadersTaskServices().endFolderUpdate)
            end(m_folder);
    }

private:
    FolderId m_folder;
};

} // namespace headerstask

using namespace headerstask;

// ---- HeadersTask ----------------------------------------------------------------------

HeadersTask::HeadersTask(const TaskOrder& key, FolderId folder, uint32_t kind, int taskClass)
    : SingleServerTask(key, FormatMsg(TaskNameId(kind), FolderPathOf(folder).c_str()), 0, taskClass,
                       ServerKey(SK_NNTP, 0)),
      m_folder(folder),
      m_kind(kind),
      m_folderName(FolderPathOf(folder)),
      m_displayName(FolderNameOf(folder))
{
    if (auto make = GetHeadersTaskServices().makeBuffer)
        m_buffer = make(this, folder, kind);
    m_stream = std::make_unique<HeadersTaskStream>(m_buffer.get());
}

HeadersTask::~HeadersTask()
{
    // An update that began and whose finishing step never ran (a reset or a shut-down
    // while the final pass waited) must still end, or the folder stays closed.
    if (m_updateBegun.load() && !m_updateEnded.load()) {
        if (wxIsMainThread())
            EndUpdateTaskMsg(m_folder).Execute(nullptr);
        else
            PostForeground(new EndUpdateTaskMsg(m_folder));
    }
}

std::shared_ptr<StateMachine> HeadersTask::CreateStateMachine(TaskChannel* channel)
{
    if (channel && channel->GetRequestPair().first == kHelperRequest) {
        auto helper = std::make_shared<HeadersHelperMachine>(this);
        m_helper = helper;
        return helper;
    }
    auto machine = std::make_shared<HeadersStateMachine>(this, m_passKind);
    if (m_passKind == kServerPass)
        m_main = machine;
    return machine;
}

void HeadersTask::OnChannelError(TaskChannel* channel, int msgId, const std::string& text)
{
    if (msgId == kMsgWriteError || msgId == kMsgNoRoom)
        channel->HandleError(true, false, text);
    else if (msgId == kMsgCorruptData)
        channel->HandleError(false, false, text);
    else
        TaskBase::OnChannelError(channel, msgId, text);
}

int HeadersTask::OnMachineDone(TaskChannel* channel, int status)
{
    if (channel && channel->GetTask() != this && GetChannel() && GetChannel() != channel) {
        // A connection being made for the second channel failed while the first one
        // works: the first goes on alone.
        m_helperWanted = false;
        return status;
    }
    if (channel && channel->GetRequestPair().first == kHelperRequest) {
        // The second connection failed: its chunks go back to the main one, and the
        // channel, let go of the task, retries on its own.
        HelperGone(dynamic_cast<HeadersHelperMachine*>(channel->GetMachine()));
        return status == 0 ? 3 : status;
    }
    // What the second connection holds is asked for again after the last number the
    // buffer took.
    StopSharing();
    if (status == 1) {
        bool goesOn = AbandonServers(false);
        SetResult(TR_FAILED);
        // A failure in the final pass itself has nothing left to go on to.
        if (!goesOn || m_passKind == kFinalPass || GetState() == TS_DONE)
            SetDone();
        return status;
    }
    if (status == 2) {
        SetResult(TR_FAILED);
        SetDone();
        return status;
    }
    if (status == 0 && m_passKind == kServerPass && m_buffer)
        m_buffer->OnPassStopped(m_mode);
    return status;
}

void HeadersTask::Complete(TaskChannel*)
{
    // The task ends in its final pass, not when one server's channel is done with it.
}

void HeadersTask::OnQueued()
{
    if (!m_buffer) {
        Fail("No new-headers buffer is available for header retrieval.");
        return;
    }
    m_buffer->Begin();
    if (m_buffer->IsPlanDisabled()) {
        Fail(FormatMsg(kMsgPlanDisabled, m_displayName.c_str()));
        return;
    }
    NewsPlan plan = m_buffer->GetNewsPlan();
    m_groupName = plan.groupName;
    if (m_groupName.empty()) {
        Fail(FormatMsg(kMsgNoGroupName, m_displayName.c_str()));
        return;
    }
    std::set<uint32_t> listing;
    GetServersOfGroup(m_groupName, listing);
    std::vector<uint32_t> servers;
    plan.SelectHeaderServers(listing, servers);
    m_servers.assign(servers.begin(), servers.end());
    m_serverCount = uint32_t(m_servers.size());
    if (m_servers.empty()) {
        Fail(FormatMsg(kMsgNoServer, m_groupName.c_str()));
        return;
    }
    RequestChannelAgain();
}

bool HeadersTask::Cancel()
{
    SetResult(TR_CANCELLED);
    if (AbandonServers(true))
        return false;
    return TaskBase::Cancel();
}

ServerRequest HeadersTask::GetServerRequest() const
{
    if (m_passKind == kFinalPass)
        return ServerRequest{ServerKey(SK_BG, kFinalPassServer), IdPair()};
    if (m_servers.empty())
        return ServerRequest{};
    return ServerRequest{ServerKey(SK_NNTP, int(m_servers.front())), IdPair()};
}

bool HeadersTask::AbandonServers(bool cancelling)
{
    if (m_buffer)
        m_buffer->MarkInterrupted();
    if (m_passKind == kFinalPass)
        return true;
    if (cancelling) {
        CancelChannelRequest();
        // The server's channel stops feeding the buffer before the final pass reads it.
        if (GetTaskMgr() && GetTaskMgr()->GetScheduler())
            ReleaseChannels(IdPair());
    }
    if (m_passesBegun == 0)
        return false;
    m_servers.clear();
    EndPass();
    Notify();
    return true;
}

HeadersTaskStream* HeadersTask::BeginDataPhase(bool compressed)
{
    m_stream->BeginData(m_mode, compressed);
    m_droppingReply = false;
    if (m_mode == HeadersTaskStream::kOverview && !m_inFlight.empty()) {
        m_stream->SetChunkRange(m_inFlight.front().low, m_inFlight.front().high);
        if (m_sharing && MainTurn() == 2) {
            // A chunk before this one went back to be asked again: this reply is read
            // and dropped, and its chunk asked again after that one.
            m_droppingReply = true;
            m_stream->SetChunkDropped();
            m_stream->SetChunkAhead(true);
        } else {
            // With a command behind this one, or the chunks after this one on the other
            // connection, a line above the chunk is a reply out of turn.
            m_stream->SetChunkAhead(m_sharing || m_inFlight.size() > 1);
        }
        // The server takes overview commands: further ones may go ahead.
        m_pipelining = true;
    }
    return m_stream.get();
}

HeadersTaskStream* HeadersTask::BeginProbe(bool compressed)
{
    m_stream->BeginData(HeadersTaskStream::kProbe, compressed);
    return m_stream.get();
}

void HeadersTask::EndPass()
{
    StopSharing();
    m_buffer->EndNewHeaders();
    if (!m_servers.empty())
        m_servers.pop_front();
    if (!m_servers.empty()) {
        m_stream->ClearPasses();
        m_beginNeeded = true;
        RequestChannelAgain();
        return;
    }
    m_passKind = kFinalPass;
    if (m_passesBegun != 0) {
        Log(kLogStatus, FormatMsg(kMsgMerging, m_folderName.c_str()));
        RequestChannelAgain();
        return;
    }
    if (m_serverCount < 2)
        Fail(FormatMsg(kMsgNoSuchGroup, m_serverName.c_str(), m_groupName.c_str()));
    else
        Fail(FormatMsg(kMsgNoServer, m_groupName.c_str()));
}

void HeadersTask::RunMergeOnce()
{
    if (m_merged.exchange(true))
        return;
    // A failed merge still reaches the finishing step, which ends the folder's update.
    std::string text;
    if (RunCatching([this] { m_buffer->EndMerge(); }, text))
        m_mergeError = text.empty() ? std::string("?") : text;
}

void HeadersTask::ReportMergeError()
{
    if (m_mergeError.empty())
        return;
    Log(kLogError, m_mergeError);
    SetResult(TR_FAILED);
}

void HeadersTask::BeginUpdateOnUi()
{
    // Marked first: a shown folder's update begins in a wait that runs the UI thread's
    // events until the update ends, and this task may end and be deleted inside it.
    // Nothing of the task is touched after the call.
    m_updateBegun = true;
    if (auto begin = GetHeadersTaskServices().beginFolderUpdate)
        begin(m_folder);
}

void HeadersTask::FinishOnUi()
{
    // The finishing step ends the update on every path, also when it raises.
    m_updateEnded = true;
    m_buffer->FinishOnUi();
}

void HeadersTask::LogSummary()
{
    if (m_kind == RK_CatchUp) {
        Log(kLogCaughtUp, FormatMsg(kMsgCaughtUp, m_folderName.c_str()));
        return;
    }
    NewHeadersStats stats = m_buffer->GetStats();
    unsigned long added = stats.added, joined = stats.joined, present = stats.present, filtered = stats.filtered;
    Log(kLogCounts, FormatMsg(kMsgCounts, added, joined, present, filtered));
    if (added == 0 && joined == 0 && present == 0 && filtered == 0)
        Log(kLogSummary, FormatMsg(kMsgNoNewHeaders, m_folderName.c_str()));
    else
        Log(kLogSummary, FormatMsg(kMsgSummary, m_folderName.c_str(), added, joined, present, filtered));
}

void HeadersTask::LogDetail(const std::string& text) { Log(kLogDetail, text); }

void HeadersTask::SetServerListForTest(std::vector<uint32_t> servers)
{
    m_servers.assign(servers.begin(), servers.end());
    m_serverCount = uint32_t(m_servers.size());
}

// ---- BeginHdrUpdateTaskMsg --------------------------------------------------------------

void BeginHdrUpdateTaskMsg::Execute(TaskMgr* mgr)
{
    // The channel goes on at once; the merge it starts runs while the UI waits.
    mgr->PostThreadDone(m_channelId, false, std::string());
    // A task already retired (a reset, a shut-down) begins nothing that it could not end.
    // The task may be gone when this returns (see BeginUpdateOnUi).
    if (auto* task = dynamic_cast<HeadersTask*>(mgr->FindTask(m_taskId)))
        task->BeginUpdateOnUi();
}

// ---- queueing ---------------------------------------------------------------------------

uint32_t QueueHeadersTasks(uint32_t kind, const std::vector<FolderId>& folders, int priority)
{
    if (folders.empty()) {
        MessageBoxMsg(nullptr, kBoxStyle, kMsgNoFolders, kMsgNoFolders);
        return 0;
    }
    int taskClass = priority == 0 ? TaskBase::kFirstInQueue : priority == 1 ? 5
                    : GetParamBool(PRM_Online_DoPriorityHeaders) ? 2
                                                                  : 0;
    TaskMgr* mgr = TaskMgr::Get();
    uint32_t queued = 0, notNewsgroups = 0;
    for (FolderId folder : folders) {
        TaskOrder key = HeadersTask::OrderOf(folder);
        if (mgr->IsQueued(key))
            continue;
        if (FolderMgrExists() && GetFolderMgr()->IsNewsgroupFolder(folder)) {
            QueueTask(new HeadersTask(key, folder, kind, taskClass));
            ++queued;
        } else {
            ++notNewsgroups;
        }
    }
    if (notNewsgroups == folders.size())
        MessageBoxMsg(nullptr, kBoxStyle, kMsgNoNewsgroups, kMsgNoNewsgroups);
    else if (queued == 0)
        MessageBoxMsg(nullptr, kBoxStyle, kMsgAllQueued, kMsgAllQueued);
    return queued;
}

bool HasHeadersTask(FolderId folder) { return TaskMgr::Get()->IsQueued(HeadersTask::OrderOf(folder)); }
