// Re-sorting a folder: the new order of its rows, its sets and thread bits, and the
// index file rewritten in that order.
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/sort/SortParts.h"
#include "base/RowMap.h"
#include "base/XError.h"
#include "content/MsgHeader.h"
#include "platform/FileApi.h"
#include "platform/LargePages.h"
#include "settings/ProgramPaths.h"
#include "store/StoreStream.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <algorithm>
#include <numeric>
#include <optional>

namespace articlelistsort {

constexpr int32_t kSortedRecordChunk = 512;  // records: 16384 bytes

// The header byte of the sort code and the word of the needs-sorting bit and format
// level.
constexpr size_t kSortCodeByte = 16;
constexpr size_t kLevelWord = 18;

constexpr int32_t kListStateRowsPerPart = 65536;
constexpr int32_t kListStateParts = 4;

// A set's word of rows at, 32 at a time; rows past its end are not members.
uint32_t RowWord(const CountedBitSet& set, int32_t at)
{
    const int32_t word = at >> 5;
    return word < set.Bits().WordCount() ? set.Bits().Words()[word] : 0;
}

// What each row shows of the folder's sets goes into its record's list state (unread
// shown, its mark, its retrieval mark when it has no body), 32 rows at a time from
// first (a multiple of 32) up to last; a flat order also makes every row a thread of
// its own.
void SetListStatesOf(ArticleRec* rows, int32_t first, int32_t last, const FolderRowSets& sets, bool flat)
{
    constexpr uint16_t kFromSets = liststate::UnreadShown | liststate::MarkBits | liststate::RetrievalBits;
    for (int32_t at = first; at < last; at += 32) {
        const uint32_t watched = RowWord(sets.markMap.First(), at);
        const uint32_t ignored = RowWord(sets.markMap.Second(), at) & ~watched;
        const uint32_t fetch1 = RowWord(sets.retrievalMarks.First(), at);
        const uint32_t fetch2 = RowWord(sets.retrievalMarks.Second(), at);
        // Unread shows unless the row is ignored or marked for retrieval.
        const uint32_t shown = RowWord(sets.unread, at) & ~ignored & ~(fetch1 | fetch2);
        const int32_t end = std::min(last - at, 32);
        for (int32_t b = 0; b < end; ++b) {
            ArticleRec& rec = rows[at + b];
            uint16_t state = uint16_t(rec.GetListState() & ~kFromSets);
            if (shown >> b & 1)
                state |= liststate::UnreadShown;
            const uint32_t mark = (watched >> b & 1) ? 1 : (ignored >> b & 1) ? 2 : 0;
            state = uint16_t(state | mark << 10);
            if (rec.LacksBody()) {
                const uint32_t f1 = fetch1 >> b & 1, f2 = fetch2 >> b & 1;
                const uint32_t fetch = f1 ? (f2 ? 2 : 1) : (f2 ? 3 : 0);
                state = uint16_t(state | fetch << 14);
            }
            if (flat)
                state |= liststate::ThreadRoot | liststate::ThreadEnd;
            rec.SetListBit(0xFFFF, false);
            rec.SetListBit(state, true);
            if (flat)
                rec.ClearDepth();
        }
    }
}

// The same for rows 0 … n − 1, a large folder's in a few parts on threads of their own.
void SetListStates(ArticleRec* rows, int32_t n, const FolderRowSets& sets, bool flat)
{
    const unsigned parts = unsigned(std::clamp<int32_t>(n / kListStateRowsPerPart, 1, kListStateParts));
    // Each part starts on a word of rows.
    auto start = [&](unsigned t) { return int32_t(int64_t(n) * t / parts) & ~31; };
    RunSortParts(parts, [&](unsigned t) {
        SetListStatesOf(rows, start(t), t + 1 == parts ? n : start(t + 1), sets, flat);
    });
}

} // namespace articlelistsort

using namespace articlelistsort;

bool ListDataHeaderReader::ReadRowHead(const ArticleRec& record, MsgHeader& header, MsgLead& lead)
{
    if (record.GetStoreBlock() == 0)
        return false;
    m_data.ReadRowHeader(record, &header, lead.flags, &lead.formerFolder, &lead.time);
    return true;
}

BlkFile* ListDataHeaderReader::GetHeadFile() { return &m_data.GetDataFile(); }

void ArticleListData::SortRows(int32_t code, ArticleRec* rows, uint32_t* indexes, uint32_t count, SortKeyCache* keys)
{
    SortOrder order(code);
    if (order.IsThreaded()) {
        SortThreaded(rows, indexes, count, order, keys);
        return;
    }
    ListDataHeaderReader reader(*this);
    std::unique_ptr<AlistSorter> sorter = MakeFlatSorter(&reader, rows, count, order, keys);
    SortRowIndexes(indexes, count, *sorter, order.IsAscending() == 1);
}

