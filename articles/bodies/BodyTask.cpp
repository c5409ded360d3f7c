// Body retrieval: the task, the scheduling of its articles, their channels, progress,
// cancelling and the end of the task.
#include "articles/bodies/BodyTask.h"

#include "articles/ArticleList.h"
#include "articles/bodies/ArticleBodyTaskStream.h"
#include "articles/bodies/BodyMachines.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "platform/FileApi.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FolderMgr.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/StatusLine.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>

#include <wx/app.h>
#include <wx/utils.h>

namespace bodytask {

// Task names: with and without a priority request (folder path).
constexpr uint32_t kMsgNamePriority = 12013;
constexpr uint32_t kMsgName = 12014;
// Queued (total, folder path).
constexpr uint32_t kMsgQueuedOne = 12023;
constexpr uint32_t kMsgQueuedMany = 12024;
// No server carries the group (group name), the folder has no group (group name, empty).
constexpr uint32_t kMsgNoServer = 11988;
constexpr uint32_t kMsgNoGroup = 13737;
// Status lines.
constexpr uint32_t kMsgStatusOne = 12015;   // folder path
constexpr uint32_t kMsgStatusMany = 12016;  // total, path, remaining, active, retrieved, unavailable, cancelled
// Detail lines (body number, total, path, remaining, active, retrieved, unavailable, cancelled).
constexpr uint32_t kMsgStarted = 12025;
constexpr uint32_t kMsgRetrieved = 12026;
constexpr uint32_t kMsgUnavailable = 12027;
constexpr uint32_t kMsgCancelled = 12036;
// The end: counts (retrieved, unavailable, cancelled), then the result text.
constexpr uint32_t kMsgCounts = 12020;
constexpr uint32_t kMsgDoneOne = 12021;        // folder path
constexpr uint32_t kMsgCancelledOne = 12037;   // folder path
constexpr uint32_t kMsgNotRetrievedOne = 12022;  // folder path
constexpr uint32_t kMsgDoneMany = 12019;  // total, path, retrieved, unavailable, cancelled
constexpr uint32_t kMsgNotSaved = 14941;     // file path, body number, folder path, reason
constexpr uint32_t kMsgCountsUnsaved = 14943;  // retrieved, unavailable, cancelled, files not saved
// A file that decoded with errors (file path, body number, folder path, what was
// wrong), by what the folder's decode-error action made of it.
constexpr uint32_t kMsgDamagedKept = 14976;
constexpr uint32_t kMsgDamagedReplaced = 14977;
constexpr uint32_t kMsgDamagedDeleted = 14978;
// The end with damaged bodies: counts (retrieved, damaged, unavailable, cancelled[,
// files not saved]), the one body (folder path), the many (total, path, retrieved,
// damaged, unavailable, cancelled).
constexpr uint32_t kMsgCountsDamaged = 14990;
constexpr uint32_t kMsgCountsDamagedUnsaved = 14991;
constexpr uint32_t kMsgDamagedOne = 14992;
constexpr uint32_t kMsgDamagedMany = 14993;

// Log kinds.
constexpr uint32_t kLogDetailLine = TLF_LOGWIN;                             // 2
constexpr uint32_t kLogStatusLine = TLF_STATUS | TLF_MONITOR;               // 9
constexpr uint32_t kLogStatus = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;      // 11
constexpr uint32_t kLogCounts = TLF_FINAL;                                 // 128
constexpr uint32_t kLogSummary = TLF_ENDED | kLogStatus;                    // 267
// A file that could not be saved: the log window, the error log and the notice; the
// retrieval goes on.
constexpr uint32_t kLogNotSaved = TLF_LOGWIN | TLF_ERRORLOG | TLF_NONFATAL;

// The temporary file's block size.
constexpr uint32_t kTempBlockSize = 2048;

uint32_t ClampedParam(ParamId id, uint32_t high)
{
    int32_t value = GetParamInt(id);
    return uint32_t(std::clamp<int32_t>(value, 0, int32_t(high)));
}

std::string FolderPathOf(const DocKey& key)
{
    FolderMgrX* mgr = GetFolderMgr();
    return mgr ? mgr->GetFolderPath(key[2]) : std::string();
}

// "%lu" arguments.
unsigned long UL(uint32_t value) { return (unsigned long)value; }

} // namespace bodytask

