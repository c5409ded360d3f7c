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
    : m_list(list), m_dataFile(dataFile), m_arena(std::make_unique<Arena>()), m_buckets(NextHashSize(kSizeHint), nullptr)
{
    SizeFilter(kSizeHint);
}

void NewRowTable::SizeFilter(uint64_t rows)
{
    // About eight bits a row: one lookup in ten or fewer finds a bit another key set.
    uint32_t bits = 1 << 16;
    while (bits < rows * 8 && bits < (uint32_t(1) << 24))
        bits <<= 1;
    m_filterShift = uint32_t(32 - __builtin_ctz(bits));
    m_filter.assign(bits / 64, 0);
    for (const Row* row : m_rows)
        MarkSeen(Key(row->record.GetMsgIdHash(), row->record.GetSubjectHash()));
}

void NewRowTable::Expect(uint64_t rows)
{
    if (!m_rows.empty() || rows < kLargeRows)
        return;
    rows = std::min(rows, kMaxExpected);
    m_rows.reserve(size_t(rows));
    const uint32_t size = NextHashSize(uint32_t(rows));
    if (size > m_buckets.size())
        Rows(size, nullptr).swap(m_buckets);
    SizeFilter(rows);
    // Chunks of whole huge pages, less the arena's own few bytes in each.
    if (m_arena->ChunkCount() == 0)
        m_arena = std::make_unique<Arena>(Arena::kLargePageBlock, true);
}

void NewRowTable::Grow()
{
    if (!GrowChainedTable(m_buckets,
                          [](const Row& row) { return Key(row.record.GetMsgIdHash(), row.record.GetSubjectHash()); }))
        m_growthStopped = true;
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
    for (Row* row = *Bucket(msgIdHash, subjectHash); row; row = row->next) {
        if (row->record.GetMsgIdHash() != msgIdHash || row->record.GetSubjectHash() != subjectHash ||
            row->record.HasSections())
            continue;
        // The same-article merge reads the row's stored line, compares the
        // Message-ID texts and adds the location (the record given is not written).
        CritSectLock lock(m_list->GetLock());
        ArticleListData* data = m_list->GetData();
        if (data && data->MergeLocation(&row->record, -1, msgId, group, server, uint32_t(article)) != 0)
            return true;
    }
    return false;
}

ArticleRec* NewRowTable::StoreRow(const ArticleRec& record, const PartHeader& header, const char* refText,
                                  uint32_t sections, const std::string* line)
{
    // Packed at the row's own alignment: the arena's default would pad each to 48 bytes.
    auto* row = new (m_arena->AllocAligned(sizeof(Row), alignof(Row))) Row{record, nullptr};
    // The list writes the stored message (a group row's head carries the post's
    // subject key, its part a line of its own) and names it in the record.
    if (line && sections == 0)
        m_list->WriteHeadLine(row->record, *line);
    else
        m_list->WriteGroupRow(nullptr, row->record, header, refText, sections);
    m_rows.push_back(row);
    if (m_rows.size() > m_buckets.size() && !m_growthStopped)
        Grow();
    Row** bucket = Bucket(row->record.GetMsgIdHash(), row->record.GetSubjectHash());
    row->next = *bucket;
    *bucket = row;
    MarkSeen(Key(row->record.GetMsgIdHash(), row->record.GetSubjectHash()));
    return &row->record;
}

uint32_t NewRowTable::WriteSorted(FileArray<ArticleRec>& file, bool dataOk, const SectionCache* cache)
{
    Rows order;
    order.reserve(m_rows.size());
    for (Row* row : m_rows)
        if (dataOk || !cache || !cache->Contains(row->record.GetStoreBlock()))
            order.push_back(row);
    // Articles mostly arrive oldest first: the stable sort is needed only when they did not.
    auto older = [](const Row* a, const Row* b) { return a->record.GetDate() < b->record.GetDate(); };
    if (!std::is_sorted(order.begin(), order.end(), older))
        std::stable_sort(order.begin(), order.end(), older);
    std::vector<ArticleRec> chunk;
    chunk.reserve(size_t(std::min<size_t>(order.size(), newrowtable::kWriteChunk)));
    int32_t at = 0;
    for (size_t i = 0; i < order.size();) {
        chunk.clear();
        for (; i < order.size() && chunk.size() < size_t(newrowtable::kWriteChunk); ++i)
            chunk.push_back(order[i]->record);
        file.Write(at, chunk.data(), int32_t(chunk.size()));
        at += int32_t(chunk.size());
    }
    return uint32_t(order.size());
}

size_t NewRowTable::GetMemoryUse() const
{
    return m_rows.size() * (sizeof(Row) + sizeof(Row*)) + m_buckets.size() * sizeof(Row*) +
           m_filter.size() * sizeof(uint64_t);
}
