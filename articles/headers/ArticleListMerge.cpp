// Merging the headers of a retrieval into a folder: the purge of old rows by the
// folder's settings (by age, read state and availability on the servers), the kept
// rows behind the new ones, threading and sorting everything, the sets rebuilt from
// the records' bits in the new order, and the bodies to fetch at once.
//
// The pass runs on the retrieval's own thread while the list is updating. It works on
// arrays and sets of its own; the list's lock is taken to copy the folder's sets at
// the start and to put the new index, sets, header and row count in place at the end,
// so a reader sees the folder as it was or as it is after the merge, never a mix.
// Chains the new index no longer names (purged rows, bodies stripped) are freed only
// once it is committed; when anything fails, the chains this pass wrote are freed
// instead and the folder stays as it was.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/headers/NewHeadersMergeSource.h"
#include "articles/sort/SortOrder.h"
#include "articles/headers/SubjectKey.h"
#include "base/AbsDate.h"
#include "base/Hash.h"
#include "base/XError.h"
#include "content/MsgHeader.h"
#include "content/StoredMessage.h"
#include "platform/LargePages.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FileTransaction.h"
#include "store/GroupProps.h"
#include "store/PurgeModes.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

namespace articlelistmerge {

using namespace liststate;

// The pass's arrays of a large folder are megabytes of fresh memory filled at once:
// whole huge pages, one fault each instead of one per small page.
template <class T>
using MergeArray = platform::LargeVector<T>;

// Offsets of the property record's image read by the merge.
constexpr size_t kMarkReadMode = 2;
constexpr size_t kRetrieveNew = 83;
constexpr size_t kRetrieveLimited = 85;
constexpr size_t kRetrieveLimit = 87;

// The data file's sync on a thread of its own: the wait for the disk (a retrieval's
// heads are hundreds of megabytes of blocks) overlaps the reading back, threading and
// sorting of the rows, and the commit waits for it. Without a thread to spare the
// file syncs at once.
class MergeDataSync {
public:
    MergeDataSync() = default;
    MergeDataSync(const MergeDataSync&) = delete;
    MergeDataSync& operator=(const MergeDataSync&) = delete;
    ~MergeDataSync() { Join(); }