using namespace bodytask;

// ---- starting

void ChooseBodyTaskPriority(bool priorityRequest, int32_t taskType, uint32_t maxLines, bool topPriority,
                            bool& priorityFlag, int& level)
{
    priorityFlag = priorityRequest &&
                   GetParamBool(taskType != 0 ? PRM_Online_PriorityAttachments : PRM_Online_EnablePriorityTask);
    if (topPriority)
        level = TaskBase::kFirstInQueue;
    else if (!priorityRequest)
        level = 0;
    else if (GetParamBool(PRM_Online_DoPriorityBodies) &&
             maxLines < uint32_t(GetParamInt(PRM_Online_PriorityBodyMaxLines)))
        level = 3;
    else
        level = 1;
}

void StartBodyTask(const DocKey& key, std::shared_ptr<RetrieveBodiesList> list, const BitSet& flagRows,
                   bool priorityRequest, int32_t taskType, const BitSet& anyTypeRows, bool useGivenDir,
                   const std::string& givenDir, bool topPriority)
{
    if (!list)
        return;
    bool priorityFlag = false;
    int level = 0;
    ChooseBodyTaskPriority(priorityRequest, taskType, list->GetMaxLines(), topPriority, priorityFlag, level);
    QueueTask(new BodyTask(key, std::move(list), flagRows, priorityRequest ? kMsgNamePriority : kMsgName,
                           priorityFlag, level, taskType, anyTypeRows, useGivenDir, givenDir));
}

// ---- the task

BodyTask::BodyTask(const DocKey& key, std::shared_ptr<RetrieveBodiesList> list, const BitSet& flagRows,
                   uint32_t nameMsgId, bool priorityFlag, int priorityLevel, int32_t taskType,
                   const BitSet& anyTypeRows, bool useGivenDir, const std::string& givenDir)
    : TaskBase(OrderOf(key[2]), FormatMsg(nameMsgId, FolderPathOf(key).c_str()), priorityFlag ? 1 : 0,
               priorityLevel),
      m_list(std::move(list)),
      m_flagRows(key, flagRows),
      m_anyTypeRows(key, anyTypeRows),
      m_taskType(taskType),
      m_folderPath(FolderPathOf(key)),
      m_useGivenDir(useGivenDir),
      m_givenDir(givenDir),
      m_maxActive(ClampedParam(PRM_Online_MaxActiveBodies, 1000)),
      m_maxWaiting(ClampedParam(PRM_Online_MaxBodyTaskLookaheads, 100))
{
    m_total = m_list ? m_list->GetCount() : 0;
    m_progress.SetTotal(uint32_t(std::min<uint64_t>(uint64_t(m_total) * 100, UINT32_MAX)));
}

BodyTask::~BodyTask()
{
    // Each step on its own: a failing one must not keep the temporary file or the
    // queued marks behind.
    std::string text;
    auto report = [&text] {
        if (TaskMgr* mgr = TaskMgr::Get())
            mgr->LogException(text);
    };
    // No stream may go while a parse still feeds it: every parse thread is stopped
    // and waited for, however long its step takes.
    for (auto& sub : m_subTasks)
        if (RunCatching([&] { sub->StopParseThread(); }, text))
            report();
    if (RunCatching([this] { CloseTempFile(); }, text))
        report();
    if (m_list && RunCatching([this] { m_list->ClearQueuedMarks(); }, text))
        report();
    while (!m_subTasks.empty()) {
        if (RunCatching([this] { m_subTasks.pop_front(); }, text)) {
            report();
            // The destructor raised after the sub-task was unlinked; nothing is left of it.
        }
    }
}

