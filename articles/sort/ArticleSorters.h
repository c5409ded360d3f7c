// Ordering a folder's rows: the comparison objects of each sort key (flat and for
// thread roots), the two sort drivers, and the threading pass that builds threads
// from the hashes in the index records, sorts and lays them out.
//
// Rows are index records held in one array where entry i is record i; entry 0 is
// the header record's place and never sorted, so row numbers here are record numbers
// (the folder's row r is record r + 1). An index array of 32-bit row numbers is what
// gets sorted; its entry 0 takes no part either.
//
// Keys are computed once per row when a sorter is made (texts lower-cased and
// interned, thread values once per thread); a comparison is then two array reads and
// at most a byte-wise text comparison. A sorter is made for one sort and dropped;
// the text keys it reads may outlive it in a SortKeyCache kept with the folder.
#pragma once

#include "articles/data/ArticleRec.h"
#include "articles/sort/HeadSortKeys.h"
#include "articles/sort/SortOrder.h"
#include "base/Arena.h"
#include "base/StringPool.h"
#include "platform/LargePages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BlkFile;
class MsgHeader;
struct MsgLead;
class TriStateRowMap;
template <class T>
class FileArray;

// The list-state word of a record (offset 30) beyond its two thread bits.
namespace liststate {
constexpr uint16_t ThreadEnd = 0x0001;
constexpr uint16_t ThreadRoot = 0x0002;
constexpr uint16_t Kept = 0x0004;
constexpr uint16_t BodyWanted = 0x0008;
constexpr uint16_t UnreadShown = 0x0010;
constexpr uint16_t Queued = 0x0200;
constexpr uint16_t MarkBits = 0x0C00;
constexpr uint16_t KeepMark = 0x1000;
constexpr uint16_t NewRow = 0x2000;
constexpr uint16_t RetrievalBits = 0xC000;

// 0 none, 1 watched, 2 ignored.
inline int GetMark(const ArticleRec& rec) { return (rec.GetListState() & MarkBits) >> 10; }
void SetMark(ArticleRec& rec, int mark);
// 0 none, 1 first retrieval set only, 2 both, 3 second only.
inline int GetRetrievalMark(const ArticleRec& rec) { return (rec.GetListState() & RetrievalBits) >> 14; }
void SetRetrievalMark(ArticleRec& rec, int mark);
} // namespace liststate

// Reads the short line and lead-block values of a row's stored message.
class RowHeaderReader {
public:
    virtual ~RowHeaderReader() = default;
    // False when the message cannot be read.
    virtual bool ReadRowHead(const ArticleRec& record, MsgHeader& header, MsgLead& lead) = 0;
    // The block file the records' store blocks name, when the reader reads from one:
    // the text sort keys of many rows are then read from it in bulk.
    virtual BlkFile* GetHeadFile() { return nullptr; }
};

// The thread tree of one run: per row its first reply and next sibling (0: none);
// replies of a parent are kept in rising date order.
class ThreadTree {
public:
    struct Node {
        uint32_t firstReply;
        uint32_t nextSibling;
    };

    explicit ThreadTree(uint32_t count = 0) { Reset(count); }
    void Reset(uint32_t count);
    Node& operator[](uint32_t row) { return m_nodes[row]; }
    const Node& operator[](uint32_t row) const { return m_nodes[row]; }
    uint32_t GetParent(uint32_t row) const { return m_parents[row]; }

    // Links row among parent's replies: after the replies older than date, before the
    // first one of equal or later date.
    void InsertReplyByDate(uint32_t parent, const ArticleRec* rows, uint32_t row, int32_t date);
    // True when candidate is top or lies below it. Walks up from candidate and down
    // from top by turns, so neither a deep chain nor a wide subtree costs more than
    // the smaller of the two walks.
    bool IsInSubtree(uint32_t candidate, uint32_t top) const;

private:
    // A run over a whole large folder fills megabytes at once: whole huge pages.
    platform::LargeVector<Node> m_nodes;
    platform::LargeVector<uint32_t> m_parents;
    mutable std::vector<uint32_t> m_stack;
};

// The reference hashes of a stored row, newest first: its parent hash, then (when
// the record says there are more) the further hashes of its stored References
// column, read once.
class ReferenceIterator {
public:
    ReferenceIterator(RowHeaderReader* reader, const ArticleRec& record);
    // False when there is none left.
    bool Next(uint32_t& hash);

private:
    void LoadFurther();

