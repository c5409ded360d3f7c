// The index record of one message of a folder: 32 bytes, record r + 1 of the
// folder's index file "%08lX.IDX" for row r (record 0 is the file's header). It
// keeps the numbers of a message: where its chain begins in the folder's data file,
// the hashes of its Message-ID, subject and parent, its size in lines, its date,
// status and flags. Its texts are in the stored message's head line.
//
// The stored form is the object's bytes (little-endian fields at fixed offsets):
//   0  u32  bits 0-23 the first block of the chain, bits 24-31 the locale
//   4  i32  Message-ID hash (at format level 0: the status, signed)
//   8  u32  levels 6-7: the first block's bits 24-31; older levels: article number
//   12 u32  subject hash            16 u32  parent hash
//   20 u16  size and depth bits     22 u16  flags (bits 8-10 the format level)
//   24 u32  date (bits 0-30) and a size bit or, below level 5, "no date"
//   28 u16  bits 13-15 size and depth bits
//   30 u16  list state: thread bits, marks, bits 5-8 size and depth bits
// Records written by older versions are read in their own encodings; every record
// this program writes or changes is at level 6.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class MsgHeader;

struct ArticleRec {
    // Flag bits of the word at 22.
    enum Flag : uint16_t {
        FlagReplySubject = 0x0001,
        FlagSections = 0x0002,  // outgoing: option b1
        FlagPartial = 0x0004,   // outgoing: option b2
        FlagB3 = 0x0008,
        FlagOutgoing = 0x0010,
        FlagMail = 0x0020,
        FlagHadBody = 0x0040,
        FlagUnavailable = 0x0080,
        FlagManyRefs = 0x2000,
        FlagB15 = 0x8000,
    };
    // List-state bits of the word at 30.
    enum ListState : uint16_t {
        ThreadEnd = 0x0001,   // the last row of its thread in display order
        ThreadRoot = 0x0002,  // the top of a thread
    };

    uint8_t bytes[32];

    // Zero but for format level 6 and list-state bit 4 (status 0, no flags).
    void Init();

    int GetFormatLevel() const { return (GetFlags() >> 8) & 7; }
    uint16_t GetFlags() const { return Get16(22); }
    void SetFlags(uint16_t flags) { Put16(22, flags); }
    bool HasFlag(uint16_t bits) const { return (GetFlags() & bits) != 0; }
    void SetFlag(uint16_t bits, bool on) { SetFlags(on ? GetFlags() | bits : GetFlags() & ~bits); }
    uint16_t GetListState() const { return Get16(30); }
    void SetListBit(uint16_t bits, bool on) { Put16(30, on ? GetListState() | bits : GetListState() & ~bits); }
    bool HasListBit(uint16_t bits) const { return (GetListState() & bits) != 0; }

    uint32_t GetStoreBlock() const;
    // Brings an older record to level 6 first.
    void SetStoreBlock(uint32_t block);
    uint8_t GetLocale() const { return bytes[3]; }
    void SetLocale(uint8_t locale) { bytes[3] = locale; }
    // Levels 6 and 7 keep no article number: 0xFFFFFFFF.
    uint32_t GetArticleNumber() const;

    int32_t GetMsgIdHash() const { return int32_t(Get32(4)); }
    void SetMsgIdHash(int32_t hash) { Put32(4, uint32_t(hash)); }
    uint32_t GetSubjectHash() const { return Get32(12); }
    void SetSubjectHash(uint32_t hash) { Put32(12, hash); }
    uint32_t GetParentHash() const { return Get32(16); }
    void SetParentHash(uint32_t hash) { Put32(16, hash); }

    // 0 header only, 1 body stored, 2 body not available, 3 sections missing, 4-7 an
    // outgoing message (4 + its send state).
    int GetBodyState() const;
    void SetStatus(int status);
    static bool HasBody(int status) { return status == 1 || status >= 4; }
    bool HasBody() const { return HasBody(GetBodyState()); }

    // Status 0 or 3: no body to show.
    bool LacksBody() const
    {
        int status = GetBodyState();
        return status == 0 || status == 3;
    }
    // No body, but the stored data holds the section lines.
    bool IsSectionListOnly() const { return LacksBody() && HasFlag(FlagSections); }