void BodyTask::OnQueued()
{
    std::string group;
    if (m_list && m_list->Prepare(group)) {
        m_groupName = group;
        Log(kLogStatus, FormatMsg(m_total == 1 ? kMsgQueuedOne : kMsgQueuedMany, UL(m_total), m_folderPath.c_str()));
        return;
    }
    m_groupName = group;
    Fail(FormatMsg(group.empty() ? kMsgNoGroup : kMsgNoServer, group.c_str()));
}

void BodyTask::Schedule()
{
    if (GetState() == TS_DONE)
        return;
    bool added;
    do {
        uint32_t waiting = 0;
        for (auto it = m_subTasks.begin(); it != m_subTasks.end();) {
            BodySubTask& sub = **it;
            if (sub.GetState() == BodySubTask::kDone) {
                // A cancelled article whose parse step still runs stays until the step
                // has ended: the step feeds the article's stream.
                if (!sub.IsParseBusy()) {
                    it = m_subTasks.erase(it);
                    continue;
                }
            } else {
                sub.Schedule();
                if (sub.GetState() == BodySubTask::kNew)
                    ++waiting;
            }
            ++it;
        }
        added = false;
        while (!m_exhausted && waiting < m_maxWaiting && m_active < m_maxActive) {
            RetrieveBodiesList::ItemRef item;
            bool inAnyType = false, inFlagRows = false;
            uint32_t expectedLines = 0, number = 0;
            if (!m_list || !m_list->GetNext(item, &m_anyTypeRows, &m_flagRows, inAnyType, inFlagRows, expectedLines,
                                            number)) {
                m_exhausted = true;
                break;
            }
            int32_t type = m_taskType == 0 && inAnyType ? 1 : m_taskType;
            m_subTasks.push_back(std::make_unique<BodySubTask>(this, item, type, number, expectedLines, inFlagRows));
            added = true;
            ++waiting;
        }
    } while (added);
    FlushProgress();
    if (m_subTasks.empty())
        CompleteTask();
}

void BodyTask::CompleteTask()
{
    // The task's last word never reads as a clean success while files were lost or
    // came out damaged.
    // Not available counts articles: a body stored with parts missing brings its
    // missing parts into the count.
    const uint32_t unavailable = m_unavailableArticles;
    std::string counts;
    if (m_damaged)
        counts = m_unsaved
                     ? FormatMsg(kMsgCountsDamagedUnsaved, UL(m_retrieved), UL(m_damaged), UL(unavailable),
                                 UL(m_cancelled), UL(m_unsaved))
                     : FormatMsg(kMsgCountsDamaged, UL(m_retrieved), UL(m_damaged), UL(unavailable), UL(m_cancelled));
    else
        counts = m_unsaved
                     ? FormatMsg(kMsgCountsUnsaved, UL(m_retrieved), UL(unavailable), UL(m_cancelled), UL(m_unsaved))
                     : FormatMsg(kMsgCounts, UL(m_retrieved), UL(unavailable), UL(m_cancelled));
    Log(kLogCounts, counts);
    std::string text;
    if (m_total == 1) {
        uint32_t id = m_damaged     ? kMsgDamagedOne
                      : m_retrieved ? kMsgDoneOne
                      : m_cancelled ? kMsgCancelledOne
                                    : kMsgNotRetrievedOne;
        text = FormatMsg(id, m_folderPath.c_str());
    } else if (m_damaged) {
        text = FormatMsg(kMsgDamagedMany, UL(m_total), m_folderPath.c_str(), UL(m_retrieved), UL(m_damaged),
                         UL(unavailable), UL(m_cancelled));
    } else {
        text = FormatMsg(kMsgDoneMany, UL(m_total), m_folderPath.c_str(), UL(m_retrieved), UL(unavailable),
                         UL(m_cancelled));
    }
    if (m_damaged)
        SetResult(TR_FAILED);
    Log(kLogSummary, text);
    SetDone();
}

