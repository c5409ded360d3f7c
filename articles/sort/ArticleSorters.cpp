#include "articles/sort/ArticleSorters.h"

#include "articles/data/CompactRefs.h"
#include "articles/data/RowSets.h"
#include "articles/sort/HeadSortKeys.h"
#include "base/Hash.h"
#include "content/MsgHeader.h"
#include "settings/Params.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace articlesorters {

// The chained hash table of one threading run, from a 32-bit hash to a row: new
// entries go to the head of their chain, a lookup returns the first equal key, and
// growth (once the entries outnumber the buckets) rebuilds the chains by taking the
// old buckets in order and each chain from its head, so that entries meeting again in
// one chain come out reversed.
class HashRowMap {
public:
    HashRowMap(uint32_t sizeHint, uint32_t entries) : m_buckets(NextHashSize(sizeHint), kNone)
    {
        m_entries.reserve(entries);
    }

    void Insert(uint32_t key, uint32_t row)
    {
        m_entries.push_back({key, row, kNone});
        if (m_entries.size() > m_buckets.size() && !m_stopped)
            Grow();
        Link(uint32_t(m_entries.size() - 1));
    }
    // 0 when no entry has the key.
    uint32_t Find(uint32_t key) const
    {
        for (uint32_t e = m_buckets[key % m_buckets.size()]; e != kNone; e = m_entries[e].next)
            if (m_entries[e].key == key)
                return m_entries[e].row;
        return 0;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Entry {
        uint32_t key, row, next;
    };

    void Link(uint32_t e)
    {
        uint32_t& head = m_buckets[m_entries[e].key % m_buckets.size()];
        m_entries[e].next = head;
        head = e;
    }
    void Grow()
    {
        uint32_t size = NextHashSize(uint32_t(std::min<uint64_t>(uint64_t(m_buckets.size()) * 2, UINT32_MAX)));
        if (size <= m_buckets.size()) {
            m_stopped = true;
            return;
        }
        Indexes old(size, kNone);
        old.swap(m_buckets);
        for (uint32_t head : old)
            for (uint32_t e = head; e != kNone;) {
                uint32_t next = m_entries[e].next;
                Link(e);
                e = next;
            }
    }

    // Megabytes for a large folder, filled at once: whole huge pages.
    using Indexes = platform::LargeVector<uint32_t>;
    Indexes m_buckets;
    platform::LargeVector<Entry> m_entries;
    bool m_stopped = false;
};

constexpr uint32_t kMapSizeHint = 65000;
constexpr size_t kMaxCompactRefs = 465;

} // namespace articlesorters

using namespace articlesorters;

void liststate::SetMark(ArticleRec& rec, int mark)
{
    rec.SetListBit(MarkBits, false);
    rec.SetListBit(uint16_t((mark & 3) << 10), true);
}

void liststate::SetRetrievalMark(ArticleRec& rec, int mark)
{
    rec.SetListBit(RetrievalBits, false);
    rec.SetListBit(uint16_t((mark & 3) << 14), true);
}

// --- ThreadTree ---

void ThreadTree::Reset(uint32_t count)
{
    m_nodes.assign(count, Node{0, 0});
    m_parents.assign(count, 0);
}

void ThreadTree::InsertReplyByDate(uint32_t parent, const ArticleRec* rows, uint32_t row, int32_t date)
{
    m_parents[row] = parent;
    uint32_t* link = &m_nodes[parent].firstReply;
    while (*link != 0 && rows[*link].GetDate() < date)
        link = &m_nodes[*link].nextSibling;
    m_nodes[row].nextSibling = *link;
    *link = row;
}

bool ThreadTree::IsInSubtree(uint32_t candidate, uint32_t top) const
{
    if (candidate == top)
        return true;
    // Both walks are exact: whichever ends first answers.
    uint32_t up = candidate;
    m_stack.clear();
    if (m_nodes[top].firstReply)
        m_stack.push_back(m_nodes[top].firstReply);
    for (;;) {
        up = m_parents[up];
        if (up == top)
            return true;
        if (up == 0)
            return false;
        if (m_stack.empty())
            return false;
        uint32_t node = m_stack.back();
        m_stack.pop_back();
        if (node == candidate)
            return true;
        if (m_nodes[node].nextSibling)
            m_stack.push_back(m_nodes[node].nextSibling);
        if (m_nodes[node].firstReply)
            m_stack.push_back(m_nodes[node].firstReply);
    }
}

