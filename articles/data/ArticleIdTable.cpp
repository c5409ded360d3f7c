/*
 * Builds and searches a chained hash index over the rows of one article list. BuildIdTable fills
 * it from the index file in chunks, handing multi-part rows to the part grouper instead. A lookup
 * takes the list's lock, leaves its arguments in members and lets Probe walk one bucket; the
 * virtual Matches then decides whether an entry with equal hashes really is the article. When the
 * list is renumbered, RemapRows must run before the next lookup, because entries hold plain row
 * numbers.
 */
#include "articles/data/ArticleIdTable.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/headers/PartGrouper.h"
#include "base/ChainedHash.h"
#include "base/CritSect.h"
#include "base/Hash.h"
#include "base/RowMap.h"

#include <algorithm>

namespace articleidtable {

// Records read per step; 5000 rows are read as 2048, 2048 and 904.
constexpr int32_t kBuildChunk = 2048;

// Add, Grow and both bucket walks must use this same formula, or entries could not be found again.
uint32_t BucketHash(int32_t msgIdHash, uint32_t subjectHash) { return uint32_t(msgIdHash) ^ subjectHash; }

} // namespace articleidtable

using namespace articleidtable;

ArticleIdTableBase::ArticleIdTableBase(ArticleList* list, uint32_t rowCount)
    : m_list(list), m_buckets(NextHashSize(rowCount), nullptr)
{
}

void ArticleIdTableBase::Add(const ArticleRec& record, int32_t row)
{
    // The mask clears the matched bit; a row of -1 becomes all ones, which Row() reads back as -1.
    auto* entry = new (m_arena) Entry{record.GetMsgIdHash(), record.GetSubjectHash(), uint32_t(row) & kRowBits, nullptr};
    // Growth comes before the bucket is chosen, since the modulus changes with the table size.
    // Once growing has stopped, entries are still added and the chains just get longer.
    if (++m_count > m_buckets.size() && !m_stopped)
        Grow();
    Entry*& head = m_buckets[BucketHash(entry->msgIdHash, entry->subjectHash) % m_buckets.size()];
    entry->next = head;
    head = entry;
}

void ArticleIdTableBase::Grow()
{
    if (!GrowChainedTable(m_buckets, [](const Entry& e) { return BucketHash(e.msgIdHash, e.subjectHash); }))
        m_stopped = true;
}

int ArticleIdTableBase::Probe(const ArticleRec& record)
{
    int32_t msgIdHash = record.GetMsgIdHash();
    uint32_t subjectHash = record.GetSubjectHash();
    for (Entry* e = m_buckets[BucketHash(msgIdHash, subjectHash) % m_buckets.size()]; e; e = e->next) {
        if (e->msgIdHash != msgIdHash || e->subjectHash != subjectHash)
            continue;
        // Equal hashes do not prove the same article, so an entry that Matches refuses does not
        // end the walk.
        if (int result = Matches(*e)) {
            e->word |= kMatched;
            return result;
        }
    }
    return 0;
}

int ArticleIdTableBase::FindAndMerge(const ArticleRec& record, const char* msgId, const char* group, uint32_t server,
                                     uint64_t article)
{
    // The lock covers the argument members as well as the walk, so two lookups cannot mix their
    // arguments.
    CritSectLock lock(m_list->GetLock());
    m_msgId = msgId;
    m_group = group;
    m_server = server;
    m_article = article;
    m_otherRow = -1;
    return Probe(record);
}

bool ArticleIdTableBase::Contains(int32_t otherRow, const ArticleRec& record)
{
    CritSectLock lock(m_list->GetLock());
    m_msgId = m_group = nullptr;
    m_otherRow = otherRow;
    return Probe(record) != 0;
}

void ArticleIdTableBase::RemapRows(const RowMap& positions)
{
    CritSectLock lock(m_list->GetLock());
    for (Entry* head : m_buckets)
        for (Entry* e = head; e; e = e->next) {
            int32_t row = e->Row();
            int32_t moved = row < 0 ? -1 : positions.Get(row);
            if (moved < 0) {
                // Reached only by a probe with Message-ID hash 0, whose merge of row
                // -1 answers 0.
                e->msgIdHash = 0;
                // The matched bit survives, and a row already gone stays gone through later maps.
                e->word = (e->word & kMatched) | kRowBits;
            } else {
                e->word = (e->word & kMatched) | (uint32_t(moved) & kRowBits);
            }
        }
}

// Reads the mark that Probe left, without calling Matches; the row must be the current number,
// after any RemapRows.
bool ArticleIdTableBase::WasMatched(const ArticleRec& record, int32_t row)
{
    CritSectLock lock(m_list->GetLock());
    int32_t msgIdHash = record.GetMsgIdHash();
    uint32_t subjectHash = record.GetSubjectHash();
    for (Entry* e = m_buckets[BucketHash(msgIdHash, subjectHash) % m_buckets.size()]; e; e = e->next)
        if (e->msgIdHash == msgIdHash && e->subjectHash == subjectHash && e->Row() == row)
            return (e->word & kMatched) != 0;
    return false;
}

int ArticleIdTable::Matches(const Entry& entry)
{
    ArticleListData* data = m_list->GetData();
    if (!data || entry.Row() < 0)
        return 0;
    int result = MergeInto(*data, entry.Row());
    // Any answer outside 1 to 3 counts as another article, and Probe goes on along the chain.
    return result >= 1 && result <= 3 ? result : 0;
}

int ArticleIdTable::MergeInto(ArticleListData& data, int32_t row)
{
    return data.MergeLocation(nullptr, row, m_msgId, m_group ? m_group : "", m_server, uint32_t(m_article));
}

int CopyArticleIdTable::Matches(const Entry& entry)
{
    ArticleListData* data = m_list->GetData();
    if (!data || !m_other || entry.Row() < 0)
        return 0;
    std::string stored = data->GetMsgId(entry.Row());
    // Two rows without a Message-ID would compare equal as empty texts, so an empty one never
    // matches.
    return !stored.empty() && stored == m_other->GetMsgIdText(m_otherRow) ? 1 : 0;
}

Ptr<ArticleIdTable> ArticleListData::BuildIdTable(PartGrouper* grouper, void* mergeContext)
{
    const int32_t n = GetRowCount();
    Ptr<ArticleIdTable> table(new ArticleIdTable(m_list, uint32_t(n), mergeContext));
    std::vector<ArticleRec> chunk(size_t(std::min(std::max(n, 1), kBuildChunk)));
    for (int32_t at = 0; at < n; at += kBuildChunk) {
        int32_t k = std::min(n - at, kBuildChunk);
        // Record 0 is the header, hence the +1. A failed read ends the loop, and the table covers
        // the rows read so far.
        if (!GetIndexFile().Read(at + 1, chunk.data(), k))
            break;
        for (int32_t i = 0; i < k; ++i) {
            const ArticleRec& rec = chunk[size_t(i)];
            if (rec.IsOutgoing())
                continue;
            if (grouper && rec.HasSections())
                grouper->RegisterRow(rec, at + i);
            else
                table->Add(rec, at + i);
        }
    }
    return table;
}
