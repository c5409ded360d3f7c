// Header retrieval: the task, its machine and the queueing of tasks.
#include "sessions/HeadersTask.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"
#include "tasks/net/ServerProps.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <set>
#include <wx/thread.h>

namespace headerstask {

// Message boxes of the queueing.
constexpr uint32_t kMsgNoFolders = 11970;
constexpr uint32_t kMsgNoNewsgroups = 11983;
constexpr uint32_t kMsgAllQueued = 11971;
constexpr long kBoxStyle = 260;  // OK with a warning icon
// Task names by retrieval kind.
constexpr uint32_t kMsgNameNew = 11984;
constexpr uint32_t kMsgNameCatchUp = 11985;
constexpr uint32_t kMsgNameSample = 11986;
constexpr uint32_t kMsgNameAll = 11987;
// Failures of the queued task.
constexpr uint32_t kMsgPlanDisabled = 11989;
constexpr uint32_t kMsgNoGroupName = 11990;
constexpr uint32_t kMsgNoServer = 11988;
constexpr uint32_t kMsgNoSuchGroup = 10499;
constexpr uint32_t kMsgServerError = 10504;
// Status lines.
constexpr uint32_t kMsgSelecting = 10488;
constexpr uint32_t kMsgCatchingUp = 11991;
constexpr uint32_t kMsgNothingNew = 10512;
constexpr uint32_t kMsgSince = 13880;
constexpr uint32_t kMsgNewOne = 10516;
constexpr uint32_t kMsgNewMany = 10517;
constexpr uint32_t kMsgSample = 10513;
constexpr uint32_t kMsgAllOne = 10514;
constexpr uint32_t kMsgAllMany = 10515;
constexpr uint32_t kMsgNumbers = 11628;
constexpr uint32_t kMsgFoundOne = 12208;
constexpr uint32_t kMsgFoundMany = 12209;
constexpr uint32_t kMsgMerging = 10501;
// The summary.
constexpr uint32_t kMsgCaughtUp = 11992;
constexpr uint32_t kMsgCounts = 11995;
constexpr uint32_t kMsgNoNewHeaders = 11996;
constexpr uint32_t kMsgSummary = 10489;
// Channel errors the task decides itself.
constexpr int kMsgWriteError = 11303;
constexpr int kMsgNoRoom = 11307;
constexpr int kMsgCorruptData = 13873;

// Task-log kinds.
constexpr uint32_t kLogDetail = TLF_TRACE;                                      // 4
constexpr uint32_t kLogStatus = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;          // 11
constexpr uint32_t kLogError = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_COMMIT | TLF_ERRORLOG;  // 59
constexpr uint32_t kLogCounts = TLF_FINAL;                                      // 128
constexpr uint32_t kLogCaughtUp = TLF_FINAL | kLogStatus;                       // 139
constexpr uint32_t kLogSummary = TLF_ENDED | kLogStatus;                        // 267

// The binary search never asks more than this many probes of one server.
constexpr uint32_t kMaxProbes = 64;
// The final pass runs on this background pseudo-server.
constexpr int kFinalPassServer = 1;

// The command of each header mode over a range of article numbers.
const char* const kRangeCommands[] = {
    "XHDR LINES %" PRIu64 "-%" PRIu64,      "XOVER %" PRIu64 "-%" PRIu64,
    "XHDR SUBJECT %" PRIu64 "-%" PRIu64,    "XHDR FROM %" PRIu64 "-%" PRIu64,
    "XHDR LINES %" PRIu64 "-%" PRIu64,      "XHDR DATE %" PRIu64 "-%" PRIu64,
    "XHDR MESSAGE-ID %" PRIu64 "-%" PRIu64, "XHDR REFERENCES %" PRIu64 "-%" PRIu64,
};

// One outside news provider compresses only some of its hierarchy's groups; no
// provider needs that here, so every group is compressed alike.
const char kProviderPrefix[] = "";

std::string DateText(int32_t seconds)
{
    if (seconds == 0)
        return "0";
    return AbsDate(time_t(seconds), AbsDate::LocalBias).FormatDefault();
}

// Half the open range low..high ((high + 1 - low) / 2) without overflow.
uint64_t HalfRange(uint64_t low, uint64_t high)
{
    uint64_t span = high - low;
    return span / 2 + (span & 1);
}

// An unsigned decimal number of up to 64 bits at p; false without digits or when it
// does not fit. p moves past it.
bool ReadNumber(const char*& p, uint64_t& value)
{
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long n = std::strtoull(p, &end, 10);
    if (errno == ERANGE)
        return false;
    value = n;
    p = end;
    return true;
}

void SkipBlanks(const char*& p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
}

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

// The server's switches for header retrieval (defaults without news properties).
NntpServerProps* NewsPropsOf(TaskChannel* channel)
{
    return channel ? dynamic_cast<NntpServerProps*>(channel->GetServerProps()) : nullptr;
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

// ---- HeadersStateMachine --------------------------------------------------------------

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
    if (StateMachineInput::IsServerError(*input) && input->code >= 400 && input->code <= 599) {
        uint32_t mode = m_task->GetHeaderMode();
        if (mode == HeadersTaskStream::kOverview) {
            // The XHDR passes replace XOVER.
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
    ReceiveData(m_task->BeginDataPhase(WantsCompression()), ReceivingXOver);
}

void HeadersStateMachine::OnReceivingXOver(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    LogLinesReceived((unsigned long)m_task->GetStream()->GetLineCount());
    if (m_task->IsPassComplete())
        EndPassAndStop();
    else
        SendCommand(m_task->NextCommand(m_xhdrOnly, m_listgroupAllowed, IsCompressionOn()), WaitingForXOver);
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

std::shared_ptr<StateMachine> HeadersTask::CreateStateMachine(TaskChannel*)
{
    return std::make_shared<HeadersStateMachine>(this, m_passKind);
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

int HeadersTask::OnMachineDone(TaskChannel*, int status)
{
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

bool HeadersTask::ReadGroupReply(const std::string& line, uint64_t& count, uint64_t& first, uint64_t& last)
{
    // "211 count first last": every number must be there and fit.
    const char* p = line.c_str();
    uint64_t code = 0;
    if (!ReadNumber(p, code))
        return false;
    SkipBlanks(p);
    if (!ReadNumber(p, count))
        return false;
    SkipBlanks(p);
    if (!ReadNumber(p, first))
        return false;
    SkipBlanks(p);
    return ReadNumber(p, last);
}

int HeadersTask::ParseGroupReply(const std::string& line, TaskChannel* channel)
{
    uint64_t count = 0, first = 0, last = 0;
    if (!ReadGroupReply(line, count, first, last))
        return -1;
    m_groupCount = count;
    m_first = first;
    m_last = last;

    if (channel)
        m_stream->SetChannel(channel);
    m_serverName = channel ? channel->GetServerName() : std::string();
    NntpServerProps* props = NewsPropsOf(channel);
    bool recordGaps = props && props->recordGaps;
    bool binSearch = !props || props->binSearch;
    m_listgroupBusted = props && props->listgroupBusted;
    m_recordGaps = recordGaps;
    m_xhdrForCompressed = !props || props->xhdrForCompressed;

    if (m_beginNeeded) {
        m_mode = HeadersTaskStream::kNumbers;
        uint32_t server = m_servers.empty() ? 0 : m_servers.front();
        m_numbersPassWanted = m_buffer->BeginNewHeaders(server, m_groupName, count, first, last, recordGaps);
        m_beginNeeded = false;
        m_searchDone = false;
        ++m_passesBegun;
    }

    uint64_t toFetch = 0;
    int32_t dateLimit = 0;
    m_buffer->GetRange(toFetch, dateLimit);
    m_dateLimit = dateLimit;
    if (m_kind == RK_CatchUp || toFetch == 0) {
        uint32_t id = m_kind == RK_CatchUp ? kMsgCatchingUp : kMsgNothingNew;
        Log(kLogStatus, FormatMsg(id, m_serverName.c_str(), m_folderName.c_str()));
        return 0;
    }

    // first > last is an empty group: no search, and no wrap of last − first.
    bool search = dateLimit != 0 && last > first &&
                  last - first > uint64_t(int64_t(GetParamInt(PRM_Online_MinBinSearchCount))) && binSearch &&
                  !m_searchDone;
    SetStatusTexts(toFetch, search);
    if (!search)
        return 2;
    m_searchLow = first;
    m_searchHigh = last;
    uint64_t end = last == UINT64_MAX ? last : last + 1;
    m_searchCurrent = first + (end - first) / 2;
    m_searchWindow = 0;
    m_probes = 0;
    return 1;
}

void HeadersTask::SetStatusTexts(uint64_t toFetch, bool search)
{
    const char* server = m_serverName.c_str();
    const char* folder = m_folderName.c_str();
    uint32_t kind = m_kind > RK_AllHeaders ? RK_NewHeaders : m_kind;
    std::string textA;
    switch (kind) {
    case RK_SampleCount:
    case RK_NewestCount:
        textA = FormatMsg(kMsgSample, (unsigned long long)m_groupCount, server, folder);
        break;
    case RK_SampleDays:
        textA = FormatMsg(kMsgSince, DateText(m_dateLimit).c_str(), server, folder);
        break;
    case RK_AllHeaders:
        textA = FormatMsg(toFetch == 1 ? kMsgAllOne : kMsgAllMany, server, folder);
        break;
    default:
        if (m_dateLimit != 0)
            textA = FormatMsg(kMsgSince, DateText(m_dateLimit).c_str(), server, folder);
        else
            textA = FormatMsg(toFetch == 1 ? kMsgNewOne : kMsgNewMany, server, folder);
        break;
    }
    std::string textB = FormatMsg(kMsgNumbers, server, folder);
    m_stream->SetProgressTexts(textA, textB, toFetch, m_groupCount, m_numbersPassWanted && !search);
}

std::string HeadersTask::ProbeCommand() const
{
    if (m_searchWindow == 0)
        return Format("XHDR DATE %" PRIu64, m_searchCurrent);
    // The window stays inside the open range (and never wraps).
    uint64_t low = m_searchCurrent - m_searchLow > m_searchWindow ? m_searchCurrent - m_searchWindow : m_searchLow;
    uint64_t high =
        m_searchHigh - m_searchCurrent > m_searchWindow ? m_searchCurrent + m_searchWindow : m_searchHigh;
    return Format("XHDR DATE %" PRIu64 " %" PRIu64, low, high);
}

bool HeadersTask::BinSearchStep()
{
    int32_t found = m_stream->GetProbeDate();
    uint64_t actual = m_stream->GetProbeNumber();
    ++m_probes;
    LogDetail(Format("BinSearch cur=%" PRIu64 " +/- %" PRIu64 " actual=%" PRIu64 " want=%s found=%s %s",
                     m_searchCurrent, m_searchWindow, actual, DateText(m_dateLimit).c_str(), DateText(found).c_str(),
                     found < m_dateLimit ? "below" : "above"));
    uint64_t resultLow = m_searchLow;
    bool done = false;
    if (found == 0) {
        if (m_searchWindow != 0) {
            done = true;
        } else {
            int32_t gap = GetParamInt(PRM_Online_MaxBinSearchGap);
            m_searchWindow = gap > 0 ? uint64_t(gap) : 0;
            done = m_searchWindow == 0 || m_searchWindow >= HalfRange(m_searchLow, m_searchHigh);
        }
    } else {
        if (actual < m_searchLow || actual > m_searchHigh) {
            // A number outside the open range cannot narrow it: the search ends with
            // what it has.
            done = true;
        } else if (found == m_dateLimit) {
            resultLow = actual;
            done = true;
        } else if (found < m_dateLimit) {
            m_searchLow = actual;
            resultLow = actual;
        } else {
            m_searchHigh = actual;
        }
        if (!done) {
            int32_t minimum = GetParamInt(PRM_Online_MinBinSearchCount);
            if (m_searchHigh - m_searchLow <= uint64_t(minimum < 0 ? 0 : minimum)) {
                done = true;
            } else {
                m_searchCurrent = m_searchLow + HalfRange(m_searchLow, m_searchHigh);
                m_searchWindow = 0;
            }
        }
    }
    if (!done && m_probes >= kMaxProbes)
        done = true;
    if (done) {
        EndSearch(resultLow);
        return true;
    }
    LogDetail(Format("BinSearch next low=%" PRIu64 " cur=%" PRIu64 " +/- %" PRIu64 " high=%" PRIu64
                     " range=%" PRIu64,
                     m_searchLow, m_searchCurrent, m_searchWindow, m_searchHigh, m_searchHigh - m_searchLow + 1));
    return false;
}

void HeadersTask::EndSearch(uint64_t resultLow)
{
    uint64_t newCount = m_last - resultLow + 1;
    LogDetail(Format("BinSearch done low=%" PRIu64 " high=%" PRIu64 " total=%" PRIu64 " new=%" PRIu64, resultLow,
                     m_last, m_last - m_first + 1, newCount));
    m_buffer->SetRetrieveRange(resultLow, m_last);
    m_searchDone = true;
    std::string text = FormatMsg(newCount == 1 ? kMsgFoundOne : kMsgFoundMany, DateText(m_dateLimit).c_str(),
                                 m_serverName.c_str(), m_folderName.c_str());
    m_stream->SetProgressText(text, newCount, m_numbersPassWanted);
}

std::string HeadersTask::BuildCommand(bool listgroupAllowed, bool compressionOn)
{
    m_lastWasListgroup = false;
    if (m_mode == HeadersTaskStream::kNumbers && listgroupAllowed && (!compressionOn || !m_xhdrForCompressed) &&
        (!m_recordGaps || !m_listgroupBusted)) {
        m_lastWasListgroup = true;
        return Format("LISTGROUP %.400s", m_groupName.c_str());
    }
    uint64_t first = m_first, last = m_last;
    if (m_mode != HeadersTaskStream::kNumbers)
        m_buffer->GetChunkRange(first, last);
    uint32_t mode = m_mode < 8 ? m_mode : HeadersTaskStream::kOverview;
    char text[128];
    std::snprintf(text, sizeof text, kRangeCommands[mode], first, last);
    return text;
}

std::string HeadersTask::FirstCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn)
{
    if (m_mode == HeadersTaskStream::kNumbers && !m_numbersPassWanted)
        EnterFetchMode(xhdrOnly);
    return BuildCommand(listgroupAllowed, compressionOn);
}

std::string HeadersTask::RetryCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn)
{
    if (m_mode == HeadersTaskStream::kOverview && xhdrOnly)
        EnterFetchMode(true);
    return BuildCommand(listgroupAllowed, compressionOn);
}

std::string HeadersTask::NextCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn)
{
    if (m_mode == HeadersTaskStream::kNumbers) {
        EnterFetchMode(xhdrOnly);
    } else if (!m_stream->AdvanceChunk() && m_mode != HeadersTaskStream::kOverview && m_mode < kLastXhdrMode) {
        // Each field over all ranges, then the next field from the first range.
        ++m_mode;
    }
    return BuildCommand(listgroupAllowed, compressionOn);
}

void HeadersTask::EnterFetchMode(bool xhdrOnly)
{
    if (xhdrOnly) {
        m_mode = kFirstXhdrMode;
        m_buffer->StartXhdrSpool();
    } else {
        m_mode = HeadersTaskStream::kOverview;
    }
}

bool HeadersTask::IsPassComplete()
{
    if (m_mode == HeadersTaskStream::kNumbers)
        return !m_stream->EndNumbers();
    if (m_mode == HeadersTaskStream::kOverview || m_mode == kLastXhdrMode)
        return !m_stream->HasMoreChunks();
    return false;
}

HeadersTaskStream* HeadersTask::BeginDataPhase(bool compressed)
{
    m_stream->BeginData(m_mode, compressed);
    return m_stream.get();
}

HeadersTaskStream* HeadersTask::BeginProbe(bool compressed)
{
    m_stream->BeginData(HeadersTaskStream::kProbe, compressed);
    return m_stream.get();
}

void HeadersTask::EndPass()
{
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
    if (auto begin = GetHeadersTaskServices().beginFolderUpdate)
        begin(m_folder);
    m_updateBegun = true;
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