// --- ReferenceIterator ---

ReferenceIterator::ReferenceIterator(RowHeaderReader* reader, const ArticleRec& record)
    : m_reader(reader), m_record(record)
{
}

bool ReferenceIterator::Next(uint32_t& hash)
{
    if (m_step == 0) {
        hash = m_record.GetParentHash();
        m_step = hash == 0 ? 2 : 1;
        return hash != 0;
    }
    if (m_step == 1) {
        m_step = 2;
        if (m_record.HasFlag(ArticleRec::FlagManyRefs))
            LoadFurther();
    }
    if (m_at >= m_further.size())
        return false;
    hash = m_further[m_at++];
    return true;
}

void ReferenceIterator::LoadFurther()
{
    MsgHeader header;
    MsgLead lead;
    if (!m_reader || !m_reader->ReadRowHead(m_record, header, lead))
        return;
    std::string text = header.GetRefs();
    if (!text.empty() && text[0] == '#')
        text.resize(std::min(text.size(), kMaxCompactRefs));
    else
        BuildRefHashes(std::string(text), text, nullptr, false);
    if (text.size() < 4)
        return;
    long count = std::clamp<long>(strtol(text.c_str() + 1, nullptr, 10), 0, kMaxRefHashes);
    const char* p = text.c_str() + 4;
    while (long(m_further.size()) < count) {
        char* end = nullptr;
        unsigned long h = strtoul(p, &end, 16);
        if (end == p)
            break;
        m_further.push_back(uint32_t(h));
        p = end;
    }
}

// --- Flat sorters ---

bool AlistSorterSize::Less(uint32_t a, uint32_t b) const
{
    uint32_t sa = uint32_t(m_rows[a].GetSize()), sb = uint32_t(m_rows[b].GetSize());
    return sa != sb ? sa < sb : DateLess(a, b);
}

AlistSorterStatus::AlistSorterStatus(const ArticleRec* rows, const SortOrder& order)
    : AlistSorter(rows), m_ascending(order.IsAscending() == 1)
{
}

uint32_t AlistSorterStatus::Rank(const ArticleRec& rec)
{
    uint32_t rank = rec.HasListBit(liststate::UnreadShown) ? 0 : 0x100;
    int mark = liststate::GetMark(rec);
    rank += mark == 0 ? 0x10 : mark == 2 ? 0x20 : 0;
    if (!rec.HasBody())
        rank += liststate::GetRetrievalMark(rec) != 0 ? 1 : 2;
    return rank;
}

bool AlistSorterStatus::Less(uint32_t a, uint32_t b) const
{
    uint32_t ra = Rank(m_rows[a]), rb = Rank(m_rows[b]);
    if (ra == rb)
        return DateLess(a, b);
    return m_ascending ? ra < rb : rb < ra;
}

AlistSorterDateDel::AlistSorterDateDel(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count,
                                       const SortOrder& order)
    : AlistSorter(rows), m_times(count, 0)
{
    MsgHeader header;
    for (uint32_t r = 1; r < count; ++r) {
        if (order.IsThreaded() && !rows[r].HasListBit(liststate::ThreadRoot))
            continue;
        MsgLead lead;
        if (reader && reader->ReadRowHead(rows[r], header, lead))
            m_times[r] = int32_t(lead.time);
    }
}

bool AlistSorterDateDel::Less(uint32_t a, uint32_t b) const
{
    return m_times[a] != m_times[b] ? m_times[a] < m_times[b] : DateLess(a, b);
}

AlistSorterStr::AlistSorterStr(const ArticleRec* rows, uint32_t count)
    : AlistSorter(rows), m_keys(count, nullptr), m_pool(std::max<uint32_t>(count / 4, 1), m_arena)
{
    m_scratch[0] = '\0';
}