    RowHeaderReader* m_reader;
    const ArticleRec& m_record;
    int m_step = 0;
    std::vector<uint32_t> m_further;
    size_t m_at = 0;
};

class AlistSorter {
public:
    explicit AlistSorter(const ArticleRec* rows) : m_rows(rows) {}
    virtual ~AlistSorter() = default;
    AlistSorter(const AlistSorter&) = delete;
    AlistSorter& operator=(const AlistSorter&) = delete;

    // Row a goes before row b.
    virtual bool Less(uint32_t a, uint32_t b) const = 0;
    const ArticleRec* GetRows() const { return m_rows; }

protected:
    int DateCompare(uint32_t a, uint32_t b) const;
    bool DateLess(uint32_t a, uint32_t b) const { return m_rows[a].GetDate() < m_rows[b].GetDate(); }

    const ArticleRec* m_rows;
};

class AlistSorterDate : public AlistSorter {
public:
    explicit AlistSorterDate(const ArticleRec* rows) : AlistSorter(rows) {}
    bool Less(uint32_t a, uint32_t b) const override { return DateLess(a, b); }
};

class AlistSorterSize : public AlistSorter {
public:
    explicit AlistSorterSize(const ArticleRec* rows) : AlistSorter(rows) {}
    bool Less(uint32_t a, uint32_t b) const override;
};

// Ranks: unread first; watched, unmarked, ignored; with a body, marked for
// retrieval, the rest. The direction turns over only the dates inside a rank.
class AlistSorterStatus : public AlistSorter {
public:
    AlistSorterStatus(const ArticleRec* rows, const SortOrder& order);
    bool Less(uint32_t a, uint32_t b) const override;
    static uint32_t Rank(const ArticleRec& rec);

private:
    bool m_ascending;
};

class AlistSorterDateDel : public AlistSorter {
public:
    // Reads the deletion time (the stored message's lead-block time) of every row, or
    // of the thread roots only for a threaded order; others count as 0.
    AlistSorterDateDel(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count, const SortOrder& order);
    bool Less(uint32_t a, uint32_t b) const override;

protected:
    std::vector<int32_t> m_times;
};

// The folded texts the subject and author orders sort by, kept with a folder's loaded
// rows between sorts, so that a stored head is read and folded once rather than at
// every sort. A key belongs to the stored message it was made from (its first block
// and Message-ID hash): a row whose message changed no longer matches and is folded
// anew; keys of rows gone are dropped once they outnumber the rows.
class SortKeyCache {
public:
    enum Kind { SubjectKeys, AuthorKeys, KindCount };

    // Before a pass over rows rows: drops the kind's keys when they were made another
    // way (variant: how authors are shown) or when rows have gone since.
    void Prepare(int kind, int variant, uint32_t rows);
    // Room for this many keys of the kind (after Prepare).
    void Reserve(int kind, size_t entries);
    // The key kept for the record's stored message, or null.
    const char* Find(int kind, const ArticleRec& record) const;
    // Keeps a copy of the (folded) key for the record's stored message; returns it.
    const char* Keep(int kind, const ArticleRec& record, const char* key);
    // Keeps keys that live in arenas the cache takes over (KeepOwnedRows then names
    // them without a copy).
    void Adopt(int kind, std::vector<std::unique_ptr<Arena>> arenas);
    // Keeps keys[i] for records[rows[i]], i < count, without a copy (a null key is
    // skipped).
    void KeepOwnedRows(int kind, const ArticleRec* records, const uint32_t* rows, const char* const* keys,
                       size_t count);
    size_t GetCount(int kind) const;
    void Clear();

    // The keys of a folder closed lately, kept for its next opening, so that a sort
    // by subject or author then reads no stored head again: the last few folders'
    // are kept, each with the size and write time of the data file that holds its
    // heads (dataPath). Take hands a folder's keys back while that file is as it was
    // (null otherwise); Drop forgets them (the folder's files went or were emptied).
    static void KeepForFolder(uint32_t folder, const std::string& dataPath, std::shared_ptr<SortKeyCache> keys);
    static std::shared_ptr<SortKeyCache> TakeForFolder(uint32_t folder, const std::string& dataPath);
    static void DropForFolder(uint32_t folder);
    static constexpr size_t kKeptFolders = 2;

private:
    // An open-addressed table by first block (0: a free slot), at most four fifths
    // full.
    struct Entry {
        uint32_t block;
        uint32_t msgIdHash;
        const char* key;
    };
    struct Keys {
        Arena arena;
        StringPool pool{4096, arena};
        std::vector<std::unique_ptr<Arena>> adopted;
        platform::LargeVector<Entry> table;
        int bits = 0;  // table.size() is 2^bits
        size_t used = 0;
        int variant = 0;

