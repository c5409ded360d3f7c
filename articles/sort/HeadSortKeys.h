// The folded texts the subject and author orders sort by, made from rows' stored
// heads: one row at a time from a parsed header, or many rows at once straight from
// the raw bytes of the folder's block file. Both ways give the same key byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Arena;
class ArticleRec;
class BlkFile;

// The longest key, in bytes without its NUL; a longer text is cut there.
constexpr size_t kSortKeyMax = 4131;

// A subject's key: its reply prefixes skipped, cut to kSortKeyMax, lower-cased.
// out holds kSortKeyMax + 1 bytes.
void MakeSubjectKey(const char* subject, char* out);
// An author's key: unless fullAddress, the display name of its first address (the
// whole text when that is empty), then cut to kSortKeyMax, one leading double quote
// and the blanks around dropped, lower-cased.
void MakeAuthorKey(const char* author, bool fullAddress, char* out);
// The same without the address parser, for the plain forms a news or mail author
// takes ("Name <a@b>", "\"Name\" <a@b>", "a@b (Name)", "a@b", "Name"): false, and
// out untouched, for anything else, which only the parser answers. Touches no shared
// state: safe on any thread.
bool MakeAuthorKeyPlain(const char* author, bool fullAddress, std::string& scratch, char* out);

// Makes the keys of many rows from the file that holds their stored heads: the
// first blocks are read in block order, in place through a read-only view of the
// file (a block the view does not hold is copied out, each run of neighbouring
// blocks with one read), and a large set is split across a few threads, while the
// file's lock is held so that the heads do not change underneath. The few rows that need more than the
// first blocks tell, or whose author only the address parser reads, are left to the
// caller's own reader.
class HeadKeyBatch {
public:
    enum Kind { Subjects, Authors };

    HeadKeyBatch(Kind kind, bool fullAddress);
    ~HeadKeyBatch();
    HeadKeyBatch(const HeadKeyBatch&) = delete;
    HeadKeyBatch& operator=(const HeadKeyBatch&) = delete;

    // The key of each row, rows[i] being a row number into records: interned in the
    // batch's arenas, or null for a row left to the caller. threads: how many share
    // the work (0: as many as the set's size warrants).
    std::vector<const char*> Run(BlkFile& file, const ArticleRec* records, const std::vector<uint32_t>& rows,
                                 unsigned threads = 0);
    // The arenas that hold the keys, handed to whoever keeps the keys.
    std::vector<std::unique_ptr<Arena>> TakeArenas();

    // Rows per thread below which a set is not split further.
    static constexpr size_t kRowsPerThread = 16384;
    static constexpr unsigned kMaxThreads = 4;

private:
    struct Worker;

    Kind m_kind;
    bool m_fullAddress;
    std::vector<std::unique_ptr<Arena>> m_arenas;
};