namespace articlesorters {

// A slot of a table of 2^bits entries: the block's Fibonacci hash.
size_t SlotOf(uint32_t block, int bits) { return size_t((block * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }

} // namespace articlesorters

const SortKeyCache::Entry* SortKeyCache::Keys::Find(uint32_t block) const
{
    if (table.empty())
        return nullptr;
    for (size_t at = SlotOf(block, bits);; at = (at + 1) & (table.size() - 1)) {
        const Entry& entry = table[at];
        if (entry.block == block)
            return &entry;
        if (entry.block == 0)
            return nullptr;
    }
}

void SortKeyCache::Keys::Reserve(size_t entries)
{
    // At most four fifths full: probes stay short, and the table stays small beside
    // the rows it serves.
    if (entries * 5 <= table.size() * 4)
        return;
    int wanted = 10;
    while ((size_t(1) << wanted) * 4 < entries * 5)
        ++wanted;
    std::vector<Entry> old(size_t(1) << wanted, Entry{0, 0, nullptr});
    old.swap(table);
    bits = wanted;
    used = 0;
    for (const Entry& entry : old)
        if (entry.block)
            Put(entry.block, entry.msgIdHash, entry.key);
}

void SortKeyCache::Keys::Put(uint32_t block, uint32_t msgIdHash, const char* key)
{
    Reserve(used + 1);
    for (size_t at = SlotOf(block, bits);; at = (at + 1) & (table.size() - 1)) {
        Entry& entry = table[at];
        if (entry.block == 0 || entry.block == block) {
            used += entry.block == 0;
            entry = Entry{block, msgIdHash, key};
            return;
        }
    }
}

void SortKeyCache::Prepare(int kind, int variant, uint32_t rows)
{
    std::unique_ptr<Keys>& keys = m_keys[kind];
    if (keys && (keys->variant != variant || keys->used > size_t(rows) * 2 + 1024))
        keys.reset();
    if (!keys) {
        keys = std::make_unique<Keys>();
        keys->variant = variant;
    }
}

void SortKeyCache::Reserve(int kind, size_t entries)
{
    if (m_keys[kind])
        m_keys[kind]->Reserve(entries);
}

const char* SortKeyCache::Find(int kind, const ArticleRec& record) const
{
    const Keys* keys = m_keys[kind].get();
    if (!keys || record.GetStoreBlock() == 0)
        return nullptr;
    const Entry* entry = keys->Find(record.GetStoreBlock());
    return entry && entry->msgIdHash == uint32_t(record.GetMsgIdHash()) ? entry->key : nullptr;
}

const char* SortKeyCache::Keep(int kind, const ArticleRec& record, const char* key)
{
    Keys& keys = *m_keys[kind];
    const char* kept = keys.pool.Intern(key);
    if (record.GetStoreBlock() != 0)
        keys.Put(record.GetStoreBlock(), uint32_t(record.GetMsgIdHash()), kept);
    return kept;
}

void SortKeyCache::Adopt(int kind, std::vector<std::unique_ptr<Arena>> arenas)
{
    Keys& keys = *m_keys[kind];
    for (std::unique_ptr<Arena>& arena : arenas)
        keys.adopted.push_back(std::move(arena));
}

void SortKeyCache::KeepOwned(int kind, const ArticleRec& record, const char* key)
{
    if (record.GetStoreBlock() != 0)
        m_keys[kind]->Put(record.GetStoreBlock(), uint32_t(record.GetMsgIdHash()), key);
}

size_t SortKeyCache::GetCount(int kind) const { return m_keys[kind] ? m_keys[kind]->used : 0; }

void SortKeyCache::Clear()
{
    for (std::unique_ptr<Keys>& keys : m_keys)
        keys.reset();
}

void AlistSorterStr::BuildKeys(RowHeaderReader* reader, uint32_t count, bool rootsOnly, SortKeyCache* cache, int kind,
                               int variant)
{
    const char* empty = m_pool.Intern("");
    if (cache)
        cache->Prepare(kind, variant, count);
    std::vector<uint32_t> todo;
    for (uint32_t r = 1; r < count; ++r) {
        if (rootsOnly && !m_rows[r].HasListBit(liststate::ThreadRoot))
            continue;
        if (cache) {
            if (const char* kept = cache->Find(kind, m_rows[r])) {
                m_keys[r] = kept;
                continue;
            }
        }
        todo.push_back(r);
    }
    if (cache)
        cache->Reserve(kind, cache->GetCount(kind) + todo.size());
    if (BlkFile* file = reader && !todo.empty() ? reader->GetHeadFile() : nullptr) {
        HeadKeyBatch batch(kind == SortKeyCache::SubjectKeys ? HeadKeyBatch::Subjects : HeadKeyBatch::Authors,
                           variant != 0);
        std::vector<const char*> keys = batch.Run(*file, m_rows, todo);
        if (cache)
            cache->Adopt(kind, batch.TakeArenas());
        else
            for (std::unique_ptr<Arena>& arena : batch.TakeArenas())
                m_batchArenas.push_back(std::move(arena));
        size_t left = 0;
        for (size_t i = 0; i < todo.size(); ++i) {
            uint32_t r = todo[i];
            if (!keys[i]) {
                todo[left++] = r;
                continue;
            }
            m_keys[r] = keys[i];
            if (cache)
                cache->KeepOwned(kind, m_rows[r], keys[i]);
        }
        todo.resize(left);
    }
    MsgHeader header;
    for (uint32_t r : todo) {
        MsgLead lead;
        if (!reader || !reader->ReadRowHead(m_rows[r], header, lead)) {
            m_keys[r] = empty;
            continue;
        }
        const char* key = KeyText(header);
        m_keys[r] = cache ? cache->Keep(kind, m_rows[r], key) : m_pool.Intern(key);
    }
}

bool AlistSorterStr::Less(uint32_t a, uint32_t b) const
{
    const char* ka = m_keys[a] ? m_keys[a] : "";
    const char* kb = m_keys[b] ? m_keys[b] : "";
    int c = ka == kb ? 0 : strcmp(ka, kb);
    return c != 0 ? c < 0 : DateLess(a, b);
}

AlistSorterSubject::AlistSorterSubject(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count,
                                       bool rootsOnly, SortKeyCache* cache)
    : AlistSorterStr(rows, count)
{
    BuildKeys(reader, count, rootsOnly, cache, SortKeyCache::SubjectKeys, 0);
}

const char* AlistSorterSubject::KeyText(const MsgHeader& header)
{
    MakeSubjectKey(header.GetSubject(), m_scratch);
    return m_scratch;
}

AlistSorterAuthor::AlistSorterAuthor(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count,
                                     bool rootsOnly, SortKeyCache* cache)
    : AlistSorterStr(rows, count), m_fullAddress(GetParamInt(PRM_Article_ShowFullAddress) != 0)
{
    BuildKeys(reader, count, rootsOnly, cache, SortKeyCache::AuthorKeys, m_fullAddress ? 1 : 0);
}

const char* AlistSorterAuthor::KeyText(const MsgHeader& header)
{
    MakeAuthorKey(header.GetAuthor(), m_fullAddress, m_scratch);
    return m_scratch;
}

// --- Thread sorters ---

AlistSorterThread::AlistSorterThread(const ArticleRec* rows, uint32_t count, const uint32_t* indexes,
                                     const ThreadTree& tree, const SortOrder& order)
    : AlistSorter(rows), m_tree(tree), m_indexes(indexes), m_count(count), m_byNewest(order.ThreadsByNewest())
{
    if (!m_byNewest)
        return;
    m_newest.assign(count, 0);
    ForEachRoot([&](uint32_t root) {
        int32_t newest = rows[root].GetDate();
        WalkPostOrder(root, [&](uint32_t row) { newest = std::max(newest, rows[row].GetDate()); });
        m_newest[root] = newest;
    });
}

template <class Visit>
void AlistSorterThread::WalkPostOrder(uint32_t root, Visit visit) const
{
    struct Frame {
        uint32_t row, next;
    };
    std::vector<Frame> stack{{root, m_tree[root].firstReply}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next) {
            uint32_t child = top.next;
            top.next = m_tree[child].nextSibling;
            stack.push_back({child, m_tree[child].firstReply});
        } else {
            visit(top.row);
            stack.pop_back();
        }
    }
}

template <class Work>
void AlistSorterThread::ForEachRoot(Work work) const
{
    for (uint32_t i = 1; i < m_count; ++i)
        if (m_rows[m_indexes[i]].HasListBit(liststate::ThreadRoot))
            work(m_indexes[i]);
}

bool AlistSorterThread::ThreadLess(uint32_t a, uint32_t b) const
{
    return m_byNewest ? m_newest[a] < m_newest[b] : DateLess(a, b);
}

AlistSorterThreadStatus::AlistSorterThreadStatus(const ArticleRec* rows, uint32_t count, const uint32_t* indexes,
                                                 const ThreadTree& tree, const SortOrder& order)
    : AlistSorterThread(rows, count, indexes, tree, order), m_ranks(count, 0), m_ascending(order.IsAscending() == 1)
{
    ForEachRoot([&](uint32_t root) {
        int mark = 0;
        bool unread = false;
        WalkPostOrder(root, [&](uint32_t row) {
            int own = liststate::GetMark(rows[row]);
            if (own == 1)
                mark = 1;
            else if (own == 2 && mark == 0)
                mark = 2;
            if (rows[row].HasListBit(liststate::UnreadShown) && mark != 2)
                unread = true;
        });
        m_ranks[root] = uint8_t((unread ? 0 : 16) + (mark == 1 ? 0 : mark == 2 ? 2 : 1));
    });
}

bool AlistSorterThreadStatus::Less(uint32_t a, uint32_t b) const
{
    if (m_ranks[a] == m_ranks[b])
        return ThreadLess(a, b);
    return m_ascending ? m_ranks[a] < m_ranks[b] : m_ranks[b] < m_ranks[a];
}

AlistSorterThreadSize::AlistSorterThreadSize(const ArticleRec* rows, uint32_t count, const uint32_t* indexes,
                                             const ThreadTree& tree, const SortOrder& order)
    : AlistSorterThread(rows, count, indexes, tree, order), m_sizes(count, 0)
{
    ForEachRoot([&](uint32_t root) {
        uint32_t largest = 0;
        WalkPostOrder(root, [&](uint32_t row) { largest = std::max(largest, uint32_t(rows[row].GetSize())); });
        m_sizes[root] = largest;
    });
}

bool AlistSorterThreadSize::Less(uint32_t a, uint32_t b) const
{
    return m_sizes[a] != m_sizes[b] ? m_sizes[a] < m_sizes[b] : ThreadLess(a, b);
}

template <class T>
bool AlistSorterThreadStr<T>::Less(uint32_t a, uint32_t b) const
{
    const char* ka = m_inner.GetKey(a) ? m_inner.GetKey(a) : "";
    const char* kb = m_inner.GetKey(b) ? m_inner.GetKey(b) : "";
    int c = ka == kb ? 0 : strcmp(ka, kb);
    return c != 0 ? c < 0 : ThreadLess(a, b);
}

template class AlistSorterThreadStr<AlistSorterSubject>;
template class AlistSorterThreadStr<AlistSorterAuthor>;

// --- Drivers ---

namespace articlesorters {

// A date order sorts (date, row) pairs in one block: the same order (ties in any
// order) without a call per comparison or a jump into the records.
void SortByDate(uint32_t* indexes, uint32_t count, const ArticleRec* rows, bool ascending)
{
    platform::LargeVector<uint64_t> keys(count - 1);
    for (uint32_t i = 1; i < count; ++i)
        keys[i - 1] = uint64_t(uint32_t(rows[indexes[i]].GetDate()) ^ 0x80000000u) << 32 | indexes[i];
    // No two keys are equal, so rows that come in order (the new rows of a merge are
    // written oldest first) keep it without a sort.
    if (ascending) {
        if (!std::is_sorted(keys.begin(), keys.end()))
            std::sort(keys.begin(), keys.end());
    } else if (!std::is_sorted(keys.begin(), keys.end(), std::greater<uint64_t>())) {
        std::sort(keys.begin(), keys.end(), std::greater<uint64_t>());
    }
    for (uint32_t i = 1; i < count; ++i)
        indexes[i] = uint32_t(keys[i - 1]);
}

} // namespace articlesorters

namespace articlesorters {

// A text order sorts one block of (eight key bytes, key, date and row) by the key's
// bytes eight at a time: a ternary quicksort on the words at one depth, the rows with
// equal words going on to the next eight bytes. A long beginning that many keys share
// is then read once per row rather than at each comparison.
struct TextItem {
    uint64_t word;  // the key's eight bytes at the current depth, the first one highest
    const char* key;
    uint64_t tie;  // the date (its sign bit turned over) above the row
};

// The eight bytes from depth on, zeros after the key's end; the key has no NUL before
// depth.
uint64_t KeyWord(const char* key, size_t depth)
{
    uint64_t word = 0;
    for (int k = 0; k < 8 && key[depth + k]; ++k)
        word |= uint64_t(static_cast<unsigned char>(key[depth + k])) << (56 - 8 * k);
    return word;
}

// Keys alike up to depth: the whole comparison from there.
bool TextLess(const TextItem& a, const TextItem& b, size_t depth)
{
    if (a.word != b.word)
        return a.word < b.word;
    // Equal words without a NUL: the keys are alike for eight more bytes.
    if ((a.word & 0xFF) && a.key != b.key) {
        int c = strcmp(a.key + depth + 8, b.key + depth + 8);
        if (c != 0)
            return c < 0;
    }
    return a.tie < b.tie;
}

void SortTextItems(TextItem* items, size_t count)
{
    struct Part {
        TextItem* at;
        size_t n;
        size_t depth;
    };
    std::vector<Part> parts{{items, count, 0}};
    while (!parts.empty()) {
        Part part = parts.back();
        parts.pop_back();
        TextItem* a = part.at;
        size_t n = part.n;
        const size_t depth = part.depth;
        if (n < 2)
            continue;
        if (n <= 16) {
            std::sort(a, a + n, [depth](const TextItem& x, const TextItem& y) { return TextLess(x, y, depth); });
            continue;
        }
        uint64_t first = a[0].word, middle = a[n / 2].word, last = a[n - 1].word;
        const uint64_t pivot = std::max(std::min(first, middle), std::min(std::max(first, middle), last));
        size_t lower = 0, i = 0, upper = n;
        while (i < upper) {
            if (a[i].word < pivot)
                std::swap(a[lower++], a[i++]);
            else if (a[i].word > pivot)
                std::swap(a[i], a[--upper]);
            else
                ++i;
        }
        parts.push_back({a, lower, depth});
        parts.push_back({a + upper, n - upper, depth});
        TextItem* equal = a + lower;
        const size_t m = upper - lower;
        if ((pivot & 0xFF) == 0) {
            // The keys end inside these bytes: all alike.
            std::sort(equal, equal + m, [](const TextItem& x, const TextItem& y) { return x.tie < y.tie; });
            continue;
        }
        for (size_t k = 0; k < m; ++k)
            equal[k].word = KeyWord(equal[k].key, depth + 8);
        parts.push_back({equal, m, depth + 8});
    }
}

void SortByText(uint32_t* indexes, uint32_t count, const AlistSorterStr& sorter, bool ascending)
{
    const ArticleRec* rows = sorter.GetRows();
    std::vector<TextItem> items(count - 1);
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t row = indexes[i];
        const char* key = sorter.GetKey(row) ? sorter.GetKey(row) : "";
        uint64_t tie = uint64_t(uint32_t(rows[row].GetDate()) ^ 0x80000000u) << 32 | row;
        items[i - 1] = TextItem{KeyWord(key, 0), key, tie};
    }
    SortTextItems(items.data(), items.size());
    // Descending is the same strict order turned over.
    if (!ascending)
        std::reverse(items.begin(), items.end());
    for (uint32_t i = 1; i < count; ++i)
        indexes[i] = uint32_t(items[i - 1].tie);
}

} // namespace articlesorters

