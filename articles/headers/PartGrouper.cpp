/*
 * Sorts incoming part headers into posts through a chained hash table keyed by subject hash.
 * Existing rows are entered first; each header then walks one bucket in AddPart, and TryMerge lets
 * the list decide whether a candidate row takes it, working on the section tables in m_cache. A
 * header that nothing took may become an entry of its own through StartGroup, so that later parts
 * find it. An entry refers either to a row number or to a record of a new row, and its NewRow flag
 * says which, so code must test that flag before using either. ApplyToRows comes last, once the
 * row numbers are final.
 */
#include "articles/headers/PartGrouper.h"

#include "articles/ArticleList.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/data/CompactRefs.h"
#include "articles/headers/NewHeadersServices.h"
#include "articles/headers/NewRowTable.h"
#include "articles/headers/SectionCache.h"
#include "base/ChainedHash.h"
#include "base/CritSect.h"
#include "base/Hash.h"
#include "base/RowMap.h"
#include "content/MimeMapRef.h"

#include <algorithm>

PartGrouperX::PartGrouperX(ArticleList& list, SectionCache& cache)
    : m_list(list), m_cache(&cache), m_buckets(kInitialBuckets, nullptr)
{
}

PartGrouperX::~PartGrouperX() = default;

std::unique_ptr<PartGrouper> MakePartGrouper(ArticleList* list, Arena&, SectionCache& cache)
{
    return list ? std::make_unique<PartGrouperX>(*list, cache) : nullptr;
}

void PartGrouperX::Grow()
{
    // Refiling uses the hash stored in the entry, so no record is read again. When the table can't
    // grow, the flag stops further attempts; entries still go in and the chains just get longer.
    if (!GrowChainedTable(m_buckets, [](const Entry& e) { return e.hash; }))
        m_growthStopped = true;
}

void PartGrouperX::Insert(Entry* entry)
{
    // The count is raised first: with 1543 buckets, the 1544th entry triggers growth. Growing has
    // to come before the bucket is picked, since the modulus changes with the table size.
    if (++m_count > m_buckets.size() && !m_growthStopped)
        Grow();
    Entry*& bucket = m_buckets[entry->hash % m_buckets.size()];
    entry->next = bucket;
    bucket = entry;
}

void PartGrouperX::RegisterRow(const ArticleRec& record, int32_t row)
{
    CritSectLock lock(m_list.GetLock());
    auto* entry = new (m_arena) Entry{};
    entry->hash = record.GetSubjectHash();
    entry->row = row;
    // Zero means the total is not known yet. AddPart lets such an entry match a header of any
    // total, and the first merge taken fills in the real one.
    entry->total = 0;
    entry->present = 0;
    entry->flags = record.IsReplySubject() ? Reply : 0;
    // CompleteAtStart is never cleared, so ApplyToRows can tell a row that was complete before the
    // merge from one the merge completed.
    if (record.GetBodyState() != 3)
        entry->flags |= Complete | CompleteAtStart;
    entry->decision = kNoDecision;
    Insert(entry);
}

int PartGrouperX::TryMerge(Entry& entry, const PartHeader& header, HeaderFilterRun* filters)
{
    const ArticleRec& record = *header.record;
    const bool newRow = (entry.flags & NewRow) != 0;
    uint32_t present = 0;
    int32_t rowSize = 0;
    bool presentKnown = false;
    // An existing row is named by its number, a new one by its record with -1 for the row.
    int answer = m_list.MergeIntoGroupRow(*m_cache, newRow ? entry.record : nullptr, newRow ? -1 : entry.row, header,
                                          record.GetSize(), present, rowSize, presentKnown);
    // Any answer outside 1 to 3 counts as not taken, and AddPart goes on to the next candidate.
    if (answer < LocationAdded || answer > PartAdded)
        return NotTaken;
    entry.total = uint32_t(header.total);
    // A merge refused before it reached the row's section table reports no count:
    // the entry keeps its own.
    if (presentKnown) {
        // Only a part that filled an empty place counts here; another location for a known part
        // doesn't make the post unread.
        if (answer == PartAdded && record.HasListBit(liststate::UnreadShown))
            entry.flags |= GainedUnread;
        entry.present = present;
    }
    // The old state is read before the flag is rewritten, so completion shows as a change. With
    // total 3, going from 2 to 3 present runs the filters; a further location for one of the parts
    // finds Complete already set and doesn't run them again.
    const bool wasComplete = (entry.flags & Complete) != 0;
    const bool complete = entry.total != 0 && entry.present == entry.total;
    entry.flags = uint8_t(complete ? entry.flags | Complete : entry.flags & ~Complete);
    if (complete && !wasComplete && newRow && (entry.flags & GainedUnread) && filters) {
        // The filters see the post as a whole: its key and its size after the merge.
        int action = kNoDecision;
        bool extraMark = false;
        // In the ANSI page, as the filters' words are (a row of another locale is not).
        const uint8_t locale = record.GetLocale();
        filters->Process(RowTextToAnsi(header.key ? header.key : "", locale),
                         RowTextToAnsi(header.author ? header.author : "", locale),
                         header.crossPostGroups ? header.crossPostGroups : "", header.msgId ? header.msgId : "",
                         uint32_t(std::max(rowSize, 0)), action, extraMark);
        entry.decision = uint8_t(action & 0x0F);
        if (action == kWantBody)
            entry.record->SetListBit(liststate::BodyWanted, true);
        else if (action == kMarkRetrieve)
            liststate::SetRetrievalMark(*entry.record, 1);
    }
    return answer;
}

