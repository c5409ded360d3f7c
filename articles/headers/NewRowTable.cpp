#include "articles/headers/NewRowTable.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/headers/SectionCache.h"
#include "base/CritSect.h"
#include "base/Hash.h"
#include "content/MsgHeader.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <ostream>

namespace newrowtable {

constexpr int32_t kWriteChunk = 2048;

} // namespace newrowtable

NewRowTable::NewRowTable(ArticleList* list, BlkFile* dataFile) : m_list(list), m_dataFile(dataFile)
{
    uint32_t slots = 1;
    while (slots < 2 * kSizeHint) {
        slots *= 2;
        --m_shift;
    }
    m_slots.assign(slots, 0);
}

void NewRowTable::Insert(uint32_t key, uint32_t index)
{
    const size_t mask = m_slots.size() - 1;
    size_t at = FirstSlot(key);
    while (m_slots[at] != 0)
        at = (at + 1) & mask;
    m_slots[at] = uint64_t(key) << 32 | (uint64_t(index) + 1);
}

void NewRowTable::Rebuild(size_t slots)
{
    std::vector<uint64_t> old(slots, 0);
    old.swap(m_slots);
    m_shift = 32;
    for (size_t n = slots; n > 1; n /= 2)
        --m_shift;
    for (uint64_t slot : old)
        if (slot != 0)
            Insert(uint32_t(slot >> 32), uint32_t(slot) - 1);
}

void NewRowTable::Reserve(uint64_t rows)
{
    size_t slots = m_slots.size();
    while (slots < 2 * std::min<uint64_t>(rows, kMostReserved))
        slots *= 2;
    if (slots > m_slots.size())
        Rebuild(slots);
}

bool NewRowTable::FindDuplicate(const ArticleRec& record, const char* msgId, const char* group, uint32_t server,
                                uint64_t article)
{
    if (record.HasSections())
        return false;
    const int32_t msgIdHash = record.GetMsgIdHash();
    const uint32_t subjectHash = record.GetSubjectHash();
    const uint32_t key = KeyOf(msgIdHash, subjectHash);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = FirstSlot(key); m_slots[at] != 0; at = (at + 1) & mask) {
        if (uint32_t(m_slots[at] >> 32) != key)
            continue;
        ArticleRec* row = m_rows[uint32_t(m_slots[at]) - 1];
        if (row->GetMsgIdHash() != msgIdHash || row->GetSubjectHash() != subjectHash || row->HasSections())
            continue;
        // The same-article merge reads the row's stored line, compares the
        // Message-ID texts and adds the location (the record given is not written).
        CritSectLock lock(m_list->GetLock());
        ArticleListData* data = m_list->GetData();
        if (data && data->MergeLocation(row, -1, msgId, group, server, uint32_t(article)) != 0)
            return true;
    }
    return false;
}

ArticleRec* NewRowTable::StoreRow(const ArticleRec& record, const PartHeader& header, const char* refText,
                                  uint32_t sections)
{
    auto* row = new (m_arena) ArticleRec(record);
    // The list writes the stored message (a group row's head carries the post's
    // subject key, its part a line of its own) and names it in the record.
    m_list->WriteGroupRow(nullptr, *row, header, refText, sections);
    m_rows.push_back(row);
    if (m_rows.size() * 2 > m_slots.size())
        Rebuild(m_slots.size() * 2);
    Insert(KeyOf(row->GetMsgIdHash(), row->GetSubjectHash()), uint32_t(m_rows.size() - 1));
    return row;
}

uint32_t NewRowTable::WriteSorted(FileArray<ArticleRec>& file, bool dataOk, const SectionCache* cache)
{
    std::vector<ArticleRec*> order;
    order.reserve(m_rows.size());
    for (ArticleRec* row : m_rows)
        if (dataOk || !cache || !cache->Contains(row->GetStoreBlock()))
            order.push_back(row);
    std::stable_sort(order.begin(), order.end(),
                     [](const ArticleRec* a, const ArticleRec* b) { return a->GetDate() < b->GetDate(); });
    std::vector<ArticleRec> chunk;
    chunk.reserve(size_t(std::min<size_t>(order.size(), newrowtable::kWriteChunk)));
    int32_t at = 0;
    for (size_t i = 0; i < order.size();) {
        chunk.clear();
        for (; i < order.size() && chunk.size() < size_t(newrowtable::kWriteChunk); ++i)
            chunk.push_back(*order[i]);
        file.Write(at, chunk.data(), int32_t(chunk.size()));
        at += int32_t(chunk.size());
    }
    return uint32_t(order.size());
}

size_t NewRowTable::GetMemoryUse() const
{
    return m_rows.size() * (sizeof(ArticleRec) + sizeof(ArticleRec*)) + m_slots.size() * sizeof(uint64_t);
}
