// The group list of an old store, read once when it is converted: "GROUPS.DAT" (the
// names), "GROUPS.IDX" (one 16-byte record per group or folder) and "RANGES.DAT"
// (the read article numbers of the groups), all in the data directory. The files are
// only read; they stay where they are.
#pragma once

#include "base/Endian.h"
#include "store/ArticleListServices.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"

#include <cstdint>
#include <string>

// One record of "GROUPS.IDX" (little-endian):
//   0  the low 24 bits: byte offset of the name in "GROUPS.DAT"; the high byte: flags
//   4  the first block of the read ranges in "RANGES.DAT" (flag 0x04), else the one
//      highest article number read
//   8  the low 24 bits: folder id; 11: the name's length in bytes
//   14 the sort key in the low 3 bits
struct OldGroupRec {
    enum : uint8_t {
        SortByFlag2 = 0x01,
        SortByFlag1 = 0x02,
        HasRanges = 0x04,
        IsFolder = 0x08,  // a mail folder, not a newsgroup
        SortByFlag3 = 0x10,
        Subscribed = 0x80,
    };

    uint8_t bytes[16];

    uint32_t NameOffset() const { return GetLE32(bytes) & 0xFFFFFF; }
    uint8_t Flags() const { return bytes[3]; }
    uint32_t ReadState() const { return GetLE32(bytes + 4); }
    uint32_t FolderId() const { return GetLE32(bytes + 8) & 0xFFFFFF; }
    uint8_t NameLength() const { return bytes[11]; }
    // The message-list sort order the entry's folder gets.
    uint16_t SortOrder() const;
};
static_assert(sizeof(OldGroupRec) == 16);

// "GROUPS.DAT": the names one after another, not terminated.
class OldGroupNameFile : public FileArray<char> {
public:
    explicit OldGroupNameFile(const std::string& path) : FileArray<char>(path) {}
    // Empty when the bytes are not there.
    std::string ReadName(uint32_t offset, uint8_t length);
};

class OldGroupIndexFile : public FileArray<OldGroupRec> {
public:
    // Records are read in chunks of this many (one 60000-byte buffer).
    static constexpr int32_t kChunk = 3750;
    explicit OldGroupIndexFile(const std::string& path) : FileArray<OldGroupRec>(path) {}
};

// "RANGES.DAT": a block file of 64-byte blocks without header; each group's ranges
// are one stored record of 8-byte ranges (two 32-bit article numbers).
class RangeFile : public BlkFile {
public:
    explicit RangeFile(const std::string& path) : BlkFile(path, 64, false) {}
    // The ranges stored in the chain as they are (the article list normalises them);
    // an unreadable chain gives those read before the damage.
    OldRangeList ReadRanges(uint32_t firstBlock);
};