    void Start(BlkFile& file)
    {
        Join();
        try {
            m_thread = std::thread([this, &file] {
                try {
                    file.Sync();
                } catch (...) {
                    m_error = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            file.Sync();
        }
    }
    // Waits for the sync; raises what it raised.
    void Finish()
    {
        Join();
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }
    // Waits for the sync, whatever it gave (a failing merge).
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::exception_ptr m_error;
};

// The stored header of a row; false when its chain cannot be read (counted as
// unavailable).
bool ReadHeader(ArticleListData& data, const ArticleRec& rec, MsgHeader& header)
{
    if (rec.GetStoreBlock() == 0)
        return false;
    try {
        IStreamStore in(&data.GetDataFile(), rec.GetStoreBlock());
        ReadMsgHead(in, &header);
        // A head that does not parse names no location.
        return true;
    } catch (const XError&) {
        return false;
    }
}

// Records of format levels 0 and 1 brought to level 6 (level 0 recomputes its hashes
// from the stored header).
void ConvertOldRecord(ArticleListData& data, ArticleRec& rec)
{
    int level = rec.GetFormatLevel();
    if (level > 1)
        return;
    if (level == 1)
        rec.SetFlags(uint16_t(rec.GetFlags() & ~(ArticleRec::FlagReplySubject | ArticleRec::FlagSections)));
    rec.Upgrade();
    if (level == 0) {
        MsgHeader header;
        if (ReadHeader(data, rec, header)) {
            std::string subject = header.GetSubject() ? header.GetSubject() : "";
            ComputeSubjectKey(subject, rec);
            // The Message-ID without trailing blanks and tabs, as the hash of new rows.
            std::string msgId = header.GetMsgId() ? header.GetMsgId() : "";
            msgId.erase(msgId.find_last_not_of(" \t") + 1);
            rec.SetMsgIdHash(HashStringPrime(msgId.c_str()));
            std::string rest;
            rec.SetRefs(header.GetRefs() ? header.GetRefs() : "", rest);
        }
    }
    rec.SetFlags(uint16_t(rec.GetFlags() & ~(ArticleRec::FlagPartial | ArticleRec::FlagB3 | ArticleRec::FlagB15)));
    if (rec.HasBody())
        rec.SetFlag(ArticleRec::FlagHadBody, true);
}

// Frees chains; a chain that cannot be freed stays allocated for the repair.
void FreeChains(BlkFile& file, const std::vector<uint32_t>& chains)
{
    for (uint32_t block : chains) {
        if (block == 0)
            continue;
        try {
            FreeStoredMessage(&file, block);
        } catch (const XError&) {
        }
    }
}

} // namespace articlelistmerge

using namespace articlelistmerge;

uint32_t ArticleListData::StripBodyToNewChain(ArticleRec& record)
{
    BlkFile& file = GetDataFile();
    uint32_t first = record.GetStoreBlock();
    StoredHeader header;
    std::string lines;
    if (first == 0 || !ReadStoredHeadLines(file, first, header, lines))
        return 0;
    StoreWriter writer;
    writer.Open(&file);
    writer.Write(lines.data(), uint32_t(lines.size()));
    writer.Commit();
    record.SetStoreBlock(writer.GetFirstBlock());
    record.SetStatus(SectionsBroken(record) ? 3 : 0);
    return first;
}

void ArticleListData::CommitMerge(ArticleRec* rows, const uint32_t* indexes, uint32_t count, FolderRowSets& sets,
                                  BitSet& queued)
{
    auto swapIn = [&] {
        std::swap(m_sets, sets);
        if (m_docSets.queued)
            std::swap(*m_docSets.queued, queued);
        RecountUnread();
    };
    if (!rows) {
        std::optional<ArticleListLock> lock;
        if (m_list)
            lock.emplace(*m_list);
        swapIn();
        m_dirty = true;
        return;
    }

    ArticleRec header = m_header;
    indexheader::SetCount(header, count);
    // The format level the state is written at.
    header.bytes[19] = uint8_t((header.bytes[19] & 0x1F) | (articlelistdata::kFormatLevel2 >> 8));
    rows[0] = header;
    std::string errorText;
    bool ok = false;
    try {
        FileTransaction<FileArray<ArticleRec>> transaction(GetIndexFile(), FolderFileName(m_id, "BID").c_str(),
                                                           FolderFileName(m_id, "TID").c_str());
        {
            FileArray<ArticleRec> newIndex(transaction.GetNewPath());
            if (newIndex.IsClosed()) {
                errorText = "The index file " + newIndex.GetPath() + " cannot be created.";
            } else {
                WriteRowsInOrder(newIndex, rows, indexes, count);
                std::string state = BuildStateFor(sets, count);
                newIndex.WriteBytesAndCut(int32_t(count), state.data(), uint32_t(state.size()));
                // The transaction syncs the new file before it takes its place.
                ok = true;
            }
        }
        if (ok) {
            std::optional<ArticleListLock> lock;
            if (m_list)
                lock.emplace(*m_list);
            ok = transaction.CommitAndFinish(&errorText, true);
            if (ok) {
                m_header = header;
                swapIn();
                m_dirty = false;
            }
        }
    } catch (const std::exception& e) {
        errorText = e.what();
        ok = false;
    }
    if (!ok)
        throw XError(kSortedRowsError, -1, errorText);
}

// One merge of new headers: what it started from, the rows it builds and the chains
// it frees or wrote. MergeNewHeaders calls its passes in order; each pass reads what
// the ones before it left here.
struct ArticleListData::MergeRun {
    MergeRun(ArticleListData& data, NewHeadersMergeSource& buffer, const GroupPropsBase& props, BitSet& retrieve,
             BitSet& readRetrieve, int32_t newRowCount)
        : data(data), buffer(buffer), props(props), retrieve(retrieve), readRetrieve(readRetrieve),
          newRowCount(newRowCount)
    {
    }

    ArticleListData& data;
    NewHeadersMergeSource& buffer;
    const GroupPropsBase& props;
    BitSet& retrieve;
    BitSet& readRetrieve;
    const int32_t newRowCount;

    // The folder as the merge found it: row q of the old index at old[q].
    int32_t m = 0;
    FolderRowSets sets;
    BitSet queuedBefore;
    MergeArray<ArticleRec> old;
    // Where each old row ends up (-1: purged).
    RowMap* positions = nullptr;

    // The purge settings of this folder.
    PurgeRules rules{};
    PurgeGroupRules unreadRules{}, readRules{};
    bool purging = false, checkUnread = false, checkRead = false, availability = false, purgeAnyway = false,
         mirror = false;

    // Chains to free once the new index is committed, and the chains this pass wrote
    // (freed instead when it fails).
    std::vector<uint32_t> freeAfterCommit, written;
    int32_t purged = 0;
    // The old rows kept, at old[0 … k-1].
    int32_t k = 0;
    bool stripped = false;

    // The merged rows at entries 1 … n (entry 0 is the index header), the first
    // fresh of them new.
    int32_t n = 0, fresh = 0;
    MergeArray<ArticleRec> rows;
    FolderRowSets newSets;
    BitSet queued;
    // The stripped heads' sync, finished before the commit names them.
    MergeDataSync dataSync;

    void TakeStartingState();
    void SetPurgeCutoffs();
    void PrepareOldRows();
    void ChoosePurgeChecks();
    void MarkUnavailableByMirrorSearch();
    void PurgeOrKeepOldRows();
    void ReadMergedRows();
    void RebuildAndCommit(const SortOrder& order);
    void CommitInPlace();
    void FreeReleasedChains();

private:
    bool IsUnread(int32_t r) const;
    bool IsChecked(int32_t r, bool unread) const;
    bool CheckAvailable(ArticleRec& rec);
    bool DecidePurge(ArticleRec& rec, int32_t r, int mark, bool keep, bool threadIgnored, bool unread);
    void KeepRow(ArticleRec& rec, int32_t r, int mark, bool keep, uint16_t markReadMode);
    void ThreadAndSort(MergeArray<uint32_t>& indexes, const SortOrder& order);
    void MoveOldRowsToDisplayPositions(const MergeArray<uint32_t>& indexes);
    void RebuildSetsFromBits(const MergeArray<uint32_t>& indexes);
    void GiveRetrievalMarks();
};

// What the pass starts from, copied under the lock.
void ArticleListData::MergeRun::TakeStartingState()
{
    {
        std::optional<ArticleListLock> lock;
        if (data.m_list)
            lock.emplace(*data.m_list);
        data.EnsureFiles();
        m = data.GetRowCount();
        sets = data.m_sets;
        if (data.m_docSets.queued)
            queuedBefore = *data.m_docSets.queued;
        old.resize(size_t(m));
        if (m > 0)
            ReadIndexRecords(data, old.data(), m);
    }
    positions = &buffer.NewPositionMap(m);
}

void ArticleListData::MergeRun::SetPurgeCutoffs()
{
    const int64_t now = AbsDate::NowUtc().ToTimeT();
    rules = PurgeRules::FromImage(props.Image());
    unreadRules = rules.ForUnread(now);
    readRules = rules.ForRead(now);
}

// The old rows lose their new-row bit and join the group rows of the buffer's parts.
void ArticleListData::MergeRun::PrepareOldRows()
{
    for (ArticleRec& rec : old)
        rec.SetListBit(NewRow, false);
    buffer.ApplyGrouper(old.data(), m);
}

// Whether old rows are purged at all, and which are checked against the servers.
void ArticleListData::MergeRun::ChoosePurgeChecks()
{
    const bool passive = buffer.IsPassive();
    const bool purgeUnavailable2 = GetParamBool(PRM_Purging_AlwaysPurgeUnavailable2);
    purging = !passive && GetParamBool(PRM_Purging_PurgeOnNewHeaders) &&
              (rules.purgeNews || rules.purgeMail || rules.purgeSent);
    checkUnread = rules.headerModeUnread == PurgeValue(HeaderPurgeMode::WhenUnavailable);
    checkRead = rules.headerModeRead == PurgeValue(HeaderPurgeMode::WhenUnavailable);
    availability = !passive && (rules.purgeNews || purgeUnavailable2) && (checkUnread || checkRead);
    purgeAnyway = !purging && availability && purgeUnavailable2;
    mirror = availability && GetParamBool(PRM_Purging_QuickAndDirtyMirrorPurge) &&
             !GetParamBool(PRM_Purging_PurgeByNumber);
}

bool ArticleListData::MergeRun::IsUnread(int32_t r) const
{
    const ArticleRec& rec = old[size_t(r)];
    return rec.HasListBit(NewRow) ? rec.HasListBit(UnreadShown) : sets.unread.Contains(r);
}

bool ArticleListData::MergeRun::IsChecked(int32_t r, bool unread) const
{
    const ArticleRec& rec = old[size_t(r)];
    return !rec.IsMail() && !rec.IsOutgoing() && !rec.HasBody() && ((unread && checkUnread) || (!unread && checkRead));
}

bool ArticleListData::MergeRun::CheckAvailable(ArticleRec& rec)
{
    MsgHeader header;
    bool available = ReadHeader(data, rec, header) && buffer.IsAvailable(header);
    rec.SetFlag(ArticleRec::FlagUnavailable, !available);
    return available;
}

// The mirror purge: articles leave the servers oldest first, so a binary search over
// the candidates' dates finds the oldest one left, and every older one is unavailable.
void ArticleListData::MergeRun::MarkUnavailableByMirrorSearch()
{
    std::vector<int32_t> candidates;
    for (int32_t r = 0; r < m; ++r) {
        ArticleRec& rec = old[size_t(r)];
        rec.SetListBit(Kept, true);
        rec.SetFlag(ArticleRec::FlagUnavailable, false);
        if (IsChecked(r, IsUnread(r))) {
            rec.SetListBit(Kept, false);
            candidates.push_back(r);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int32_t a, int32_t b) { return old[size_t(a)].GetDate() < old[size_t(b)].GetDate(); });
    // Kept marks a candidate checked.
    auto available = [&](size_t i) {
        ArticleRec& rec = old[size_t(candidates[i])];
        if (!rec.HasListBit(Kept)) {
            CheckAvailable(rec);
            rec.SetListBit(Kept, true);
        }
        return !rec.HasFlag(ArticleRec::FlagUnavailable);
    };
    size_t lo = 0, hi = candidates.size(), boundary = candidates.size();
    while (lo < hi) {
        size_t probe = lo + (hi - lo) / 2;
        if (!available(probe)) {
            lo = probe + 1;
            boundary = lo;
        } else if (probe > 0 && available(probe - 1)) {
            hi = probe;
            boundary = probe;
        } else {
            boundary = probe;
            break;
        }
    }
    for (size_t i = 0; i < boundary; ++i)
        old[size_t(candidates[i])].SetFlag(ArticleRec::FlagUnavailable, true);
}

// Whether one old row goes, by its group's rules; a body the rules strip is stripped
// here (the row stays).
bool ArticleListData::MergeRun::DecidePurge(ArticleRec& rec, int32_t r, int mark, bool keep, bool threadIgnored,
                                            bool unread)
{
    const int status = rec.GetBodyState();
    const bool hasBody = ArticleRec::HasBody(status);
    const PurgeGroupRules& group = unread && mark != 2 ? unreadRules : readRules;
    const bool unavailable = rec.HasFlag(ArticleRec::FlagUnavailable) || status == 2;

    bool purge = purging && !keep &&
                 (rec.IsOutgoing() ? rules.purgeSent && status == 5 : rec.IsMail() ? rules.purgeMail : rules.purgeNews);
    if (purge) {
        PurgeRowFacts facts = PurgeFactsOf(rec, mark, threadIgnored, sets.retrievalMarks.IsMarked(r));
        // A body an arriving header matched stays with its row.
        facts.mayStripBody = facts.mayStripBody && !buffer.WasMatched(rec, r);
        const PurgeFate fate = DecidePurgeFate(group, facts);
        purge = fate == PurgeFate::Delete;
        if (fate == PurgeFate::StripBody) {
            if (uint32_t oldChain = data.StripBodyToNewChain(rec)) {
                freeAfterCommit.push_back(oldChain);
                written.push_back(rec.GetStoreBlock());
                sets.body.Remove(r);
                stripped = true;
            }
        }
    }
    if (purgeAnyway && !keep && !hasBody && unavailable &&
        group.headerMode == PurgeValue(HeaderPurgeMode::WhenUnavailable))
        purge = true;
    if (purge && buffer.WasMatched(rec, r))
        purge = false;
    return purge;
}

// A kept old row carries its state in its bits into the new order, at old[k].
void ArticleListData::MergeRun::KeepRow(ArticleRec& rec, int32_t r, int mark, bool keep, uint16_t markReadMode)
{
    ConvertOldRecord(data, rec);
    rec.SetListBit(Kept, true);
    if (!rec.HasListBit(NewRow)) {
        const bool inUnread = sets.unread.Contains(r);
        rec.SetListBit(UnreadShown, markReadMode == 1   ? false
                                    : markReadMode == 2 ? inUnread && rec.HasBody()
                                                        : inUnread);
        liststate::SetRetrievalMark(rec, rec.LacksBody() ? sets.retrievalMarks.Get(r) : 0);
    }
    liststate::SetMark(rec, mark);
    rec.SetListBit(KeepMark, keep);
    rec.SetListBit(Queued, queuedBefore.Test(r));
    if (k != r)
        old[size_t(k)] = rec;
    positions->Set(r, k);
    ++k;
}

// Every old row purged or kept, in order.
void ArticleListData::MergeRun::PurgeOrKeepOldRows()
{
    const uint16_t markReadMode = props.Get16(kMarkReadMode);
    bool threadIgnored = false;
    for (int32_t r = 0; r < m; ++r) {
        ArticleRec& rec = old[size_t(r)];
        const int mark = sets.markMap.Get(r);
        if (rec.HasListBit(ThreadRoot))
            threadIgnored = mark == 2;
        const bool keep = sets.keep.Contains(r);
        const bool unread = IsUnread(r);
        if (!mirror && !rec.IsMail() && !rec.IsOutgoing()) {
            rec.SetFlag(ArticleRec::FlagUnavailable, false);
            if (availability && IsChecked(r, unread))
                CheckAvailable(rec);
        }
        if (DecidePurge(rec, r, mark, keep, threadIgnored, unread)) {
            freeAfterCommit.push_back(rec.GetStoreBlock());
            ++purged;
            continue;
        }
        KeepRow(rec, r, mark, keep, markReadMode);
    }
}

// The kept and the new rows, as many as the folder's row limit leaves room for.
void ArticleListData::MergeRun::ReadMergedRows()
{
    const int64_t limit = int64_t(data.GetRowLimit());
    n = int32_t(std::max<int64_t>(k, std::min<int64_t>(limit, int64_t(k) + newRowCount)));
    fresh = n - k;
    rows.resize(size_t(n) + 1);
    if (n > 0)
        buffer.ReadMergedRows(rows.data() + 1, n);
}

// Threads over entries 1 … n, the new rows with their buffer's reference lists, then
// the folder's sort order.
void ArticleListData::MergeRun::ThreadAndSort(MergeArray<uint32_t>& indexes, const SortOrder& order)
{
    RowRefLists refs;
    refs.count = uint32_t(fresh);
    refs.starts.reserve(size_t(fresh) + 1);
    std::vector<uint32_t> list;
    for (int32_t i = 1; i <= fresh; ++i) {
        list.clear();
        if (!buffer.GetRefHashes(rows[size_t(i)], list))
            list.clear();
        refs.hashes.insert(refs.hashes.end(), list.begin(), list.end());
        refs.starts.push_back(uint32_t(refs.hashes.size()));
    }
    // The lists are copied: the buffer's go before the threading's tables are made.
    buffer.ReleaseNewRowMemory();
    ListDataHeaderReader reader(data);
    ThreadingRun run(rows.data(), indexes.data(), uint32_t(n) + 1, &reader);
    run.SetRefLists(&refs);
    run.BuildTree();
    for (int32_t i = 1; i <= fresh; ++i) {
        uint32_t first = refs.starts[size_t(i) - 1], end = refs.starts[size_t(i)];
        rows[size_t(i)].SetParentHash(end > first ? refs.hashes[first] : 0);
        rows[size_t(i)].SetFlag(ArticleRec::FlagManyRefs, end - first > 1);
    }
    run.SetRefLists(nullptr);
    run.SortThreads(order);
    run.Layout();
    run.MarkThreadEnds(nullptr);
    if (!order.IsThreaded()) {
        data.SortRows(data.GetSortCode(), rows.data(), indexes.data(), uint32_t(n) + 1);
        for (int32_t r = 1; r <= n; ++r) {
            rows[size_t(r)].SetListBit(ThreadRoot | ThreadEnd, true);
            rows[size_t(r)].SetDepth(0);
        }
    }
}

// Old rows to their display positions in the new order.
void ArticleListData::MergeRun::MoveOldRowsToDisplayPositions(const MergeArray<uint32_t>& indexes)
{
    MergeArray<int32_t> display(size_t(n) + 1, 0);
    for (int32_t p = 1; p <= n; ++p)
        display[indexes[size_t(p)]] = p;
    for (int32_t q = 0; q < m; ++q) {
        int32_t e = positions->Get(q);
        if (e != -1)
            positions->Set(q, display[size_t(e + fresh + 1)] - 1);
    }
}

// The sets from the records' bits and the bodies to fetch at once, last row first (each
// set is sized once by its highest member).
void ArticleListData::MergeRun::RebuildSetsFromBits(const MergeArray<uint32_t>& indexes)
{
    const bool retrieveNew = int16_t(props.Get16(kRetrieveNew)) != 0;
    const bool limited = int16_t(props.Get16(kRetrieveLimited)) != 0;
    const int32_t sizeLimit = int32_t(props.Get16(kRetrieveLimit));
    for (int32_t p = n; p >= 1; --p) {
        const ArticleRec& rec = rows[indexes[size_t(p)]];
        const int32_t row = p - 1;
        const int status = rec.GetBodyState();
        const int mark = liststate::GetMark(rec);
        const bool isNew = !rec.HasListBit(Kept) || rec.HasListBit(NewRow);
        bool autoRetrieve;
        if (isNew)
            autoRetrieve = status == 0 && ((retrieveNew && mark != 2 && (!limited || rec.GetSize() <= sizeLimit)) ||
                                           mark == 1 || rec.HasListBit(BodyWanted));
        else
            autoRetrieve = mark == 1 && !rec.HadBody() && status == 0;
        if (autoRetrieve) {
            retrieve.Set(row);
            if (isNew && !rec.HasListBit(UnreadShown))
                readRetrieve.Set(row);
        }
        if (rec.HasListBit(Queued))
            queued.Set(row);
        if (rec.HasListBit(UnreadShown))
            newSets.unread.Add(row);
        if (int marks = liststate::GetRetrievalMark(rec))
            newSets.retrievalMarks.Set(row, marks);
        if (mark != 0)
            newSets.markMap.Set(row, mark);
        if (rec.HasListBit(KeepMark))
            newSets.keep.Add(row);
        if (ArticleRec::HasBody(status))
            newSets.body.Add(row);
    }
}

// The rows to fetch at once keep their retrieval marks in the state the commit writes.
void ArticleListData::MergeRun::GiveRetrievalMarks()
{
    BitSetIterator it(retrieve);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        newSets.retrievalMarks.Set(row, 1);
}

// Rows purged or added, or a flat order: everything threaded and sorted anew.
void ArticleListData::MergeRun::RebuildAndCommit(const SortOrder& order)
{
    MergeArray<uint32_t> indexes(size_t(n) + 1);
    std::iota(indexes.begin(), indexes.end(), 0u);
    ThreadAndSort(indexes, order);
    MoveOldRowsToDisplayPositions(indexes);
    RebuildSetsFromBits(indexes);
    GiveRetrievalMarks();
    dataSync.Finish();
    data.CommitMerge(rows.data(), indexes.data(), uint32_t(n) + 1, newSets, queued);
}

// Nothing purged or added in a threaded order: the rows keep their order and their
// records unless bodies were stripped; only the sets are rebuilt.
void ArticleListData::MergeRun::CommitInPlace()
{
    newSets = sets;
    newSets.unread.Clear();
    queued = queuedBefore;
    for (int32_t r = n; r >= 1; --r) {
        ArticleRec& rec = rows[size_t(r)];
        const int32_t row = r - 1;
        if (rec.HasListBit(UnreadShown))
            newSets.unread.Add(row);
        if ((newSets.markMap.Get(row) == 1 && !rec.HadBody() && rec.GetBodyState() == 0) ||
            (rec.HasListBit(NewRow) && rec.HasListBit(BodyWanted)))
            retrieve.Set(row);
        else if (rec.HasListBit(NewRow) && liststate::GetRetrievalMark(rec) == 1)
            newSets.retrievalMarks.Set(row, 1);
    }
    GiveRetrievalMarks();
    dataSync.Finish();
    data.CommitMerge(stripped ? rows.data() : nullptr, nullptr, uint32_t(n) + 1, newSets, queued);
}

// The chains nothing names any more, once the new index is in place.
void ArticleListData::MergeRun::FreeReleasedChains()
{
    BlkFile& dataFile = data.GetDataFile();
    FreeChains(dataFile, freeAfterCommit);
    dataFile.Sync();
    if (!retrieve.IsEmpty() || purged > 0 || newRowCount > 0) {
        std::optional<ArticleListLock> lock;
        if (data.m_list)
            lock.emplace(*data.m_list);
        data.m_dirty = true;
    }
}

bool ArticleListData::MergeNewHeaders(NewHeadersMergeSource& buffer, const GroupPropsBase& props, BitSet& retrieve,
                                      BitSet& readRetrieve, int32_t newRowCount)
{
    MergeRun run(*this, buffer, props, retrieve, readRetrieve, newRowCount);
    run.TakeStartingState();
    run.SetPurgeCutoffs();
    BlkFile& dataFile = GetDataFile();
    try {
        if (run.m > 0) {
            run.PrepareOldRows();
            run.ChoosePurgeChecks();
            if (run.mirror)
                run.MarkUnavailableByMirrorSearch();
            run.PurgeOrKeepOldRows();
            buffer.AppendKeptRows(run.old.data(), run.k);
        }
        run.ReadMergedRows();
        // The stripped heads are on disk before an index names them: the commit waits
        // for the sync. Started behind the reading back, whose deleting of the record
        // file would wait for the sync's journal commit.
        run.dataSync.Start(dataFile);
        const SortOrder order(GetSortCode());
        retrieve.ClearAll();
        readRetrieve.ClearAll();
        if (run.purged > 0 || newRowCount > 0 || !order.IsThreaded())
            run.RebuildAndCommit(order);
        else
            run.CommitInPlace();
    } catch (...) {
        run.dataSync.Join();
        FreeChains(dataFile, run.written);
        try {
            dataFile.Sync();
        } catch (const XError&) {
        }
        throw;
    }
    run.FreeReleasedChains();
    return run.purged > 0 || newRowCount > 0;
}

// ---- the document's entry points ----

bool ArticleList::MergeNewHeaders(NewHeadersMergeSource& buffer, const GroupPropsBase& props, BitSet& retrieve,
                                  BitSet& readRetrieve, int32_t newRowCount)
{
    // No lock: the list is updating, and the pass takes it for its commit.
    ArticleListData* data = m_data.get();
    if (!data)
        throw XError(0, -1, "The folder " + GetFolderName() + " is not open.");
    return data->MergeNewHeaders(buffer, props, retrieve, readRetrieve, newRowCount);
}

void ArticleList::FinishMerge(NewHeadersMergeSource& buffer, bool rowsMoved, const RowMap& positions,
                              const BitSet& retrieve, const BitSet& readRetrieve)
{
    // Whatever happens below, the folder's update ends and waiting UI goes on.
    struct EndUpdateGuard {
        ArticleList& list;
        ~EndUpdateGuard() { list.EndUpdate(); }
    } guard{*this};

    ArticleListLock lock(*this);
    const bool doRetrieve = !retrieve.IsEmpty() && !buffer.IsPassive();
    if (doRetrieve)
        m_rows.queued = BitSetOr(m_rows.queued, retrieve);
    if (m_data && buffer.HasKeyedNames()) {
        m_data->GetKeyedNames().Merge(buffer.GetKeyedNames());
        m_data->SetModified();
    }
    if (rowsMoved)
        MapRowSets(positions, false);
    else
        NotifyAll();
    UpdateFolderCounts(false);
    if (doRetrieve && m_data) {
        if (BodyRetrieval* retrieval = GetBodyRetrieval()) {
            if (std::shared_ptr<BodyRetrievalList> work = retrieval->MakeList(*this, retrieve, nullptr))
                retrieval->StartBodyTask(m_key, work, readRetrieve, false, 0, BitSet(), false, std::string(), false);
        }
    }
}