// A machine that ended has changed what its article needs next (a parse, the finish
// step, the next fetch): the scheduler is asked for a pass rather than the next tick.
void BodyTask::Complete(TaskChannel*) { Notify(); }

BodySubTask* BodyTask::FindSubTask(int32_t bodyNumber) const
{
    for (const auto& sub : m_subTasks)
        if (int32_t(sub->GetBodyNumber()) == bodyNumber)
            return sub.get();
    return nullptr;
}

std::shared_ptr<StateMachine> BodyTask::CreateStateMachine(TaskChannel* channel)
{
    const IdPair& pair = channel->GetRequestPair();
    BodySubTask* sub = FindSubTask(pair.first);
    // No machine: the channel ends with an internal error (a request of an article
    // that has gone).
    if (!sub)
        return nullptr;
    return sub->CreateStateMachine(pair.second, channel->GetKey().server.kind == SK_BG);
}

int BodyTask::OnMachineDone(TaskChannel* channel, int status)
{
    // A section asked for ahead on the failed connection is fetched again, on this
    // connection or another, like the one being received.
    if (auto* machine = dynamic_cast<BodyStateMachine*>(channel->GetMachine()))
        machine->ReleaseAhead();
    return OnChannelDone(channel->GetRequestPair(), channel->GetKey().server, status);
}

int BodyTask::OnChannelDone(const IdPair& pair, const ServerKey& server, int status)
{
    if (status == 2) {
        SetResult(TR_FAILED);
        SetDone();
        return status;
    }
    bool fatal = status == 1;
    bool allLost = true;
    if (pair.first != -1) {
        BodySubTask* sub = FindSubTask(pair.first);
        if (server.kind == SK_BG) {
            // A parse or finish step failed. A parse that raised has fed part of the
            // section into the stream, so it cannot simply run again: a fatal failure
            // ends the task; otherwise the step is asked for again.
            if (sub)
                sub->OnStepEnded();
            allLost = true;
        } else {
            allLost = !sub || sub->OnChannelEnded(pair.second, fatal, server.number);
        }
    } else {
        for (const auto& sub : m_subTasks)
            if (!sub->OnChannelEnded(-1, fatal, server.number))
                allLost = false;
    }
    Notify();
    if (fatal && allLost) {
        SetResult(TR_FAILED);
        SetDone();
        return status;
    }
    return 3;
}

int BodyTask::CancelRows(const ListSet& rows)
{
    if (rows.GetDocKey()[2] != GetKey().second)
        return 0;
    BitSet set = rows.GetRows();
    for (const auto& sub : m_subTasks) {
        // A finishing article is being filed already: it counts as what the finish
        // step makes of it.
        int state = sub->GetState();
        if (state == BodySubTask::kDone || state == BodySubTask::kFinishing)
            continue;
        if (!sub->GetItem().CancelIfIn(set))
            continue;
        sub->ResetChannels();
        ++m_cancelled;
        if (sub->IsCountedActive()) {
            --m_active;
            sub->SetCountedActive(false);
        }
        ReportProgress(false, sub->GetBodyNumber(), false, true);
        AddProgress(sub->GetRemainder());
        sub->SetState(BodySubTask::kDone);
    }
    if (m_list)
        m_cancelled += m_list->CancelRows(set);
    ReportProgress(false, -1, false, false);
    Notify();
    return 0;
}

