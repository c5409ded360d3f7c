// A hash index of a list's rows by Message-ID hash, to find an article that is
// already in the folder: while new headers are retrieved (merging a further location
// into the row that holds the article) and while messages are copied between folders
// (comparing Message-ID texts). Entries hash by Message-ID hash XOR subject hash; an
// entry's row is 30 bits, bit 30 marks an entry that matched. Lookups and renumbering
// take the indexed list's lock.
#pragma once

#include "articles/data/ArticleRec.h"
#include "base/Arena.h"
#include "base/Ptr.h"

#include <cstdint>
#include <vector>

class ArticleList;
class ArticleListData;
class RowMap;

class HeaderFilterRun;
class NewRowTable;
class SectionCache;

// One arriving header as the new-headers buffer hands it on (to the part grouper and
// to the new-row table): texts decoded, the record's hashes set, the location of the
// article on its server.
struct PartHeader {
    ArticleRec* record = nullptr;
    const char* key = "";      // subject key of a multi-part post
    const char* subject = "";
    const char* author = "";
    const char* crossPostGroups = "";  // the Xref groups joined with commas
    const char* msgId = "";
    const char* refs = "";     // the References header as it came
    int32_t partIndex = 0;
    int32_t total = 0;
    const char* group = "";
    uint32_t server = 0;
    uint64_t article = 0;
};

// Gathers the parts of multi-part posts into group rows while new headers are merged:
// the folder's group rows are registered while its index is built, each arriving
// part is offered to them, and a part no row takes may start a new group row.
class PartGrouper {
public:
    virtual ~PartGrouper() = default;
    virtual void RegisterRow(const ArticleRec& record, int32_t row) = 0;
    // 0 no row took the part; 1 it was there and a location was added; 2 nothing
    // new, or refused; 3 the part was added to a row.
    virtual int AddPart(HeaderFilterRun* filters, const PartHeader& header) = 0;
    // True when a new group row was written for the header (through the new-row
    // table); false when it stays an ordinary row.
    virtual bool StartGroup(NewRowTable& rows, SectionCache& cache, const PartHeader& header) = 0;
    // At the end of the merge: the state gathered for existing rows goes into their
    // list-state bits (rows[q] is folder row q).
    virtual void ApplyToRows(ArticleRec* rows, int32_t count) = 0;
    // The list's rows moved: registered rows follow the map.
    virtual void OnRowsChanged(const RowMap& positions) = 0;
};

class ArticleIdTableBase {
public:
    // An empty index sized for the rows of the list.
    ArticleIdTableBase(ArticleList* list, uint32_t rowCount);
    virtual ~ArticleIdTableBase() = default;
    ArticleIdTableBase(const ArticleIdTableBase&) = delete;
    ArticleIdTableBase& operator=(const ArticleIdTableBase&) = delete;

    void Add(const ArticleRec& record, int32_t row);
    // The arriving article's record, Message-ID, group, server and number: 0 when no
    // row of the list holds it, else what the merge into the row answered (1 the row
    // has its body, 2 the location was known, 3 it was added).
    int FindAndMerge(const ArticleRec& record, const char* msgId, const char* group, uint32_t server,
                     uint64_t article);
    // A row of the other list (CopyArticleIdTable) is in this one.
    bool Contains(int32_t otherRow, const ArticleRec& record);
    // Entries follow the rows to their new positions; an entry whose row is gone never
    // matches again.
    void RemapRows(const RowMap& positions);
    // Whether a lookup matched the entry of this record and row.
    bool WasMatched(const ArticleRec& record, int32_t row);

    static constexpr uint32_t kRowBits = 0x3FFFFFFF;  // all ones: any row, or none
    static constexpr uint32_t kMatched = 0x40000000;

protected:
    struct Entry {
        int32_t msgIdHash;
        uint32_t subjectHash;
        uint32_t word;  // row (bits 0-29), matched (bit 30)
        Entry* next;
        int32_t Row() const { return (word & kRowBits) == kRowBits ? -1 : int32_t(word & kRowBits); }
    };

    // Whether a stored entry whose hashes equal the probe's is the article sought;
    // the lookup's result, 0 for no.
    virtual int Matches(const Entry& entry) = 0;

    ArticleList* m_list;
    // The arguments of the lookup that runs.
    const char* m_msgId = nullptr;
    const char* m_group = nullptr;
    uint32_t m_server = 0;
    uint64_t m_article = 0;
    int32_t m_otherRow = -1;

private:
    int Probe(const ArticleRec& record);
    void Grow();

    Arena m_arena;
    std::vector<Entry*> m_buckets;
    uint32_t m_count = 0;
    bool m_stopped = false;
};

// Merges the arriving article's location into the row that holds it.
class ArticleIdTable : public ArticleIdTableBase {
public:
    ArticleIdTable(ArticleList* list, uint32_t rowCount, void* mergeContext)
        : ArticleIdTableBase(list, rowCount), m_mergeContext(mergeContext)
    {
    }
    void* GetMergeContext() const { return m_mergeContext; }

protected:
    int Matches(const Entry& entry) override;
    // The merge of the probe's location into a row that may hold the article (the
    // folder's MergeLocation): 0 another article, 1 the row has its body, 2 the
    // location was known, 3 it was added.
    virtual int MergeInto(ArticleListData& data, int32_t row);

private:
    void* m_mergeContext;
};

// Compares the Message-ID texts of a row of another list with the stored rows.
class CopyArticleIdTable : public ArticleIdTableBase {
public:
    CopyArticleIdTable(ArticleList* list, uint32_t rowCount, ArticleList* otherList)
        : ArticleIdTableBase(list, rowCount), m_other(otherList)
    {
    }

protected:
    int Matches(const Entry& entry) override;

private:
    ArticleList* m_other;
};