        const Entry* Find(uint32_t block) const;
        // Room for this many entries without growing.
        void Reserve(size_t entries);
        void Put(uint32_t block, uint32_t msgIdHash, const char* key);
    };
    std::unique_ptr<Keys> m_keys[KindCount];
};

class AlistSorterStr : public AlistSorter {
public:
    AlistSorterStr(const ArticleRec* rows, uint32_t count);
    bool Less(uint32_t a, uint32_t b) const override;
    const char* GetKey(uint32_t row) const { return m_keys[row]; }
    // The folded key of one row from its stored header, in the scratch buffer.
    virtual const char* KeyText(const MsgHeader& header) = 0;

protected:
    // Reads the header of every row 1 … count − 1 (thread roots only with rootsOnly)
    // and keeps its folded, pooled key; an unreadable row gets the empty key. A key
    // the cache holds for the row is taken without reading; one read is kept there.
    // Where the reader names its block file, the heads are read from it in bulk.
    void BuildKeys(RowHeaderReader* reader, uint32_t count, bool rootsOnly, SortKeyCache* cache, int kind,
                   int variant);

    static constexpr size_t kScratch = kSortKeyMax + 1;
    char m_scratch[kScratch];

private:
    platform::LargeVector<const char*> m_keys;
    Arena m_arena;
    StringPool m_pool;
    // Keys read in bulk live in their batch's arenas.
    std::vector<std::unique_ptr<Arena>> m_batchArenas;
};

class AlistSorterSubject : public AlistSorterStr {
public:
    AlistSorterSubject(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count, bool rootsOnly,
                       SortKeyCache* cache = nullptr);
    const char* KeyText(const MsgHeader& header) override;
};

class AlistSorterAuthor : public AlistSorterStr {
public:
    AlistSorterAuthor(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count, bool rootsOnly,
                      SortKeyCache* cache = nullptr);
    const char* KeyText(const MsgHeader& header) override;

private:
    bool m_fullAddress;
};

// Thread date: the roots' own dates, or for an order by newest row the newest date
// of each thread.
class AlistSorterThread : public AlistSorter {
public:
    AlistSorterThread(const ArticleRec* rows, uint32_t count, const uint32_t* indexes, const ThreadTree& tree,
                      const SortOrder& order);
    bool ThreadLess(uint32_t a, uint32_t b) const;
    bool ThreadDateEqual(uint32_t a, uint32_t b) const;

protected:
    // Calls visit(row) for every row of the thread below and including root, each row
    // after its replies (replies in link order).
    template <class Visit>
    void WalkPostOrder(uint32_t root, Visit visit) const;
    // Calls work(root) for every thread root of indexes 1 … count − 1.
    template <class Work>
    void ForEachRoot(Work work) const;

    const ThreadTree& m_tree;
    const uint32_t* m_indexes;
    uint32_t m_count;
    bool m_byNewest;
    std::vector<int32_t> m_newest;
};

class AlistSorterThreadDate : public AlistSorterThread {
public:
    using AlistSorterThread::AlistSorterThread;
    bool Less(uint32_t a, uint32_t b) const override { return ThreadLess(a, b); }
};

class AlistSorterThreadStatus : public AlistSorterThread {
public:
    AlistSorterThreadStatus(const ArticleRec* rows, uint32_t count, const uint32_t* indexes, const ThreadTree& tree,
                            const SortOrder& order);
    bool Less(uint32_t a, uint32_t b) const override;

private:
    std::vector<uint8_t> m_ranks;
    bool m_ascending;
};

class AlistSorterThreadSize : public AlistSorterThread {
public:
    AlistSorterThreadSize(const ArticleRec* rows, uint32_t count, const uint32_t* indexes, const ThreadTree& tree,
                          const SortOrder& order);
    bool Less(uint32_t a, uint32_t b) const override;

private:
    std::vector<uint32_t> m_sizes;
};

template <class T>
class AlistSorterThreadStr : public AlistSorterThread {
public:
    AlistSorterThreadStr(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count, const uint32_t* indexes,
                         const ThreadTree& tree, const SortOrder& order, SortKeyCache* cache = nullptr)
        : AlistSorterThread(rows, count, indexes, tree, order), m_inner(reader, rows, count, true, cache)
    {
    }
    bool Less(uint32_t a, uint32_t b) const override;

private:
    T m_inner;
};