void SortRowIndexes(uint32_t* indexes, uint32_t count, const AlistSorter& sorter, bool ascending)
{
    if (count < 3)
        return;
    if (dynamic_cast<const AlistSorterDate*>(&sorter)) {
        SortByDate(indexes, count, sorter.GetRows(), ascending);
        return;
    }
    if (auto text = dynamic_cast<const AlistSorterStr*>(&sorter)) {
        SortByText(indexes, count, *text, ascending);
        return;
    }
    if (ascending)
        std::sort(indexes + 1, indexes + count, [&](uint32_t a, uint32_t b) { return sorter.Less(a, b); });
    else
        std::sort(indexes + 1, indexes + count, [&](uint32_t a, uint32_t b) { return sorter.Less(b, a); });
}

void SortRootsFirst(uint32_t* indexes, uint32_t count, const ArticleRec* rows, const AlistSorter& sorter,
                    bool ascending)
{
    if (count < 3)
        return;
    auto compare = [&](uint32_t a, uint32_t b) {
        bool ra = rows[a].HasListBit(liststate::ThreadRoot), rb = rows[b].HasListBit(liststate::ThreadRoot);
        if (ra && rb)
            return sorter.Less(a, b);
        if (!ra && !rb)
            return a < b;
        return ra;
    };
    if (ascending)
        std::sort(indexes + 1, indexes + count, compare);
    else
        std::sort(indexes + 1, indexes + count, [&](uint32_t a, uint32_t b) { return compare(b, a); });
}