void BodyTask::OnSubTaskFinished(BodySubTask& sub, bool unavailable)
{
    bool damaged = false;
    if (ArticleBodyTaskStream* stream = sub.GetArticleStream()) {
        for (const auto& failure : stream->TakeSaveFailures()) {
            ++m_unsaved;
            Log(kLogNotSaved, FormatMsg(kMsgNotSaved, failure.path.c_str(), UL(sub.GetBodyNumber()),
                                        m_folderPath.c_str(), failure.reason.c_str()));
        }
        // A file that decoded with errors goes to the log window and the error log
        // with what was wrong and what became of the file; its body counts as damaged.
        for (const auto& file : stream->TakeDamagedFiles()) {
            damaged = true;
            const uint32_t id = file.action == AttachmentSaver::DELETE_FILE             ? kMsgDamagedDeleted
                                : file.action == AttachmentSaver::KEEP_AND_REPLACE_TEXT ? kMsgDamagedReplaced
                                                                                        : kMsgDamagedKept;
            Log(kLogNotSaved, FormatMsg(id, file.path.c_str(), UL(sub.GetBodyNumber()), m_folderPath.c_str(),
                                        file.faults.c_str()));
        }
    }
    if (sub.IsCountedActive()) {
        --m_active;
        sub.SetCountedActive(false);
    }
    // The end counts say how many articles were not available, parts of a body
    // stored without them too; the bodies' counts add up to the total.
    m_unavailableArticles += uint32_t(std::max<int32_t>(sub.GetUnavailableSections(), unavailable ? 1 : 0));
    if (unavailable)
        ++m_unavailable;
    else if (damaged)
        ++m_damaged;
    else
        ++m_retrieved;
    ReportProgress(false, sub.GetBodyNumber(), unavailable, false);
}

// ---- progress

void BodyTask::AddProgress(int change)
{
    if (change <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_progressLock);
    m_progress.Advance(uint32_t(change));
}

void BodyTask::FlushProgress()
{
    int percent;
    {
        std::lock_guard<std::mutex> guard(m_progressLock);
        percent = m_progress.percentage;
    }
    if (percent != m_reportedPercent) {
        m_reportedPercent = percent;
        SetProgress(percent);
    }
}

void BodyTask::ReportProgress(bool started, int64_t bodyNumber, bool unavailable, bool cancelled)
{
    if (started || m_total > 1) {
        std::string text = m_total == 1
                               ? FormatMsg(kMsgStatusOne, m_folderPath.c_str())
                               : FormatMsg(kMsgStatusMany, UL(m_total), m_folderPath.c_str(), UL(GetRemaining()),
                                           UL(m_active), UL(m_retrieved), UL(m_unavailable), UL(m_cancelled));
        Log(kLogStatusLine, text);
    }
    if (bodyNumber != -1 && GetTaskMgr()->IsLogging(false)) {
        uint32_t id = started ? kMsgStarted : unavailable ? kMsgUnavailable : cancelled ? kMsgCancelled : kMsgRetrieved;
        Log(kLogDetailLine, FormatMsg(id, (unsigned long)bodyNumber, UL(m_total), m_folderPath.c_str(),
                                      UL(GetRemaining()), UL(m_active), UL(m_retrieved), UL(m_unavailable),
                                      UL(m_cancelled)));
    }
    FlushProgress();
}

// ---- the temporary file

BlkFile* BodyTask::GetTempFile()
{
    std::lock_guard<std::mutex> guard(m_tempLock);
    if (!m_tempFile) {
        std::string path = TempFilePath();
        // A file of that name is a leftover of an earlier run whose task had the same
        // id: its blocks belong to nobody.
        platform::DeleteFile(path);
        m_tempFile = std::make_unique<BlkFile>(path, kTempBlockSize, true);
    }
    return m_tempFile.get();
}

bool BodyTask::HasTempFile()
{
    std::lock_guard<std::mutex> guard(m_tempLock);
    return m_tempFile != nullptr;
}

void BodyTask::CloseTempFile()
{
    std::unique_ptr<BlkFile> file;
    {
        std::lock_guard<std::mutex> guard(m_tempLock);
        file = std::move(m_tempFile);
    }
    if (!file)
        return;
    std::string path = file->GetPath();
    // The file goes whatever closing it says.
    std::string text;
    bool failed = RunCatching([&] { file.reset(); }, text);
    platform::DeleteFile(path);
    if (failed)
        throw std::runtime_error(text);
}

// ---- cancelling

CancelBodiesTaskMsg::~CancelBodiesTaskMsg()
{
    if (m_rows)
        (new CleanupCancelBodiesTaskMsg(m_rows))->PostForeground();
}

