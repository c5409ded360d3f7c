#include "articles/headers/NewRowTable.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/headers/SectionCache.h"
#include "base/ChainedHash.h"
#include "base/CritSect.h"
#include "base/Hash.h"
#include "content/MsgHeader.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <new>
#include <ostream>

namespace newrowtable {

constexpr int32_t kWriteChunk = 2048;

} // namespace newrowtable

NewRowTable::NewRowTable(ArticleList* list, BlkFile* dataFile)
    : m_list(list), m_dataFile(dataFile), m_buckets(NextHashSize(kSizeHint), 0)
{
    SizeFilter(kSizeHint);
}

void NewRowTable::FreeChunks()
{
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (i < m_hugeChunks)
            platform::FreeLargePages(m_chunks[i], kChunkBytes);
        else
            ::operator delete(m_chunks[i]);
    }
    m_chunks.clear();
    m_hugeChunks = 0;
}

NewRowTable::Row* NewRowTable::NextRow()
{
    if (m_count / kChunkRows == m_chunks.size()) {
        const bool huge = m_hugeChunks == m_chunks.size() && (m_chunks.size() + 1) * kChunkRows <= m_expected;
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(static_cast<Row*>(huge ? platform::AllocLargePages(kChunkBytes) : ::operator new(kChunkBytes)));
        if (huge)
            ++m_hugeChunks;
    }
    return &RowAt(m_count);
}

void NewRowTable::SizeFilter(uint64_t rows)
{
    // About eight bits a row: one lookup in ten or fewer finds a bit another key set.
    uint32_t bits = 1 << 16;
    while (bits < rows * 8 && bits < (uint32_t(1) << 24))
        bits <<= 1;
    m_filterShift = uint32_t(32 - __builtin_ctz(bits));
    m_filter.assign(bits / 64, 0);
    for (uint32_t i = 0; i < m_count; ++i)
        MarkSeen(Key(RowAt(i).record.GetMsgIdHash(), RowAt(i).record.GetSubjectHash()));
}

void NewRowTable::Expect(uint64_t rows)
{
    if (m_count != 0 || rows < kLargeRows)
        return;
    rows = std::min(rows, kMaxExpected);
    const uint32_t size = NextHashSize(uint32_t(rows));
    if (size > m_buckets.size())
        Buckets(size, 0).swap(m_buckets);
    SizeFilter(rows);
    m_expected = rows;
}

void NewRowTable::Grow()
{
    // The chains link by row numbers, not pointers: the rows are moved here, not
    // through GrowChainedTable.
    const uint32_t size = GrownHashSize(m_buckets.size());
    if (size <= m_buckets.size()) {
        m_growthStopped = true;
        return;
    }
    Buckets(size, 0).swap(m_buckets);
    // Oldest first, each at its chain's head: every chain stays newest first.
    for (uint32_t i = 0; i < m_count; ++i) {
        Row& row = RowAt(i);
        uint32_t* bucket = Bucket(row.record.GetMsgIdHash(), row.record.GetSubjectHash());
        row.next = *bucket;
        *bucket = i + 1;
    }
    SizeFilter(m_buckets.size());
}

bool NewRowTable::FindDuplicate(const ArticleRec& record, const char* msgId, const char* group, uint32_t server,
                                uint64_t article)
{
    if (record.HasSections())
        return false;
    const int32_t msgIdHash = record.GetMsgIdHash();
    const uint32_t subjectHash = record.GetSubjectHash();
    if (!MaySee(Key(msgIdHash, subjectHash)))
        return false;
    for (uint32_t link = *Bucket(msgIdHash, subjectHash); link != 0;) {
        Row& row = RowAt(link - 1);
        link = row.next;
        if (row.record.GetMsgIdHash() != msgIdHash || row.record.GetSubjectHash() != subjectHash ||
            row.record.HasSections())
            continue;
        // The same-article merge reads the row's stored line, compares the
        // Message-ID texts and adds the location (the record given is not written).
        CritSectLock lock(m_list->GetLock());
        ArticleListData* data = m_list->GetData();
        if (data && data->MergeLocation(&row.record, -1, msgId, group, server, uint32_t(article)) != 0)
            return true;
    }
    return false;
}

ArticleRec* NewRowTable::StoreRow(const ArticleRec& record, const PartHeader& header, const char* refText,
                                  uint32_t sections, const std::string* line)
{
    Row* row = new (NextRow()) Row{record, 0};
    // The list writes the stored message (a group row's head carries the post's
    // subject key, its part a line of its own) and names it in the record.
    if (line && sections == 0)
        m_list->WriteHeadLine(row->record, *line);
    else
        m_list->WriteGroupRow(nullptr, row->record, header, refText, sections);
    // Counted once it is stored: a row whose write failed is not one of the table's.
    ++m_count;
    uint32_t* bucket = Bucket(row->record.GetMsgIdHash(), row->record.GetSubjectHash());
    row->next = *bucket;
    *bucket = m_count;
    MarkSeen(Key(row->record.GetMsgIdHash(), row->record.GetSubjectHash()));
    if (m_count > m_buckets.size() && !m_growthStopped)
        Grow();
    return &row->record;
}

uint32_t NewRowTable::WriteSorted(FileArray<ArticleRec>& file, bool dataOk, const SectionCache* cache)
{
    platform::LargeVector<uint32_t> order;
    order.reserve(m_count);
    for (uint32_t i = 0; i < m_count; ++i)
        if (dataOk || !cache || !cache->Contains(RowAt(i).record.GetStoreBlock()))
            order.push_back(i);
    // Articles mostly arrive oldest first: the stable sort is needed only when they did not.
    auto older = [this](uint32_t a, uint32_t b) { return RowAt(a).record.GetDate() < RowAt(b).record.GetDate(); };
    if (!std::is_sorted(order.begin(), order.end(), older))
        std::stable_sort(order.begin(), order.end(), older);
    std::vector<ArticleRec> chunk;
    chunk.reserve(size_t(std::min<size_t>(order.size(), newrowtable::kWriteChunk)));
    int32_t at = 0;
    for (size_t i = 0; i < order.size();) {
        chunk.clear();
        for (; i < order.size() && chunk.size() < size_t(newrowtable::kWriteChunk); ++i)
            chunk.push_back(RowAt(order[i]).record);
        file.Write(at, chunk.data(), int32_t(chunk.size()));
        at += int32_t(chunk.size());
    }
    return uint32_t(order.size());
}

size_t NewRowTable::GetMemoryUse() const
{
    return m_chunks.size() * kChunkBytes + m_buckets.size() * sizeof(uint32_t) + m_filter.size() * sizeof(uint64_t);
}