class AlistSorterThreadDateDel : public AlistSorterDateDel {
public:
    AlistSorterThreadDateDel(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count, const SortOrder& order)
        : AlistSorterDateDel(reader, rows, count, order)
    {
    }
};

// Sorts entries 1 … count − 1; ascending compares Less(a, b), else Less(b, a) (rows
// that compare equal in any order).
void SortRowIndexes(uint32_t* indexes, uint32_t count, const AlistSorter& sorter, bool ascending);
// The same with thread roots first (by the sorter), then the other rows by row number;
// descending turns the whole comparison over.
void SortRootsFirst(uint32_t* indexes, uint32_t count, const ArticleRec* rows, const AlistSorter& sorter,
                    bool ascending);

// The flat sorter of an order's key; text keys are taken from and kept in the cache
// when one is given.
std::unique_ptr<AlistSorter> MakeFlatSorter(RowHeaderReader* reader, const ArticleRec* rows, uint32_t count,
                                            const SortOrder& order, SortKeyCache* cache = nullptr);

// Reference hashes handed in beside the records for the first rows of a threading
// run (the new rows of a merge, whose records do not hold them yet): row r, 1 ≤ r ≤
// count, has hashes[starts[r − 1]] … hashes[starts[r] − 1], newest first.
struct RowRefLists {
    uint32_t count = 0;
    platform::LargeVector<uint32_t> starts{0};
    platform::LargeVector<uint32_t> hashes;
};

// A threading run over rows 1 … count − 1 of the row array: builds the tree from the
// reference hashes, sorts the threads by the order, lays them out (depth, marks,
// retrieval marks), leaves the display order in indexes and sets the thread bits.
// The mark map (folder row = record − 1), when given, sets each row's mark first and
// is rebuilt in display order at the end.
class ThreadingRun {
public:
    ThreadingRun(ArticleRec* rows, uint32_t* indexes, uint32_t count, RowHeaderReader* reader);

    void Run(const SortOrder& order, TriStateRowMap* markMap);
    // The rows the lists cover take their references from them instead of their
    // records (not owned; null: every row from its record).
    void SetRefLists(const RowRefLists* lists) { m_refLists = lists; }
    // Where the subject and author orders take and keep their keys (not owned).
    void SetKeyCache(SortKeyCache* cache) { m_keyCache = cache; }

    // The steps, for the merge of new headers and for tests.
    void BuildTree();
    void SortThreads(const SortOrder& order);
    void Layout();
    void MarkThreadEnds(TriStateRowMap* markMap);
    const ThreadTree& GetTree() const { return m_tree; }

private:
    // BuildTree's two passes: replies under the rows their references name, then
    // roots under the first root of the same subject.
    void LinkByReferences();
    void LinkBySubjects();
    // Lays out one thread from its root; returns the next free position.
    uint32_t LayoutThread(uint32_t root, uint32_t position);

    // One frame per open row of the thread being laid out.
    struct LayoutFrame {
        uint32_t row;
        int depth;
        int mark;
        uint32_t nextReply;
    };

    ArticleRec* m_rows;
    uint32_t* m_indexes;
    uint32_t m_count;
    RowHeaderReader* m_reader;
    ThreadTree m_tree;
    std::vector<LayoutFrame> m_stack;
    const RowRefLists* m_refLists = nullptr;
    SortKeyCache* m_keyCache = nullptr;
};

// Depths are capped here before the record's own encoding caps them further.
constexpr int kMaxThreadDepth = 127;

// The error of a failed rewrite of a folder's index in sorted order.
constexpr uint32_t kSortedRowsError = 0x25C22CD;

// Writes rows[indexes[i]] (rows[i] without indexes), i < count, into an empty index
// file from record 0 on, in chunks.
void WriteRowsInOrder(FileArray<ArticleRec>& file, const ArticleRec* rows, const uint32_t* indexes, uint32_t count);

class ArticleListData;

// Reads rows' stored messages from a folder's data file.
class ListDataHeaderReader : public RowHeaderReader {
public:
    explicit ListDataHeaderReader(ArticleListData& data) : m_data(data) {}
    bool ReadRowHead(const ArticleRec& record, MsgHeader& header, MsgLead& lead) override;
    BlkFile* GetHeadFile() override;

private:
    ArticleListData& m_data;
};