void CancelBodiesTaskMsg::Execute(TaskMgr* mgr)
{
    if (!m_rows)
        return;
    mgr->ForEachTask([this](TaskBase* task) {
        if (auto* body = dynamic_cast<BodyTask*>(task))
            body->CancelRows(*m_rows);
    });
}

CleanupCancelBodiesTaskMsg::~CleanupCancelBodiesTaskMsg() { delete m_rows; }

void CleanupCancelBodiesTaskMsg::Execute(TaskMgr*)
{
    if (!m_rows)
        return;
    ArticleListView view(m_rows->GetDocKey(), true, false);
    if (ArticleList* list = view.GetArticleList(); list && view.HasOpened())
        list->ClearQueuedRows(m_rows->GetRows());
}

void CancelBodies(const DocKey& key, const BitSet& rows)
{
    (new CancelBodiesTaskMsg(new ListSet(key, rows)))->PostBackground();
}

// ---- every folder

namespace bodytask {
std::atomic<MarkedFolderSource*> g_markedSource{nullptr};
} // namespace bodytask

MarkedFolderSource* GetMarkedFolderSource() { return g_markedSource.load(); }

MarkedFolderSource* SetMarkedFolderSource(MarkedFolderSource* source) { return g_markedSource.exchange(source); }

bool RetrieveMarkedInAllFolders(bool modifier)
{
    MarkedFolderSource* source = GetMarkedFolderSource();
    if (!source)
        return false;
    const std::vector<uint32_t> folders = source->GetFoldersWithMarked();
    for (uint32_t folder : folders) {
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        if (ArticleList* list = view.GetArticleList(); list && view.HasOpened())
            list->RetrieveMarked(modifier);
    }
    return !folders.empty();
}

namespace bodytask {

// The main window's retrieve-marked command (a browse window's list takes it for its
// own folder first): every folder, and with Shift the tasks go first.
constexpr int kRetrieveMarkedCommand = CM_RETRIEVEMARKEDARTICLES;
// Said in the status bar when no message is marked.
constexpr uint32_t kMsgNothingMarked = 21532;

void RetrieveMarkedFromMainWindow()
{
    if (!RetrieveMarkedInAllFolders(wxGetKeyState(WXK_SHIFT)))
        ShowStatusLine(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, Resources::GetString(kMsgNothingMarked));
}

const AppCommandRegistrar g_retrieveMarkedCommand(kRetrieveMarkedCommand, &RetrieveMarkedFromMainWindow);

} // namespace bodytask

// ---- the article lists' body retrieval

namespace bodytask {

class ListBodyRetrieval : public BodyRetrieval {
public:
    std::shared_ptr<BodyRetrievalList> MakeList(ArticleList& list, const BitSet& rows,
                                                const BitSet* expandRows) override
    {
        return MakeRetrieveBodiesList(list, rows, expandRows);
    }
    void StartBodyTask(const DocKey& key, std::shared_ptr<BodyRetrievalList> work, const BitSet& flagRows,
                       bool priorityRequest, int taskType, const BitSet& anyTypeRows, bool useGivenDir,
                       const std::string& givenDir, bool topPriority) override
    {
        // Only lists this retrieval made come back here.
        if (auto list = std::dynamic_pointer_cast<RetrieveBodiesList>(work))
            ::StartBodyTask(key, std::move(list), flagRows, priorityRequest, taskType, anyTypeRows, useGivenDir,
                            givenDir, topPriority);
    }
    void CancelBodies(const DocKey& key, const BitSet& rows) override { ::CancelBodies(key, rows); }
};

ListBodyRetrieval g_retrieval;

} // namespace bodytask

void InstallBodyRetrieval() { SetBodyRetrieval(&g_retrieval); }

void UninstallBodyRetrieval()
{
    if (GetBodyRetrieval() == &g_retrieval)
        SetBodyRetrieval(nullptr);
}
