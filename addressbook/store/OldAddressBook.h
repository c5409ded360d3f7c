// The address book of earlier versions, "personal.pbd" in the data directory, and its
// one-time conversion into the XML book at start-up.
//
// The file is a raw block file (block size 128) of stored records (chains, see
// store/StoreStream.h), each named by its first block. Numbers are 32-bit unsigned
// little-endian, read at explicit offsets; texts are ANSI text stored with a NUL
// that their length counts.
//
//   index record (first block 2)
//     0  header size   12
//     4  version       1
//     8  entry count
//    12  entries: {0 record block, 4 name length n (NUL included, at most 80),
//                  8 name (n bytes)}
//   person record (first block named by an index entry)
//     0  header size   20
//     4  version       1
//     8  length 1, 12 length 2, 16 length 3
//    20  text 1 (addresses: one, or a list separated by commas or line breaks),
//        text 2 (notes, CR LF lines), text 3 (a list's field text)
//
// Headers may be shorter or longer than written (older and newer versions): only a
// header size above 4 and at most the size written reads the fields after it; the
// others keep their defaults (version 1, count 0, lengths 0).
//
// What "damaged" means here: an index entry whose eight leading bytes or whose name
// cannot be read, or whose name is longer than 80 bytes, ends the index (the entries
// before it stay). A text's length never sizes memory beyond what its record holds:
// a length past the record's end reads what is there. A missing terminator costs the
// text's last character. A person record whose chain cannot be read is a read error.
#pragma once

#include "store/Document.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BlkFile;
class ZabMgr;

extern const char kOldAddressBookFileName[];  // "personal.pbd"

// The opened old book: the block file and its index entries, sorted by name
// (ignoring case). The document of key {DK_AdrsBook, 0}; made when a view first
// attaches and destroyed with its last view.
class AdrsBook : public Document {
public:
    static constexpr uint32_t kIndexBlock = 2;
    static constexpr uint32_t kBlockSizeHint = 128;
    static constexpr uint32_t kMaxEntries = 50000;
    static constexpr uint32_t kMaxNameLength = 80;

    // Opens (or creates) the data directory's file and loads the index; an empty new
    // file gets an empty index record, so that it is a valid empty book. Raises the
    // block-file layer's errors.
    AdrsBook();
    ~AdrsBook() override;

    int GetCount() const { return int(m_entries.size()); }
    // Empty for an index out of range.
    std::string GetName(int index) const;
    // The entry's three texts. False (texts empty) when its record cannot be read, or
    // for an index out of range.
    bool GetTexts(int index, std::string& addresses, std::string& notes, std::string& fieldText);
    // Whether the index ended at a damaged entry (or was cut at its limit).
    bool IsIndexDamaged() const { return m_indexDamaged; }

private:
    struct Entry {
        uint32_t block;
        std::string name;
    };
    void LoadIndex();

    std::unique_ptr<BlkFile> m_file;
    std::vector<Entry> m_entries;
    bool m_indexDamaged = false;
};

// Attaches to the old book while it lives.
class AdrsBookView : public View {
public:
    AdrsBookView();
    AdrsBook* GetBook() const { return static_cast<AdrsBook*>(GetDocument()); }
};

// The one-time conversion of the program's book; see the overload.
void ConvertOldAddressBook();
// Converts every entry of the old book into a contact of the book, then stamps the
// root with "pbdimport" and saves once. Nothing when the root has "pbdimport". A
// block-file error or a damaged index ends the conversion where it stands: what was
// converted stays, the stamp is set, the book saved, and the error goes to the error
// log.
void ConvertOldAddressBook(ZabMgr& book);