void ArticleListData::SortThreaded(ArticleRec* rows, uint32_t* indexes, uint32_t count, const SortOrder& order,
                                   SortKeyCache* keys)
{
    ListDataHeaderReader reader(*this);
    ThreadingRun run(rows, indexes, count, &reader);
    run.SetKeyCache(keys);
    run.Run(order, &m_sets.markMap);
}

SortKeyCache& ArticleListData::GetSortKeys()
{
    if (!m_sortKeys)
        m_sortKeys = SortKeyCache::TakeForFolder(m_id, HomePath(FolderFileName(m_id, "DAT")));
    if (!m_sortKeys)
        m_sortKeys = std::make_shared<SortKeyCache>();
    return *m_sortKeys;
}

bool ArticleListData::SetSortOrder(int32_t code, RowMap& positions)
{
    std::optional<wxBusyCursor> busy;
    if (wxTheApp && wxTheApp->IsGUI())
        busy.emplace();
    // What the rewrite may change, put back when it fails.
    ArticleRec savedHeader = m_header;
    FolderRowSets savedSets = m_sets;
    bool wasDirty = m_dirty;

    bool changed = code != GetSortCode();
    m_header.bytes[kSortCodeByte] = uint8_t(code);
    m_header.bytes[kLevelWord] &= uint8_t(~1);
    SetFormatLevel2();
    m_dirty = true;

    int32_t n = GetRowCount();
    positions.Reset(n);
    if (n > 0) {
        try {
            // Whole large pages: a folder's rows take megabytes, which fresh memory
            // would fault in 4 KiB at a time.
            platform::LargeVector<ArticleRec> rows(size_t(n) + 1);
            rows[0] = m_header;
            ReadIndexRecords(*this, rows.data() + 1, n);
            platform::LargeVector<uint32_t> indexes(size_t(n) + 1);
            std::iota(indexes.begin(), indexes.end(), 0u);
            const bool threaded = SortOrder(code).IsThreaded();
            SetListStates(rows.data() + 1, n, m_sets, !threaded);

            SortRows(code, rows.data(), indexes.data(), uint32_t(n) + 1, &GetSortKeys());
            for (int32_t k = 1; k <= n; ++k)
                positions.Set(int32_t(indexes[size_t(k)]) - 1, k - 1);

            // The sets follow their rows (a threaded order has laid out the marks).
            const uint32_t* from = indexes.data() + 1;
            if (!threaded)
                m_sets.markMap.Reorder(from, n, 1);
            m_sets.unread.Reorder(from, n, 1);
            m_sets.retrievalMarks.Reorder(from, n, 1);
            m_sets.keep.Reorder(from, n, 1);
            m_sets.body.Reorder(from, n, 1);
            WriteSortedRows(rows.data(), indexes.data(), uint32_t(n) + 1);
        } catch (...) {
            m_header = savedHeader;
            m_sets = savedSets;
            m_dirty = wasDirty;
            throw;
        }
    }
    RecountUnread();
    return changed;
}

void WriteRowsInOrder(FileArray<ArticleRec>& file, const ArticleRec* rows, const uint32_t* indexes, uint32_t count)
{
    file.SetCount(0);
    std::vector<ArticleRec> chunk(size_t(std::min<uint32_t>(count, kSortedRecordChunk)));
    for (uint32_t at = 0; at < count; at += kSortedRecordChunk) {
        uint32_t k = std::min<uint32_t>(count - at, kSortedRecordChunk);
        for (uint32_t i = 0; i < k; ++i)
            chunk[i] = rows[indexes ? indexes[at + i] : at + i];
        file.Write(int32_t(at), chunk.data(), int32_t(k));
    }
}

void ArticleListData::WriteSortedRows(ArticleRec* rows, uint32_t* indexes, uint32_t count)
{
    ArticleRec saved = m_header;
    indexheader::SetCount(m_header, count);
    rows[0] = m_header;
    indexes[0] = 0;
    std::string errorText;
    bool ok = false;
    const std::string newPath = HomePath(FolderFileName(m_id, "TID"));
    try {
        FileArray<ArticleRec>& index = GetIndexFile();
        // The file an earlier sort wrote takes the name before this one is written
        // under its new name.
        index.SettleReplace();
        FileArray<ArticleRec> newIndex(newPath);
        if (newIndex.IsClosed()) {
            errorText = "The index file " + newIndex.GetPath() + " cannot be created.";
        } else {
            WriteRowsInOrder(newIndex, rows, indexes, count);
            WriteState(newIndex);
            // The sorted rows are read from the new file at once; its sync and rename
            // run meanwhile, and the next write of the index, its close or the next
            // replacement waits for them (and fails when they did).
            index.ReplaceInBackground(newIndex);
            ok = true;
        }
    } catch (const std::exception& e) {
        errorText = e.what();
        ok = false;
    }
    if (!ok) {
        platform::DeleteFile(newPath);
        m_header = saved;
        throw XError(kSortedRowsError, -1, errorText);
    }
    m_dirty = false;
}
