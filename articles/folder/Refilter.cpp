// Refiltering a folder: the scan that asks the filters about each row (moving the
// messages they file elsewhere at once) and the batches that carry out the other
// decisions afterwards, one per kind of decision.
#include "articles/folder/Refilter.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "base/ProgressHook.h"
#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "content/MsgHeader.h"
#include "content/StoredMessage.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"
#include "tasks/TaskMgr.h"
#include "ui/lists/ListSet.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace refilter {

std::mutex g_lock;
RefilterRunMaker g_maker;
JunkAnalysis* g_analysis = nullptr;

// The sets of the batches: one per decision code 0 to 5, then the kept rows.
constexpr size_t kKeepSet = 6;
constexpr uint32_t kDeleteQuestion = 11274;

std::unique_ptr<RefilterRun> MakeRun(FolderId folder)
{
    RefilterRunMaker maker;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        maker = g_maker;
    }
    return maker ? maker(folder) : nullptr;
}

JunkAnalysis* Analysis()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_analysis;
}

// The text the junk analysis reads: from the first part to the end, or only the
// first part when that is longer than [Rbi] MaxAnalyzeLength.
std::string JunkText(const Message& message)
{
    std::unique_ptr<IStreamStore> in = message.OpenStreamFromFirstPart();
    const uint32_t limit = uint32_t(std::max<int32_t>(GetParamInt(PRM_Rbi_MaxAnalyzeLength), 0));
    StoreReader& reader = in->GetReader();
    if (reader.GetLength() - reader.GetPosition() > limit)
        in = message.OpenFirstPartStream();
    std::string text;
    char buffer[4096];
    while (in->read(buffer, sizeof buffer) || in->gcount() > 0)
        text.append(buffer, size_t(in->gcount()));
    return text;
}

// Whether the router's analysis takes the message for junk.
bool IsJunk(ArticleListData& data, int32_t row)
{
    JunkAnalysis* analysis = Analysis();
    if (!analysis)
        return false;
    std::unique_ptr<Message> message = data.CreateMessage(row);
    double probability = 0, minimum = 0;
    return message && analysis->Analyze(JunkText(*message), probability, minimum) && probability >= minimum;
}

} // namespace refilter

RefilterRunMaker SetRefilterRunMaker(RefilterRunMaker maker)
{
    std::lock_guard<std::mutex> guard(refilter::g_lock);
    std::swap(maker, refilter::g_maker);
    return maker;
}

JunkAnalysis* SetJunkAnalysis(JunkAnalysis* analysis)
{
    std::lock_guard<std::mutex> guard(refilter::g_lock);
    std::swap(analysis, refilter::g_analysis);
    return analysis;
}