std::unique_ptr<AlistSorter> MakeFlatSorter(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count,
                                            const SortOrder& order, SortKeyCache* cache)
{
    switch (order.GetKey()) {
    case SortKey::Status: return std::make_unique<AlistSorterStatus>(rows, order);
    case SortKey::Size: return std::make_unique<AlistSorterSize>(rows);
    case SortKey::Subject: return std::make_unique<AlistSorterSubject>(reader, rows, count, false, cache);
    case SortKey::Author: return std::make_unique<AlistSorterAuthor>(reader, rows, count, false, cache);
    case SortKey::DateDel: return std::make_unique<AlistSorterDateDel>(reader, rows, count, order);
    default: return std::make_unique<AlistSorterDate>(rows);
    }
}

// --- Threading ---

ThreadingRun::ThreadingRun(ArticleRec* rows, uint32_t* indexes, uint32_t count, RowHeaderReader* reader)
    : m_rows(rows), m_indexes(indexes), m_count(count), m_reader(reader)
{
}

void ThreadingRun::Run(const SortOrder& order, TriStateRowMap* markMap)
{
    if (markMap)
        for (uint32_t r = 1; r < m_count; ++r)
            liststate::SetMark(m_rows[r], markMap->Get(int(r - 1)));
    BuildTree();
    SortThreads(order);
    Layout();
    MarkThreadEnds(markMap);
}

