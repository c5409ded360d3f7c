// The index records of the rows a header retrieval adds to a folder. Each new header
// goes at once into the folder's data file; only its 32-byte record stays here, until
// the retrieval ends and the records are written, oldest first, to the record file
// that the merge reads.
#pragma once

#include "articles/data/ArticleIdTable.h"
#include "articles/data/ArticleRec.h"
#include "platform/LargePages.h"
#include "store/FileArray.h"

#include <cstdint>
#include <string>
#include <vector>

class ArticleList;
class BlkFile;
class SectionCache;

class NewRowTable {
public:
    // The table grows with its rows (at one row a bucket), so it starts small.
    static constexpr uint32_t kSizeHint = 1024;
    // From this many rows expected on, the rows and their index take whole huge pages:
    // a retrieval of that size fills megabytes of fresh memory, and each small page
    // of it costs a fault of its own.
    static constexpr uint64_t kLargeRows = 20000;
    // Room is made ahead for no more rows than this; beyond, the table grows. A
    // retrieval of a million headers is sized once: growing rehashes every row kept so
    // far, a walk through memory that costs about a tenth of taking the headers in.
    static constexpr uint64_t kMaxExpected = uint64_t(1) << 21;

    // The rows go into the data file of the list (the list's lock is taken for
    // merges into rows of this retrieval).
    NewRowTable(ArticleList* list, BlkFile* dataFile);
    NewRowTable(const NewRowTable&) = delete;
    NewRowTable& operator=(const NewRowTable&) = delete;

    // About this many rows are to come (an upper bound): the table is sized for them
    // once, while it is still empty.
    void Expect(uint64_t rows);

    // A new row of this retrieval with the same Message-ID and subject hashes, that
    // is no group row and holds the article (its Message-ID text), takes the
    // header's location; true then.
    bool FindDuplicate(const ArticleRec& record, const char* msgId, const char* group, uint32_t server,
                       uint64_t article);
    // Starts loading what the record's lookup and store read: in the tables of a large
    // retrieval it is far off in memory, and the caller has other work to do first.
    void Prefetch(const ArticleRec& record) const
    {
        const uint32_t key = Key(record.GetMsgIdHash(), record.GetSubjectHash());
        PrefetchLine(&m_filter[FilterBit(key) >> 6]);
        PrefetchLine(&m_buckets[key % uint32_t(m_buckets.size())]);
    }
    // Writes the header (a head line, and for a group row of `sections` parts the
    // section line of its part) into the data file, fills the record's store block
    // and keeps the record; a row of its own may come with its head line made
    // (ArticleList::WriteHeadLine). The kept record, which stays where it is.
    ArticleRec* StoreRow(const ArticleRec& record, const PartHeader& header, const char* refText,
                         uint32_t sections, const std::string* line = nullptr);
    // The records by ascending date (ties in arrival order) into the file from its
    // start; without dataOk, rows whose section table is still held by the cache are
    // left out. The number written.
    uint32_t WriteSorted(FileArray<ArticleRec>& file, bool dataOk, const SectionCache* cache);

    uint32_t GetCount() const { return m_count; }
    // The i-th row kept, in arrival order.
    const ArticleRec& GetRecord(uint32_t i) const { return RowAt(i).record; }
    // The bytes the table holds (records, chains and buckets).
    size_t GetMemoryUse() const;

    ~NewRowTable() { FreeChunks(); }

private:
    // A row's chain goes by the number of the next row in arrival order (plus one, 0
    // ends it): half a pointer, and the arrival order is the rows' own order in their
    // chunks, with no list of its own. A large retrieval's peak is mostly these rows.
    struct Row {
        ArticleRec record;
        uint32_t next;
    };
    static_assert(sizeof(Row) == 36, "a row is its record and a 32-bit link");
    // Rows are kept in chunks of a huge page each, which never move (StoreRow hands
    // out their addresses). A large retrieval's chunks take huge pages as far as the
    // rows expected fill them; a huge page is resident whole from its first row, so
    // the last chunk, and every chunk of a small retrieval, has ordinary pages.
    static constexpr uint32_t kChunkRows = uint32_t(platform::kLargePageSize / sizeof(Row));
    static constexpr size_t kChunkBytes = platform::kLargePageSize;
    Row& RowAt(uint32_t i) { return m_chunks[i / kChunkRows][i % kChunkRows]; }
    const Row& RowAt(uint32_t i) const { return m_chunks[i / kChunkRows][i % kChunkRows]; }
    // Where the next row goes (a new chunk when the last is full); not yet counted.
    Row* NextRow();
    void FreeChunks();
    void Grow();
    // A bit per few rows, set for every key stored: a clear bit answers a lookup
    // without its bucket, which in a large table lies far off in memory. Nearly
    // every header is new, so nearly every lookup ends there.
    void SizeFilter(uint64_t rows);
    uint32_t FilterBit(uint32_t key) const { return (key * 2654435761u) >> m_filterShift; }
    bool MaySee(uint32_t key) const { return (m_filter[FilterBit(key) >> 6] >> (FilterBit(key) & 63)) & 1; }
    void MarkSeen(uint32_t key) { m_filter[FilterBit(key) >> 6] |= uint64_t(1) << (FilterBit(key) & 63); }
    static uint32_t Key(int32_t msgIdHash, uint32_t subjectHash) { return uint32_t(msgIdHash) ^ subjectHash; }
    static void PrefetchLine(const void* at)
    {
#if defined(__x86_64__)
        // g++ 12 drops __builtin_prefetch of an address worked out from a record's
        // bytes; the instruction itself stays.
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
        __builtin_prefetch(at);
#endif
    }
    size_t BucketIndex(int32_t msgIdHash, uint32_t subjectHash) const
    {
        return Key(msgIdHash, subjectHash) % uint32_t(m_buckets.size());
    }
    uint32_t* Bucket(int32_t msgIdHash, uint32_t subjectHash) { return &m_buckets[BucketIndex(msgIdHash, subjectHash)]; }

    // Each bucket: the number (plus one) of the newest row of its chain, 0 for none.
    using Buckets = platform::LargeVector<uint32_t>;

    ArticleList* m_list;
    BlkFile* m_dataFile;
    std::vector<Row*> m_chunks;
    size_t m_hugeChunks = 0;  // the first chunks, of huge pages
    uint64_t m_expected = 0;
    uint32_t m_count = 0;
    Buckets m_buckets;
    platform::LargeVector<uint64_t> m_filter;
    uint32_t m_filterShift = 32;
    bool m_growthStopped = false;
};
