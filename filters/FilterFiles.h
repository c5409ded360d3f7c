// The filter files of one filter set: the block file of filter texts, the block file
// of word lists, and the two index files (filter records and word records) that are
// always rewritten whole through their temporary names.
#pragma once

#include "base/XError.h"
#include "filters/FilterRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BlkFile;

// Errors of the filter files: a stored record that cannot be read whole, an index
// that cannot be replaced.
constexpr XErrorCode kFilterTextDamagedCode = MakeXErrorCode(2, 194, 120);
constexpr XErrorCode kFilterIndexWriteCode = MakeXErrorCode(2, 194, 310);

// The filter texts ("FILTERS.DAT" / "MFILTERS.DAT"): one stored record per filter,
// whose first block is the filter's id for life.
class FilterDatFile {
public:
    explicit FilterDatFile(const std::string& path);
    ~FilterDatFile();
    FilterDatFile(const FilterDatFile&) = delete;
    FilterDatFile& operator=(const FilterDatFile&) = delete;

    // The expression with the UI language's keywords. Raises XError 11305 when the id
    // names no record or the record cannot be read whole: a length beyond the file's
    // is damage, never an allocation of that size.
    std::string ReadText(uint32_t id);
    // Stores the expression with the base language's keywords: id 0 writes a new
    // record and returns its first block, another id rewrites that record in place
    // and returns it. The caller syncs the file before an index names the id.
    uint32_t WriteText(uint32_t id, const std::string& uiText);
    // Frees the record's blocks.
    void FreeText(uint32_t id);
    void Sync();

    BlkFile& File() { return *m_file; }

private:
    std::string ReadRecord(uint32_t id);

    std::unique_ptr<BlkFile> m_file;
};

// The ids of the filters indexed under one word key, as kept in memory between reading
// and writing its record of the word-list file.
class FilterIdList {
public:
    const std::vector<uint32_t>& Ids() const { return m_ids; }
    bool IsChanged() const { return m_changed; }
    bool IsEmpty() const { return m_ids.empty(); }

    // Reads the record (at most kMaxFiltersPerWord ids); block 0 gives an empty list.
    void Load(BlkFile& file, uint32_t block);
    // An id already listed is not added twice; a full list raises XError
    // kFilterWordLimitCode ("Filters per word limit exceeded") and stays unchanged.
    void Add(uint32_t id);
    // Removes every occurrence.
    void Remove(uint32_t id);
    // Writes a changed list over its record (a new record for block 0) and returns
    // the record's first block; an empty list frees its record and returns 0; an
    // unchanged list is not written.
    uint32_t Save(BlkFile& file, uint32_t block);

private:
    std::vector<uint32_t> m_ids;
    bool m_changed = false;
};

// The full path of a filter file (the names of GetFilterFileNames).
std::string FilterFilePath(const char* name);

// Replaces the filter index (or the word index) with a header record and the records,
// through the set's temporary name: a leftover temporary file is cut first, the new
// file is written and synced, then renamed over the index and the directory synced.
// The old index stays whole until the rename. No records: an empty index.
void RewriteFilterIndex(int type, const std::vector<FilterRec>& records);
void RewriteWordIndex(int type, const std::vector<WordRec>& records);

// A filter set as loaded from its files: the open text and word-list files, the word
// records (lists not read) and the filter records, with the day base of expiry.
struct FilterSetFiles {
    int type = 0;
    std::unique_ptr<FilterDatFile> texts;
    std::unique_ptr<BlkFile> wordLists;
    std::vector<WordRec> words;
    std::vector<FilterRec> filters;
    // Days from 1995-01-01 to today: the todayOffset of the records' expiry.
    int32_t todayOffset = 0;

    FilterSetFiles();
    ~FilterSetFiles();
    FilterSetFiles(FilterSetFiles&&) noexcept;
    FilterSetFiles& operator=(FilterSetFiles&&) noexcept;

    // The word index is missing or empty while there are filters: the engine rebuilds
    // it from the filter texts.
    bool NeedsWordRebuild() const { return words.empty() && !filters.empty(); }
};

// Opens the set's files in the data directory and reads both indexes. An empty
// word-list file empties the word index and an empty word index the word-list file,
// so the two never disagree about which lists exist.
FilterSetFiles LoadFilterSet(int type);