void ThreadingRun::BuildTree()
{
    SortRowIndexes(m_indexes, m_count, AlistSorterDate(m_rows), true);
    m_tree.Reset(m_count);
    HashRowMap ids(kMapSizeHint, m_count);
    for (uint32_t r = 1; r < m_count; ++r)
        ids.Insert(uint32_t(m_rows[r].GetMsgIdHash()), r);

    bool newSubjectStartsThread = GetParamInt(PRM_Browser_NewSubjectStartsNewThread) != 0;
    for (uint32_t i = 1; i < m_count; ++i) {
        uint32_t h = m_indexes[i];
        uint32_t parent = 0, hash = 0;
        auto tryParent = [&](uint32_t candidate) {
            uint32_t t = ids.Find(candidate);
            if (t != 0 && !m_tree.IsInSubtree(t, h)) {
                parent = t;
                return true;
            }
            return false;
        };
        if (m_refLists && h <= m_refLists->count) {
            for (uint32_t at = m_refLists->starts[h - 1]; at < m_refLists->starts[h]; ++at)
                if (tryParent(m_refLists->hashes[at]))
                    break;
        } else {
            ReferenceIterator refs(m_reader, m_rows[h]);
            while (refs.Next(hash))
                if (tryParent(hash))
                    break;
        }
        bool root = parent == 0 ||
                    (newSubjectStartsThread && m_rows[h].GetSubjectHash() != m_rows[parent].GetSubjectHash());
        m_rows[h].SetListBit(liststate::ThreadRoot, root);
        if (!root)
            m_tree.InsertReplyByDate(parent, m_rows, h, m_rows[h].GetDate());
    }

    if (GetParamInt(PRM_Browser_SubjectThreading) == 0)
        return;
    HashRowMap subjects(kMapSizeHint, 0);
    for (uint32_t i = 1; i < m_count; ++i) {
        uint32_t h = m_indexes[i];
        uint32_t subject = m_rows[h].GetSubjectHash();
        if (!m_rows[h].HasListBit(liststate::ThreadRoot) || subject == 0)
            continue;
        uint32_t t = subjects.Find(subject);
        if (t != 0 && !m_tree.IsInSubtree(t, h)) {
            m_rows[h].SetListBit(liststate::ThreadRoot, false);
            m_tree.InsertReplyByDate(t, m_rows, h, m_rows[h].GetDate());
        } else if (t == 0) {
            subjects.Insert(subject, h);
        }
    }
}

