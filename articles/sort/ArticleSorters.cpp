// Flat sorting: the list-state marks, the flat sorters with their key cache, and the
// drivers that sort row indexes by a sorter.
#include "articles/sort/ArticleSorters.h"

#include "articles/sort/HeadSortKeys.h"
#include "articles/sort/SortParts.h"
#include "content/MsgHeader.h"
#include "settings/Params.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

// The file-local helpers below live in this namespace.
namespace articlesorters {}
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
    platform::LargeVector<Entry> old(size_t(1) << wanted, Entry{0, 0, nullptr});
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

void SortKeyCache::KeepOwnedRows(int kind, const ArticleRec* records, const uint32_t* rows, const char* const* keys,
                                 size_t count)
{
    Keys& table = *m_keys[kind];
    table.Reserve(table.used + count);
    // A folder's rows land all over the table: the slots a few rows ahead are asked
    // for while this row's is filled.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(&table.table[SlotOf(records[rows[i + kAhead]].GetStoreBlock(), table.bits)], 1);
        const ArticleRec& record = records[rows[i]];
        if (keys[i] && record.GetStoreBlock() != 0)
            table.Put(record.GetStoreBlock(), uint32_t(record.GetMsgIdHash()), keys[i]);
    }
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
        if (cache)
            cache->KeepOwnedRows(kind, m_rows, todo.data(), keys.data(), todo.size());
        size_t left = 0;
        for (size_t i = 0; i < todo.size(); ++i) {
            uint32_t r = todo[i];
            if (!keys[i]) {
                todo[left++] = r;
                continue;
            }
            m_keys[r] = keys[i];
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

// --- Drivers ---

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

// The whole order of two items: their keys, then their ties.
bool TextItemLess(const TextItem& a, const TextItem& b)
{
    if (a.key != b.key) {
        int c = strcmp(a.key, b.key);
        if (c != 0)
            return c < 0;
    }
    return a.tie < b.tie;
}

constexpr size_t kItemsPerSortPart = 32768;
constexpr unsigned kSortPartsMax = 4;
constexpr size_t kSortSplitSample = 1024;

// Runs work(0) … work(n − 1) as RunSortParts does; failed[t] is set for a part whose
// work threw.
template <class Work>
void RunSortPartsNoThrow(unsigned n, Work work, bool* failed)
{
    RunSortParts(n, [&](unsigned t) {
        try {
            work(t);
        } catch (...) {
            failed[t] = true;
        }
    });
}

// A large block is cut into a few parts at items sampled from it, each part holding
// the items between two of them in the whole order (less), and the parts are sorted
// (sortPart(first, n)) on threads of their own: the same order, as no two items are
// alike.
template <class Item, class Less, class SortPart>
void SortInParts(platform::LargeVector<Item>& items, Less less, SortPart sortPart)
{
    const size_t count = items.size();
    const unsigned parts = unsigned(std::min<size_t>(
        {count / kItemsPerSortPart, kSortPartsMax, std::max(1u, std::thread::hardware_concurrency())}));
    if (parts < 2) {
        sortPart(items.data(), count);
        return;
    }
    std::vector<Item> sample(kSortSplitSample);
    for (size_t i = 0; i < kSortSplitSample; ++i)
        sample[i] = items[i * count / kSortSplitSample];
    std::sort(sample.begin(), sample.end(), less);
    std::vector<Item> splitters;
    for (unsigned p = 1; p < parts; ++p)
        splitters.push_back(sample[p * kSortSplitSample / parts]);

    // Each thread tells the parts of its slice of items, then places them.
    std::vector<uint8_t> partOf(count);
    std::vector<size_t> counts(size_t(parts) * parts, 0);  // [slice][part]
    auto slice = [&](unsigned t) { return count * t / parts; };
    bool failed[kSortPartsMax] = {};
    RunSortPartsNoThrow(parts, [&](unsigned t) {
        for (size_t i = slice(t); i < slice(t + 1); ++i) {
            const uint8_t p = uint8_t(std::upper_bound(splitters.begin(), splitters.end(), items[i], less) -
                                      splitters.begin());
            partOf[i] = p;
            ++counts[size_t(t) * parts + p];
        }
    }, failed);
    std::vector<size_t> starts(size_t(parts) * parts);
    std::vector<size_t> partStart(parts + 1, 0);
    size_t at = 0;
    for (unsigned p = 0; p < parts; ++p) {
        partStart[p] = at;
        for (unsigned t = 0; t < parts; ++t) {
            starts[size_t(t) * parts + p] = at;
            at += counts[size_t(t) * parts + p];
        }
    }
    partStart[parts] = at;
    platform::LargeVector<Item> placed(count);
    RunSortPartsNoThrow(parts, [&](unsigned t) {
        size_t* next = &starts[size_t(t) * parts];
        for (size_t i = slice(t); i < slice(t + 1); ++i)
            placed[next[partOf[i]]++] = items[i];
    }, failed);
    std::fill(failed, failed + parts, false);
    RunSortPartsNoThrow(parts, [&](unsigned p) { sortPart(placed.data() + partStart[p], partStart[p + 1] - partStart[p]); },
                     failed);
    for (unsigned p = 0; p < parts; ++p)
        if (failed[p])
            sortPart(placed.data() + partStart[p], partStart[p + 1] - partStart[p]);
    items.swap(placed);
}

// A date order sorts (date, row) pairs in one block: the same order (ties in any
// order) without a call per comparison or a jump into the records.
void SortByDate(uint32_t* indexes, uint32_t count, const ArticleRec* rows, bool ascending)
{
    platform::LargeVector<uint64_t> keys(count - 1);
    for (uint32_t i = 1; i < count; ++i)
        keys[i - 1] = uint64_t(uint32_t(rows[indexes[i]].GetDate()) ^ 0x80000000u) << 32 | indexes[i];
    // No two keys are equal, so rows that come in order (the new rows of a merge are
    // written oldest first) keep it without a sort, and the descending order is the
    // rising one turned over.
    auto sortPart = [](uint64_t* first, size_t n) { std::sort(first, first + n); };
    if (ascending) {
        if (!std::is_sorted(keys.begin(), keys.end()))
            SortInParts(keys, std::less<uint64_t>(), sortPart);
    } else if (!std::is_sorted(keys.begin(), keys.end(), std::greater<uint64_t>())) {
        SortInParts(keys, std::less<uint64_t>(), sortPart);
        std::reverse(keys.begin(), keys.end());
    }
    for (uint32_t i = 1; i < count; ++i)
        indexes[i] = uint32_t(keys[i - 1]);
}

void SortByText(uint32_t* indexes, uint32_t count, const AlistSorterStr& sorter, bool ascending)
{
    const ArticleRec* rows = sorter.GetRows();
    platform::LargeVector<TextItem> items(count - 1);
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t row = indexes[i];
        const char* key = sorter.GetKey(row) ? sorter.GetKey(row) : "";
        uint64_t tie = uint64_t(uint32_t(rows[row].GetDate()) ^ 0x80000000u) << 32 | row;
        items[i - 1] = TextItem{KeyWord(key, 0), key, tie};
    }
    SortInParts(items, TextItemLess, SortTextItems);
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
