// The store of one folder as its maintenance (purge, compress, repair) uses it: the
// index file of ArticleRec records ("%08lX.IDX"; record 0 is the header, whose count
// at +8 is the number of records including itself), the data file of stored
// messages ("%08lX.DAT"), and the per-row sets and properties the folder's article
// list keeps behind the records.
//
// The article list implements FolderStore over its loaded folder and registers a
// FolderStoreAccess, through which the repair reaches folders by id. Every call is
// made under the list's lock.
#pragma once

#include "articles/data/ArticleRec.h"
#include "articles/data/RowSets.h"
#include "store/FileArray.h"
#include "store/FolderServices.h"
#include "store/PurgeModes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BlkFile;

// The purge settings of a folder's property record, at their image offsets.
struct PurgeRules {
    bool purgeNews = true;   // ordinary records (550)
    bool purgeMail = false;  // mail records (551)
    bool purgeSent = false;  // outgoing records (552)
    // Header modes are HeaderPurgeMode values, body modes BodyPurgeMode values; ages
    // in days. Unread rows use the first set, read or ignored rows the second.
    uint16_t headerModeUnread = 0, headerAgeUnread = 30;  // 8, 10
    uint16_t bodyModeUnread = 0, bodyAgeUnread = 30;      // 14, 16
    uint16_t headerModeRead = 0, headerAgeRead = 30;      // 460, 462
    uint16_t bodyModeRead = 0, bodyAgeRead = 30;          // 464, 466

    // From the 694-byte image of a property record.
    static PurgeRules FromImage(const uint8_t* image);
    // The rules of the unread rows, and of the read or ignored rows, with their ages
    // counted back from now (seconds since 1970).
    PurgeGroupRules ForUnread(int64_t now) const;
    PurgeGroupRules ForRead(int64_t now) const;
};

// What the purge decision knows of a row: its record, its mark (1 watched, 2 ignored),
// whether its thread's root is ignored and whether it is marked for retrieval.
PurgeRowFacts PurgeFactsOf(const ArticleRec& rec, int mark, bool threadIgnored, bool retrievalMarked);

class FolderStore {
public:
    virtual ~FolderStore() = default;

    virtual FolderId GetFolderId() const = 0;
    // The name the folder's messages show.
    virtual std::string GetFolderName() const = 0;
    virtual FileArray<ArticleRec>& GetIndexFile() = 0;
    virtual BlkFile& GetDataFile() = 0;
    // The list's copy of record 0.
    virtual ArticleRec& GetHeaderRecord() = 0;
    virtual FolderRowSets& GetSets() = 0;
    // The purge settings of the folder's properties in force.
    virtual PurgeRules GetPurgeRules() = 0;
    // The state behind the records must be saved (SetModified), or was (ClearModified).
    virtual void SetModified() = 0;
    virtual void ClearModified() = 0;
    // Writes the folder's properties and sets into an index file behind its records
    // (from the header record's count on), cutting the file there.
    virtual void WriteState(FileArray<ArticleRec>& file) = 0;
    // Recounts the list's counters and saves its state into the index file.
    virtual void RefreshAndSave() = 0;
    // Rows were removed or renumbered; every row changed.
    virtual void OnRowsMoved(const PositionMap& map) = 0;
    virtual void OnAllRowsChanged() = 0;

    // Message records: the header's count less one, never below 0.
    int32_t GetRecordCount();
};

// Runs work on folders by id for the repair, and tells the size of an open folder's
// data file.
class FolderStoreAccess {
public:
    virtual ~FolderStoreAccess() = default;
    // Opens the folder's list, takes its lock and calls work with its store; raises
    // XError when the folder cannot be opened.
    virtual void Run(FolderId id, const std::function<void(FolderStore&)>& work) = 0;
    // The data file of the folder when its list is open; null otherwise.
    virtual BlkFile* GetOpenDataFile(FolderId id) = 0;
};

// The registered access; null before the article lists registered it.
FolderStoreAccess* GetFolderStoreAccess();
// Registers (not owned) and returns the previous one.
FolderStoreAccess* SetFolderStoreAccess(FolderStoreAccess* access);

// "%08lX.<extension>": the plain name of one of a folder's files (IDX, DAT, and the
// TID, BID, TDA, BDA and RID of their rewrites); HomePath resolves it.
std::string FolderFileName(FolderId id, const char* extension);

// Bytes in the folder's data file, bytes in use and the block size: from the open
// list's data file, else from the file "%08lX.DAT" by itself; all 0 when there is
// none. compact, when given, gets the bytes a compaction would free.
void GetFolderUsage(FolderId id, uint64_t& total, uint64_t& used, uint32_t& blockSize,
                    uint64_t* compact = nullptr);

// Keeps thread lines whole while records are dropped from an index in order: a
// dropped top of a thread hands its mark to the next record, a dropped last row of a
// thread its mark to the last record kept.
class ThreadLinks {
public:
    // First for every record: takes a top mark handed on to it.
    void Take(ArticleRec& record);
    void Drop(const ArticleRec& record, bool hasNext, ArticleRec* lastKept);

private:
    bool m_pendingRoot = false;
};

// Reads message records 1 … n; raises XError 11305 naming the index file when they
// cannot be read (a file shorter than its header says).
void ReadIndexRecords(FolderStore& store, ArticleRec* records, int32_t n);

// Writes records (the header, whose count must be records.size(), first) into a new
// index file with the folder's state behind them and puts it in the place of the
// index file; the index file stays as it was on failure. newSets, when given, take
// the place of the folder's sets (before the state is written) and the header record
// becomes the written one; both are put back on failure. False with the reason in
// errorText.
bool RewriteIndex(FolderStore& store, const std::vector<ArticleRec>& records, FolderRowSets* newSets,
                  std::string& errorText);
// The same, raising XError with the reason.
void RewriteIndexOrThrow(FolderStore& store, const std::vector<ArticleRec>& records, FolderRowSets* newSets);

// Rewrites a message's chain with its head lines only (the body dropped): the record
// keeps its first block, its status becomes 3 when the head announces sections and 0
// otherwise, and row leaves the body set. False (nothing changed) when the chain
// holds no readable head.
bool StripBody(FolderStore& store, int row, ArticleRec& record);