void ThreadingRun::SortThreads(const SortOrder& order)
{
    bool ascending = order.IsAscending() == 1;
    std::unique_ptr<AlistSorter> sorter;
    switch (order.GetKey()) {
    case SortKey::Status:
        sorter = std::make_unique<AlistSorterThreadStatus>(m_rows, m_count, m_indexes, m_tree, order);
        break;
    case SortKey::Size:
        sorter = std::make_unique<AlistSorterThreadSize>(m_rows, m_count, m_indexes, m_tree, order);
        break;
    case SortKey::Subject:
        sorter = std::make_unique<AlistSorterThreadStr<AlistSorterSubject>>(m_reader, m_rows, m_count, m_indexes,
                                                                            m_tree, order, m_keyCache);
        break;
    case SortKey::Author:
        sorter = std::make_unique<AlistSorterThreadStr<AlistSorterAuthor>>(m_reader, m_rows, m_count, m_indexes,
                                                                           m_tree, order, m_keyCache);
        break;
    case SortKey::DateDel:
        sorter = std::make_unique<AlistSorterThreadDateDel>(m_reader, m_rows, m_count, order);
        break;
    default:
        // The date order of the tree's build stays for ascending dates.
        if (ascending)
            return;
        sorter = std::make_unique<AlistSorterThreadDate>(m_rows, m_count, m_indexes, m_tree, order);
        break;
    }
    SortRootsFirst(m_indexes, m_count, m_rows, *sorter, ascending);
}

