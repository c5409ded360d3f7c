// Gathers the parts of multi-part posts into group rows while new headers of a
// newsgroup are merged into its folder. A group row's index record holds one section
// line per part; its section table is kept in the retrieval's SectionCache so a post
// of thousands of parts rewrites its stored message once, not once per part.
//
// The grouper lives for one merge of new headers: the new-headers buffer creates it
// (when the folder combines parts), the list's existing group rows are registered
// while the Message-ID table is built, every header with a part counter is offered
// with AddPart and, when no row takes it, may start a group with StartGroup; at the
// end ApplyToRows hands what happened to existing rows to their records.
//
// Entries are matched by the subject key's hash, the reply flag and the total before
// any stored header is read. Every operation holds the list's lock.
#pragma once

#include "articles/data/ArticleIdTable.h"
#include "articles/data/ArticleRec.h"
#include "base/Arena.h"

#include <cstdint>
#include <memory>
#include <vector>

class ArticleList;
class HeaderFilterRun;
class NewRowTable;
class RowMap;
class SectionCache;

class PartGrouperX : public PartGrouper {
public:
    // Answers of AddPart (and of the merge of a part into a group row).
    enum AddResult : int {
        NotTaken = 0,     // no row took the part
        LocationAdded = 1,
        NothingNew = 2,   // or refused: the row has its body, or the index is past its total
        PartAdded = 3,
    };
    // Filter decisions the grouper acts on; 7 is none.
    enum : uint8_t { kNoDecision = 7, kMarkRead = 1, kWantBody = 3, kMarkRetrieve = 4 };
    // The table grows with its entries (at one entry a bucket): a fetch of a few headers
    // does not pay for clearing a table sized for a hundred thousand.
    static constexpr uint32_t kInitialBuckets = 1543;

    // Over the list; group rows' section tables come from and go to the cache of the
    // retrieval (the new-headers buffer's).
    PartGrouperX(ArticleList& list, SectionCache& cache);
    ~PartGrouperX() override;
    PartGrouperX(const PartGrouperX&) = delete;
    PartGrouperX& operator=(const PartGrouperX&) = delete;

    // An existing group row of the list (called while the Message-ID table is built).
    void RegisterRow(const ArticleRec& record, int32_t row) override;
    // Offers a part (the header's record, texts, counter and location) to the rows
    // that may hold its post. With a filter run, a new group row that this part
    // completes and that gained an unread part is filtered once.
    int AddPart(HeaderFilterRun* filters, const PartHeader& header) override;
    // Writes a new group row for a header no row took (status 3, sections flag)
    // through the table of new rows, puts its section table into the cache and enters
    // it. False, with nothing written, for a reply shorter than 500 lines: it stays an
    // ordinary row.
    bool StartGroup(NewRowTable& rows, SectionCache& cache, const PartHeader& header) override;
    // At the end of the merge: the existing rows (entry q is row q) that the merge
    // completed become new rows, unread when an unread part arrived, and take the
    // filter decision held for them.
    void ApplyToRows(ArticleRec* rows, int32_t count) override;
    // Rows were removed or moved: existing-row entries follow; a removed row never
    // matches again.
    void OnRowsChanged(const RowMap& rowMap) override;

    // What the grouper knows of an existing row (for checks): false when not entered.
    struct RowState {
        uint32_t total = 0;
        uint32_t present = 0;
        bool complete = false;
        bool completeAtStart = false;
        bool gainedUnread = false;
        uint8_t decision = kNoDecision;
    };
    bool GetRowState(int32_t row, RowState& state) const;
    uint32_t GetEntryCount() const { return m_count; }
    uint32_t GetBucketCount() const { return uint32_t(m_buckets.size()); }

private:
    enum EntryFlag : uint8_t {
        Reply = 0x01,
        NewRow = 0x02,
        Complete = 0x04,
        CompleteAtStart = 0x08,
        GainedUnread = 0x10,
        Removed = 0x20,
    };
    struct Entry {
        uint32_t hash;
        union {
            ArticleRec* record;  // new-row entries: the buffer's record
            int32_t row;         // existing-row entries
        };
        uint32_t total;
        uint32_t present;
        uint8_t flags;
        uint8_t decision;
        Entry* next;
    };

    void Insert(Entry* entry);
    void Grow();
    int TryMerge(Entry& entry, const PartHeader& header, HeaderFilterRun* filters);

    ArticleList& m_list;
    SectionCache* m_cache;
    Arena m_arena;
    std::vector<Entry*> m_buckets;
    uint32_t m_count = 0;
    bool m_growthStopped = false;
};

// The grouper of a retrieval into the list (what the new-headers buffer makes when
// the folder combines parts).
std::unique_ptr<PartGrouper> MakePartGrouper(ArticleList* list, Arena& strings, SectionCache& cache);
// A group row just written (its stored message starting at block) holds this part:
// its section table goes into the cache as it stands, unchanged.
void PutGroupRowInCache(SectionCache& cache, uint32_t block, const PartHeader& header, const char* refText,
                        int32_t size);
