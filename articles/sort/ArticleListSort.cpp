// Re-sorting a folder: the new order of its rows, its sets and thread bits, and the
// index file rewritten in that order.
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "base/RowMap.h"
#include "base/XError.h"
#include "content/MsgHeader.h"
#include "platform/LargePages.h"
#include "settings/ProgramPaths.h"
#include "store/FileTransaction.h"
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
            const BitSet retrieval = m_sets.retrievalMarks.GetMarked();
            for (int32_t r = 0; r < n; ++r) {
                ArticleRec& rec = rows[size_t(r) + 1];
                int mark = m_sets.markMap.Get(r);
                rec.SetListBit(liststate::UnreadShown,
                               m_sets.unread.Contains(r) && mark != 2 && !retrieval.Test(r));
                liststate::SetMark(rec, mark);
                liststate::SetRetrievalMark(rec, rec.LacksBody() ? m_sets.retrievalMarks.Get(r) : 0);
            }

            SortRows(code, rows.data(), indexes.data(), uint32_t(n) + 1, &GetSortKeys());
            for (int32_t k = 1; k <= n; ++k)
                positions.Set(int32_t(indexes[size_t(k)]) - 1, k - 1);

            if (!SortOrder(code).IsThreaded()) {
                for (int32_t r = 1; r <= n; ++r) {
                    rows[size_t(r)].SetListBit(liststate::ThreadRoot | liststate::ThreadEnd, true);
                    rows[size_t(r)].SetDepth(0);
                }
                m_sets.markMap.Remap(positions);
            }
            m_sets.unread.Remap(positions);
            m_sets.retrievalMarks.Remap(positions);
            m_sets.keep.Remap(positions);
            m_sets.body.Remap(positions);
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
    try {
        FileArray<ArticleRec>& index = GetIndexFile();
        FileTransaction<FileArray<ArticleRec>> transaction(index, FolderFileName(m_id, "BID").c_str(),
                                                           FolderFileName(m_id, "TID").c_str());
        {
            FileArray<ArticleRec> newIndex(transaction.GetNewPath());
            if (newIndex.IsClosed()) {
                errorText = "The index file " + newIndex.GetPath() + " cannot be created.";
            } else {
                WriteRowsInOrder(newIndex, rows, indexes, count);
                // The transaction syncs the new file before it takes its place.
                WriteState(newIndex);
                ok = true;
            }
        }
        ok = ok && transaction.CommitAndFinish(&errorText, true);
    } catch (const std::exception& e) {
        errorText = e.what();
        ok = false;
    }
    if (!ok) {
        m_header = saved;
        throw XError(kSortedRowsError, -1, errorText);
    }
    m_dirty = false;
}