int PartGrouperX::AddPart(HeaderFilterRun* filters, const PartHeader& header)
{
    CritSectLock lock(m_list.GetLock());
    if (!header.record || header.total < 1)
        return NotTaken;
    const ArticleRec& record = *header.record;
    const uint32_t hash = record.GetSubjectHash();
    const uint8_t reply = record.IsReplySubject() ? Reply : 0;
    // These tests need only the entry, so the costly merge is tried on likely rows alone. An entry
    // of total 12 passes over a header counting 13.
    for (Entry* e = m_buckets[hash % m_buckets.size()]; e; e = e->next) {
        if (e->hash != hash || (e->flags & Removed) || (e->flags & Reply) != reply)
            continue;
        if (e->total != 0 && e->total != uint32_t(header.total))
            continue;
        // NotTaken is 0, so any real answer ends the search here.
        if (int answer = TryMerge(*e, header, filters))
            return answer;
    }
    return NotTaken;
}

bool PartGrouperX::StartGroup(NewRowTable& rows, SectionCache& cache, const PartHeader& header)
{
    CritSectLock lock(m_list.GetLock());
    // Part indexes count from zero: a total of 5 admits 0 to 4.
    if (!header.record || header.total < 1 || header.partIndex < 0 || header.partIndex >= header.total)
        return false;
    ArticleRec& record = *header.record;
    // A short reply to a part is talk about the post, not a part of it.
    if (record.IsReplySubject() && record.GetSize() < 500)
        return false;
    record.SetStatus(3);
    record.SetFlag(ArticleRec::FlagSections, true);
    std::string refText;
    // Only the compact text is wanted, hence no list for the hashes. The same text goes to the
    // stored row and to the cached table, so the two agree.
    BuildRefHashes(header.refs ? header.refs : "", refText, nullptr, true);
    ArticleRec* kept = rows.StoreRow(record, header, refText.c_str(), uint32_t(header.total));
    if (!kept)
        return false;
    // Later merges must look in the cache that receives this table, so it replaces the one held so
    // far.
    m_cache = &cache;
    PutGroupRowInCache(cache, kept->GetStoreBlock(), header, refText.c_str(), std::max(kept->GetSize(), 0));
    auto* entry = new (m_arena) Entry{};
    entry->hash = kept->GetSubjectHash();
    entry->record = kept;
    entry->total = uint32_t(header.total);
    entry->present = 1;
    // A post of one part is complete from the outset, its only part being the one that starts it.
    entry->flags = uint8_t(NewRow | (kept->HasFlag(ArticleRec::FlagReplySubject) ? Reply : 0) |
                           (header.total == 1 ? Complete : 0));
    entry->decision = kNoDecision;
    Insert(entry);
    return true;
}

void PartGrouperX::ApplyToRows(ArticleRec* rows, int32_t count)
{
    CritSectLock lock(m_list.GetLock());
    for (Entry* head : m_buckets)
        for (Entry* e = head; e; e = e->next) {
            // New rows must be skipped before the row number is read, because their entries hold a
            // record pointer in the same storage.
            if ((e->flags & (NewRow | Removed | CompleteAtStart)) || !(e->flags & Complete))
                continue;
            if (e->row < 0 || e->row >= count)
                continue;
            ArticleRec& rec = rows[e->row];
            rec.SetListBit(liststate::NewRow, true);
            if (e->flags & GainedUnread)
                rec.SetListBit(liststate::UnreadShown, true);
            if (e->decision == kMarkRead)
                rec.SetListBit(liststate::UnreadShown, false);
            else if (e->decision == kWantBody)
                rec.SetListBit(liststate::BodyWanted, true);
            else if (e->decision == kMarkRetrieve)
                liststate::SetRetrievalMark(rec, 1);
        }
}

void PartGrouperX::OnRowsChanged(const RowMap& rowMap)
{
    CritSectLock lock(m_list.GetLock());
    for (Entry* head : m_buckets)
        for (Entry* e = head; e; e = e->next) {
            if (e->flags & (NewRow | Removed))
                continue;
            int32_t moved = rowMap.Get(e->row);
            if (moved < 0) {
                // The entry stays in its chain, as the arena frees no single entries. The zero
                // hash alone wouldn't keep it from matching a header whose hash is 0; the Removed
                // flag does.
                e->hash = 0;
                e->flags |= Removed;
            } else {
                e->row = moved;
            }
        }
}

bool PartGrouperX::GetRowState(int32_t row, RowState& state) const
{
    // Buckets follow the subject hash, not the row, so finding a row means walking the whole
    // table. The state is left untouched when nothing is found.
    for (Entry* head : m_buckets)
        for (Entry* e = head; e; e = e->next) {
            if ((e->flags & (NewRow | Removed)) || e->row != row)
                continue;
            state.total = e->total;
            state.present = e->present;
            state.complete = (e->flags & Complete) != 0;
            state.completeAtStart = (e->flags & CompleteAtStart) != 0;
            state.gainedUnread = (e->flags & GainedUnread) != 0;
            state.decision = e->decision;
            return true;
        }
    return false;
}
