/*
 * Gathers message fragments into sets, found by id in a chained hash table, and joins the sets
 * that turn out complete. The rows go in through AddFragment before Finish tests each set and
 * passes its rows to JoinRows. While those joins run, OnDocChange rewrites the row numbers still
 * held in the sets, so that later joins name the right rows. CombineListFragments opens a folder's
 * list and leaves the combining to the list itself.
 */
#include "articles/folder/MsgCombiner.h"

#include "base/ChainedHash.h"
#include "base/Hash.h"
#include "base/RowMap.h"

#include <cstring>

MsgCombiner::MsgCombiner(ArticleList& list)
    : ArticleListView(list.GetDocKey(), true, false), m_list(list), m_buckets(kInitialBuckets, nullptr)
{
}

MsgCombiner::~MsgCombiner() = default;

void MsgCombiner::Grow()
{
    // A table that did not grow is not tried again; AddFragment then goes on with longer chains.
    if (!GrowChainedTable(m_buckets, [](const FragmentSet& set) { return uint32_t(set.idHash); }))
        m_growthStopped = true;
}

void MsgCombiner::AddFragment(int32_t row, int32_t idHash, const char* idText, uint32_t number, bool isLast)
{
    CritSectLock lock(m_list.GetLock());
    if (!idText)
        idText = "";
    FragmentSet* set = m_buckets[uint32_t(idHash) % m_buckets.size()];
    // Different ids can share a hash, so the text decides; it is compared only when the hashes are
    // equal.
    while (set && !(set->idHash == idHash && std::strcmp(set->id, idText) == 0))
        set = set->next;
    if (!set) {
        size_t length = std::strlen(idText) + 1;
        char* copy = static_cast<char*>(m_arena.Alloc(length));
        std::memcpy(copy, idText, length);
        set = new (m_arena) FragmentSet{idHash, copy, nullptr, 0, 0, nullptr};
        if (++m_count > m_buckets.size() && !m_growthStopped)
            Grow();
        // Looked up anew, since Grow may have changed the bucket count and with it the set's
        // bucket.
        FragmentSet*& bucket = m_buckets[uint32_t(idHash) % m_buckets.size()];
        set->next = bucket;
        bucket = set;
    }
    for (Fragment* f = set->fragments; f; f = f->next)
        if (f->number == number)
            return;
    set->fragments = new (m_arena) Fragment{row, number, set->fragments};
    ++set->count;
    // Numbers count from 0, so a last fragment numbered 4 gives a total of 5.
    if (isLast)
        set->total = number + 1;
}

int32_t MsgCombiner::Finish()
{
    CritSectLock lock(m_list.GetLock());
    int32_t sum = 0;
    std::vector<ArticleListData::JoinItem> pairs;
    // Sets are collected first: a join renumbers rows (OnDocChange) while the walk
    // goes on.
    std::vector<FragmentSet*> sets;
    for (FragmentSet* head : m_buckets)
        for (FragmentSet* set = head; set; set = set->next)
            sets.push_back(set);
    for (FragmentSet* set : sets) {
        if (set->total == 0 || set->count != set->total)
            continue;
        pairs.clear();
        for (uint32_t number = 0; number < set->total; ++number) {
            Fragment* f = set->fragments;
            while (f && f->number != number)
                f = f->next;
            // Equal counts do not prove a set complete: numbers 0, 2 and 5 with a total of 3 stop
            // here at 1, and the single pair gathered fails the size test below.
            if (!f)
                break;
            pairs.push_back(ArticleListData::JoinItem{f->row, number});
        }
        if (pairs.size() != set->total)
            continue;
        sum += m_list.JoinRows(pairs.data(), set->total, 1);
    }
    return sum;
}

void MsgCombiner::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    ArticleListView::OnDocChange(hint, value, data);
    if (hint != ALH_Renumbered || !data)
        return;
    const RowMap& map = *reinterpret_cast<const RowMap*>(data);
    for (FragmentSet* head : m_buckets)
        for (FragmentSet* set = head; set; set = set->next)
            for (Fragment* f = set->fragments; f; f = f->next) {
                int32_t moved = map.Get(f->row);
                if (moved < 0) {
                    // The rest stays unmapped: the set is never joined.
                    set->total = 0;
                    break;
                }
                f->row = moved;
            }
}

int32_t CombineListFragments(const DocKey& listKey)
{
    ArticleListView view(listKey, true, false);
    ArticleList* list = view.GetArticleList();
    if (list && view.HasOpened())
        return list->CombinePartialMessages();
    return 0;
}