uint32_t ThreadingRun::LayoutThread(uint32_t root, uint32_t position)
{
    // Replies are laid out in list order with a reference to their parent's
    // effective mark, which a watched reply turns to watched.
    using Frame = LayoutFrame;
    std::vector<Frame>& stack = m_stack;
    stack.clear();
    auto enter = [&](uint32_t row, int depth, int parentMark) {
        int mark = liststate::GetMark(m_rows[row]);
        if (mark != 2 && parentMark != 0)
            mark = parentMark;
        uint32_t first = m_tree[row].firstReply;
        m_tree[row].firstReply = position++;
        stack.push_back({row, depth, mark, first});
    };
    enter(root, 0, 0);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextReply) {
            uint32_t reply = top.nextReply;
            top.nextReply = m_tree[reply].nextSibling;
            int depth = std::min(top.depth + 1, kMaxThreadDepth);
            enter(reply, depth, top.mark);
            continue;
        }
        Frame done = top;
        stack.pop_back();
        ArticleRec& rec = m_rows[done.row];
        rec.SetDepth(done.depth);
        liststate::SetMark(rec, done.mark);
        if (done.mark == 2)
            liststate::SetRetrievalMark(rec, 0);
        if (!stack.empty() && done.mark == 1 && stack.back().mark == 0)
            stack.back().mark = 1;
    }
    return position;
}

void ThreadingRun::Layout()
{
    uint32_t position = 1;
    for (uint32_t i = 1; i < m_count; ++i)
        if (m_rows[m_indexes[i]].HasListBit(liststate::ThreadRoot))
            position = LayoutThread(m_indexes[i], position);
    for (uint32_t r = 1; r < m_count; ++r)
        m_indexes[m_tree[r].firstReply] = r;
}

void ThreadingRun::MarkThreadEnds(TriStateRowMap* markMap)
{
    if (markMap)
        markMap->Init();
    int threadMark = 0;
    for (uint32_t p = 1; p < m_count; ++p) {
        ArticleRec& rec = m_rows[m_indexes[p]];
        int mark = liststate::GetMark(rec);
        if (rec.HasListBit(liststate::ThreadRoot)) {
            if (p > 1)
                m_rows[m_indexes[p - 1]].SetListBit(liststate::ThreadEnd, true);
            threadMark = mark;
        } else {
            m_rows[m_indexes[p - 1]].SetListBit(liststate::ThreadEnd, false);
            if (threadMark == 1 && mark != 2)
                mark = 1;
        }
        liststate::SetMark(rec, mark);
        if (markMap && mark != 0)
            markMap->Set(int(p - 1), mark);
    }
    if (m_count > 1)
        m_rows[m_indexes[m_count - 1]].SetListBit(liststate::ThreadEnd, true);
}