void ArticleList::Refilter(ProgressWindow* progress, int32_t onlyRow, int rowKinds)
{
    using namespace refilter;
    ArticleListView keepOpen(m_key, true, false);
    std::unique_ptr<RefilterRun> run = MakeRun(GetFolder());
    if (!run)
        return;
    // The sets follow the rows that the moves and earlier batches remove.
    std::array<ListSet, 7> sets;
    for (ListSet& set : sets)
        set.Attach(m_key, BitSet());
    bool cancelled = false;
    {
        ArticleListLock lock(*this);
        if (!m_data)
            return;
        FolderMgrX* folders = GetFolderMgr();
        const FolderId junk = folders ? folders->GetSpecialFolder(SFR_Junk) : 0;
        const int32_t count = m_data->GetRowCount();
        const int32_t first = onlyRow >= 0 ? onlyRow : 0;
        const int32_t last = onlyRow >= 0 ? std::min(onlyRow, count - 1) : count - 1;
        // The rows filed into other folders, by folder: each folder takes its rows in
        // one index rewrite after the scan, and the rows leave this folder in one pass.
        // Going from the bottom up, no row still to be visited has moved meanwhile.
        std::map<FolderId, std::vector<std::pair<int32_t, ArticleListData::FilterMove>>> moves;
        for (int32_t row = last; row >= first; --row) {
            if (progress && progress->IsCancelled()) {
                cancelled = true;
                break;
            }
            ArticleRec record;
            if (!m_data->ReadRecord(row, record)) {
                if (progress)
                    progress->Advance(1);
                continue;
            }
            RefilterDecision decision;
            if (!record.HasBody()) {
                if (rowKinds & 1) {
                    const ArticleRow value = m_data->MakeRow(row, true);
                    // In the ANSI page, as the filters' words are.
                    run->ProcessHeader(RowTextToAnsi(value.header->GetSubject(), value.locale),
                                       RowTextToAnsi(value.header->GetAuthor(), value.locale),
                                       value.header->GetMsgId(), uint32_t(std::max(record.GetSize(), 0)), decision);
                }
            } else if ((rowKinds & 2) && record.GetStoreBlock() != 0) {
                StoredHeader head;
                MsgFields fields;
                ReadStoredMessage(m_data->GetDataFile(), record.GetStoreBlock(), head, fields);
                if (!run->ProcessMessage(fields, uint32_t(std::max(record.GetSize(), 0)), decision))
                    decision.code = RefilterDecision::kNoDecision;
                if (decision.code != RefilterDecision::kNoDecision && decision.checkJunk) {
                    if (IsJunk(*m_data, row))
                        decision.target = junk;
                    else if (decision.code == 0)
                        decision.target = 0;  // nowhere to go: it stays and is retrieved here
                    decision.code = 3;
                }
                if (decision.code != 0 && decision.code != RefilterDecision::kNoDecision && decision.target != 0 &&
                    decision.target != GetFolder() && folders && folders->FolderExists(decision.target)) {
                    ArticleListData::FilterMove action;
                    action.markRead = decision.code == 1;
                    action.mark = decision.code == 2 ? 2 : decision.code == 5 ? 1 : 0;
                    action.keep = decision.keep;
                    moves[decision.target].emplace_back(row, action);
                    decision.code = RefilterDecision::kNoDecision;
                }
            }
            if (decision.code >= 0 && decision.code <= 5) {
                sets[size_t(decision.code)].Add(row);
                if (decision.keep && m_data->GetSets().markMap.Get(row) != 2)
                    sets[kKeepSet].Add(row);
            }
            if (progress)
                progress->Advance(1);
        }
        // Also after a cancel: what was decided before it is carried out.
        BitSet moved;
        try {
            for (const auto& [folder, rows] : moves) {
                ArticleListView targetView(ArticleList::MakeKey(folder), true, false);
                ArticleList* target = targetView.GetArticleList();
                if (!target || !target->m_data)
                    continue;
                {
                    ArticleListLock targetLock(*target);
                    m_data->MoveRowsByFilter(rows, *target->m_data, false);
                }
                for (const auto& [row, action] : rows)
                    moved.Set(row);
                target->UpdateFolderCounts(false);
                if (target->IsPinned())
                    target->ResortIfNeeded(-1);
            }
        } catch (...) {
            // A folder that could not take its rows keeps them here; the rows the
            // others took leave, so that none is in two places.
            if (!moved.IsEmpty() && m_data->DeleteRows(moved, true))
                UpdateFolderCounts(false);
            throw;
        }
        if (!moved.IsEmpty() && m_data->DeleteRows(moved, true))
            UpdateFolderCounts(false);
    }
    // Each batch's own lock scope tells the sets of the rows it removed.
    if (cancelled)
        return;
    if (!sets[0].IsEmpty()) {
        const BitSet rows = sets[0].GetRows();
        if (!DeleteMessages(rows, false, false, false, true, kDeleteQuestion, nullptr))
            SetReadRows(rows, true);
    }
    if (!sets[1].IsEmpty())
        SetReadRows(sets[1].GetRows(), true);
    if (!sets[2].IsEmpty())
        SetMark(sets[2].GetRows(), 2, false);
    if (!sets[4].IsEmpty())
        MarkRows(sets[4].GetRows(), true, false, nullptr);
    if (!sets[5].IsEmpty())
        SetMark(sets[5].GetRows(), 1, true);
    if (!sets[kKeepSet].IsEmpty())
        SetKeep(sets[kKeepSet].GetRows(), true);
    if (!sets[3].IsEmpty()) {
        if (!IsOnline() && GetParamBool(PRM_Online_AutoView))
            MarkRows(sets[3].GetRows(), true, false, nullptr);
        else
            RetrieveBodies(sets[3].GetRows(), false, 0, false);
    }
}

void RefilterFolder(const DocKey& folderKey, ProgressWindow* progress, int32_t row, int rowKinds)
{
    ArticleListView view(ArticleList::MakeKey(folderKey[2]), true, false);
    if (ArticleList* list = view.GetArticleList(); list && view.HasOpened())
        list->Refilter(progress, row, rowKinds);
}