    bool IsReplySubject() const { return GetFormatLevel() >= 2 && HasFlag(FlagReplySubject); }
    bool HasSections() const { return IsIncoming() && HasFlag(FlagSections); }
    bool IsPartial() const { return IsIncoming() && HasFlag(FlagPartial); }
    bool HasFlag3() const { return IsIncoming() && HasFlag(FlagB3); }
    bool HadBody() const { return IsIncoming() && HasFlag(FlagHadBody); }
    bool IsOutgoing() const { return GetFormatLevel() >= 2 && HasFlag(FlagOutgoing); }
    bool IsMail() const { return GetFormatLevel() >= 2 && HasFlag(FlagMail); }
    bool HasOption2() const { return GetFormatLevel() >= 2 && HasFlag(FlagPartial); }
    bool IsOutgoingWithOption1() const { return HasFlag(FlagOutgoing) && HasFlag(FlagSections); }
    bool HasFlag15() const { return HasFlag(FlagB15) && !(GetFormatLevel() >= 2 && HasFlag(FlagOutgoing)); }

    // For a record with section lines: reads the stored message's head from its start
    // and returns the short line's section count, or, when that is 0, the 16-bit value
    // at offset 8. 0 without reading otherwise.
    uint32_t ReadHeader(std::istream& message, MsgHeader& header) const;

    // Seconds since 1970; 0 below level 5 when bit 31 says "no date".
    int32_t GetDate() const;
    // Values outside 0 … 2^31 − 1 are stored as 0; bit 31 is kept.
    void SetDate(int64_t seconds);

    // The size in lines (-1 unknown) and the thread depth.
    int32_t GetSize() const;
    int GetDepth() const;
    void SetSize(int32_t lines);
    void SetDepth(int depth);
    // SetDepth(0), with no call for a current record whose depth bits are clear
    // already (the rows of a flat order, set again at each sort).
    void ClearDepth()
    {
        if (GetFormatLevel() < 6 || (Get16(20) & 0x7F) != 0)
            SetDepth(0);
    }
    // Level 5 becomes 6 unchanged; older levels are converted to it.
    void Upgrade();

    // From a raw References header: the newest reference becomes the parent hash;
    // the many-references flag tells whether there were more.
    void SetRefsFromHeader(const std::string& references);
    // From a References column: a compact text ("# n" and hashes, the parent first)
    // gives the parent hash and leaves the others in *rest; a raw References header is
    // hashed. The many-references flag tells whether there was more than one.
    void SetRefs(const std::string& column, std::string& rest);
    // The compact text with the parent's hash first, then at most 49 hashes of the
    // given compact column; empty without a parent.
    std::string FormatRefs(const std::string& column) const;

    // An outgoing message: its send state and options.
    void InitOutgoing(int sendState, bool b2, bool b1, bool b3, bool b15, bool b7);
    // A send step of an outgoing record (kind 1, 2 or a send at the given time);
    // the status becomes 6 when the result is true and 5 otherwise.
    bool UpdateOutgoing(int kind, bool flag, int64_t time);

private:
    bool IsIncoming() const { return GetFormatLevel() >= 2 && !HasFlag(FlagOutgoing); }
    uint16_t Get16(int at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
    uint32_t Get32(int at) const
    {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    void Put16(int at, uint16_t v)
    {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
    void Put32(int at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void SetFormatLevel(int level) { SetFlags(uint16_t((GetFlags() & ~0x0700) | (level << 8))); }
    // The 25-bit size-and-depth value of levels 5 to 7.
    uint32_t GetPacked() const;
    void SetPacked(uint32_t p);
    void Pack(int32_t size, int depth);
};

static_assert(sizeof(ArticleRec) == 32);

// The index file's header record (record 0), as far as the folder code reads it.
namespace indexheader {
// The number of records including the header.
inline uint32_t GetCount(const ArticleRec& header)
{
    const uint8_t* b = header.bytes + 8;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void SetCount(ArticleRec& header, uint32_t count)
{
    for (int i = 0; i < 4; ++i)
        header.bytes[8 + i] = uint8_t(count >> (8 * i));
}
} // namespace indexheader
