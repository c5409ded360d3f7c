/*
 * Encodes and decodes the fields of a 32-byte index record held as raw little-endian bytes.
 * Getters branch on the format level kept in the flags, so older records are read in place, while
 * the setters of store block, size and depth first bring the record to level 6. Size and depth
 * share 25 bits spread over five words: Pack chooses their form, and GetPacked and SetPacked
 * gather and scatter the bits. Reference hashes are split between the record, which keeps the
 * parent, and a compact text kept outside it.
 */
#include "articles/data/ArticleRec.h"

#include "articles/data/CompactRefs.h"
#include "content/MsgHeader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <istream>
#include <cstring>
#include <vector>

namespace articlerec {

struct Rounding {
    uint32_t threshold;
    uint32_t step;
};

// For the level 4 encoding; kT2 and kT3 serve the exact and scaled large forms of levels 5 and up.
constexpr Rounding kT1[] = {{1000000000, 1000000}, {100000000, 100000}, {10000000, 10000},
                            {1000000, 1000},       {100000, 1000},      {30000, 1000}};
constexpr Rounding kT2[] = {{2000000, 1000}};
constexpr Rounding kT3[] = {{1000000000, 1000000}, {100000000, 100000}, {10000000, 10000}, {2000000, 1000}};

// Each pair whose threshold the value reaches rounds it to the nearest multiple of
// its step, halves up.
template <size_t N>
uint32_t Round(uint32_t v, const Rounding (&table)[N])
{
    // Pairs run from the largest threshold down and each later step divides the earlier ones, so a
    // later pair leaves a rounded value as it is. With kT1, 123456789 becomes 123500000 at the
    // second pair and stays so.
    for (const Rounding& r : table)
        if (v >= r.threshold)
            v = (v + r.step / 2) / r.step * r.step;
    return v;
}

} // namespace articlerec

void ArticleRec::Init()
{
    memset(bytes, 0, sizeof bytes);
    // Must follow the clearing: at level 0 the Message-ID hash field would be taken for the
    // status.
    SetFormatLevel(6);
    SetListBit(0x0010, true);
}

// Block 0x01234567 is kept as 0x234567 in the low bits at 0 and 0x01 at 8. Below level 6 the word
// at 8 is an article number and must not be mixed in.
uint32_t ArticleRec::GetStoreBlock() const
{
    uint32_t low = Get32(0) & 0x00FFFFFF;
    return GetFormatLevel() >= 6 ? low | Get32(8) << 24 : low;
}

void ArticleRec::SetStoreBlock(uint32_t block)
{
    if (GetFormatLevel() < 6)
        Upgrade();
    // The top byte of this word is the locale and is kept.
    Put32(0, (Get32(0) & 0xFF000000) | (block & 0x00FFFFFF));
    Put32(8, block >> 24);
}

uint32_t ArticleRec::GetArticleNumber() const { return GetFormatLevel() >= 6 ? 0xFFFFFFFF : Get32(8); }

// At level 0 the sign of the hash field is the status. Later levels use flag bits 11-12, plus 4
// for outgoing: flags 0x1010 give 4 + 2 = 6.
int ArticleRec::GetBodyState() const
{
    if (GetFormatLevel() == 0) {
        int32_t v = GetMsgIdHash();
        return v == 0 ? 0 : v > 0 ? 1 : 2;
    }
    uint16_t flags = GetFlags();
    return (flags & FlagOutgoing ? 4 : 0) | ((flags >> 11) & 3);
}

void ArticleRec::SetStatus(int status)
{
    if (GetFormatLevel() == 0) {
        // Level 0 can hold only 0, 1 and 2; other statuses are stored as 0.
        SetMsgIdHash(status == 1 ? 1 : status == 2 ? -1 : 0);
        return;
    }
    uint16_t flags = uint16_t(GetFlags() & ~(FlagOutgoing | 0x1800));
    if (status & 4)
        flags |= FlagOutgoing;
    flags |= uint16_t((status & 3) << 11);
    // Set here and not cleared by later statuses, so HadBody still holds after the body is gone.
    if (status == 1)
        flags |= FlagHadBody;
    SetFlags(flags);
}

int32_t ArticleRec::GetDate() const
{
    uint32_t v = Get32(24);
    // From level 5 on, bit 31 belongs to the packed size and says nothing about the date.
    if (GetFormatLevel() < 5 && (v & 0x80000000))
        return 0;
    return int32_t(v & 0x7FFFFFFF);
}

void ArticleRec::SetDate(int64_t seconds)
{
    uint32_t value = seconds >= 0 && seconds <= 0x7FFFFFFF ? uint32_t(seconds) : 0;
    // Bit 31 has to survive, because at level 5 and up it selects how the size is decoded.
    Put32(24, (Get32(24) & 0x80000000) | value);
}

uint32_t ArticleRec::GetPacked() const
{
    return uint32_t(Get16(20)) | uint32_t((Get16(30) >> 5) & 0xF) << 16 | uint32_t(Get16(28) >> 13) << 20 |
           uint32_t((GetFlags() >> 14) & 1) << 23 | (Get32(24) >> 31) << 24;
}

void ArticleRec::SetPacked(uint32_t p)
{
    // Each write masks in only the packed bits, since the same words hold thread marks, flags and
    // the date.
    Put16(20, uint16_t(p));
    Put16(30, uint16_t((Get16(30) & ~0x01E0) | ((p >> 16) & 0xF) << 5));
    Put16(28, uint16_t((Get16(28) & 0x1FFF) | ((p >> 20) & 7) << 13));
    SetFlag(0x4000, (p >> 23) & 1);
    Put32(24, (Get32(24) & 0x7FFFFFFF) | ((p >> 24) & 1) << 31);
}

int32_t ArticleRec::GetSize() const
{
    int level = GetFormatLevel();
    if (level >= 5) {
        uint32_t p = GetPacked();
        // Tested before bit 23, because in this form bit 23 is the top bit of the 21-bit size.
        if (p & (1u << 24))
            return int32_t(articlerec::Round((p >> 3) & 0x1FFFFF, articlerec::kT2));
        if (p & (1u << 23)) {
            // Four exponent bits over a value whose low three bits are zero, their place being
            // used by the depth.
            uint32_t e = (p >> 19) & 0xF;
            return e > 13 ? -1 : int32_t(articlerec::Round((p & 0x7FFF8) << e, articlerec::kT3));
        }
        return int32_t((p >> 7) & 0xFFFF);
    }
    uint16_t a = Get16(20);
    uint32_t v = uint32_t(a) | uint32_t(Get16(28) >> 13) << 16;
    if (level <= 2)
        return v == 0x7FFFF ? -1 : int32_t(v);
    if (level == 3)
        return int32_t((v & 0x3FFF) << (v >> 14));
    if (!(a & 0x8000))
        return int32_t(articlerec::Round(a, articlerec::kT1));
    // Five exponent bits and a ten-bit value: 0x8C64 has exponent 3 and value 100, so 800 lines.
    uint32_t e = (a >> 10) & 0x1F;
    return e >= 23 ? -1 : int32_t(articlerec::Round(uint32_t(a & 0x3FF) << e, articlerec::kT1));
}

int ArticleRec::GetDepth() const
{
    int level = GetFormatLevel();
    if (level >= 5) {
        uint32_t p = GetPacked();
        return int(p & (p & (3u << 23) ? 0x3 : 0x3F));
    }
    int depth = (Get16(30) >> 5) & 0xF;
    // Below level 4 the three bits at 28 are part of the size, so only four depth bits count.
    return level == 4 ? depth + 16 * (Get16(28) >> 13) : depth;
}

// Up to 65535 lines the size is exact and the depth can reach 63; larger sizes leave the depth two
// bits, so it is capped at 3.
void ArticleRec::Pack(int32_t size, int depth)
{
    uint32_t s = uint32_t(size);
    uint32_t p;
    if (size < 0) {
        // An unknown size: the scaled form with an exponent that reads back as -1.
        p = 15u << 19 | 1u << 23 | uint32_t(std::min(depth, 3));
    } else if (s <= 0xFFFF) {
        // At most 65535 * 128 + 63, which stays below bit 23 and so leaves both form bits clear.
        p = s * 128 + uint32_t(std::min(depth, 63));
    } else if (s > 0x1FFFFF) {
        // Scales the size to 19 bits and drops the low three. 2500000 gets exponent 3 and 312496,
        // which decodes to 2499968; GetSize rounds that back to 2500000.
        int e = std::max(3, 13 - __builtin_clz(s));
        p = uint32_t(e) << 19 | 1u << 23 | ((s >> e) & 0x7FFF8) | uint32_t(std::min(depth, 3));
    } else {
        p = s * 8 + (1u << 24) + uint32_t(std::min(depth, 3));
    }
    SetPacked(p);
}

void ArticleRec::SetSize(int32_t lines)
{
    Upgrade();
    // Repacking can lower the depth for good: depth 10 becomes 3 with 70000 lines and stays 3 if
    // the size shrinks later.
    Pack(lines, GetDepth());
}

void ArticleRec::SetDepth(int depth)
{
    Upgrade();
    uint32_t p = GetPacked();
    depth = std::max(depth, 0);
    // Changes the depth bits within the present form, so the size is not encoded again.
    if (p & (3u << 23))
        p = (p & ~7u) | uint32_t(std::min(depth, 3));
    else
        p = (p & ~0x7Fu) | uint32_t(std::min(depth, 63));
    SetPacked(p);
}

void ArticleRec::Upgrade()
{
    int level = GetFormatLevel();
    if (level >= 6)
        return;
    if (level == 5) {
        SetFormatLevel(6);
        return;
    }
    // All three are read before the level changes, because their getters decode by level.
    int32_t size = GetSize();
    int depth = GetDepth();
    int status = GetBodyState();
    SetFormatLevel(6);
    if (level == 0) {
        // The field held the status, not a hash.
        SetMsgIdHash(0);
        SetStatus(status);
    }
    Pack(size, depth);
}

void ArticleRec::SetRefsFromHeader(const std::string& references)
{
    std::string text;
    std::vector<uint32_t> hashes;
    int n = BuildRefHashes(references, text, &hashes, false);
    SetFlag(FlagManyRefs, n > 1);
    SetParentHash(n > 0 ? hashes[0] : 0);
}

namespace articlerec {

bool IsCompactRefs(const std::string& column) { return column.size() > 4 && column[0] == '#'; }

// The hexadecimal hashes after a compact column's head, at most limit of them in all.
void ReadCompactHashes(const std::string& column, size_t limit, std::vector<uint32_t>& hashes)
{
    // IsCompactRefs must hold first: it ensures there is text beyond the four-character head.
    const char* p = column.c_str() + 4;
    while (hashes.size() < limit) {
        char* end = nullptr;
        unsigned long h = strtoul(p, &end, 16);
        if (end == p)
            break;
        hashes.push_back(uint32_t(h));
        p = end;
    }
}

// The head of the count, then each hash from the first given on.
std::string FormatHashes(const std::vector<uint32_t>& hashes, size_t first)
{
    // The inner min keeps the unsigned difference from wrapping when first lies past the end, as
    // with no hashes and first 1.
    std::string text = FormatRefCount(int(hashes.size() - std::min(first, hashes.size())));
    for (size_t i = first; i < hashes.size(); ++i) {
        char item[16];
        snprintf(item, sizeof item, " %" PRIx32, hashes[i]);
        text += item;
    }
    return text;
}

} // namespace articlerec

void ArticleRec::SetRefs(const std::string& column, std::string& rest)
{
    std::vector<uint32_t> hashes;
    int n;
    if (articlerec::IsCompactRefs(column)) {
        // The announced count only limits the reading; n is the number of hashes really found. For
        // hashes a, b, c the parent becomes a, and rest holds a count of 2 with b and c.
        long announced = std::clamp<long>(strtol(column.c_str() + 1, nullptr, 10), 0, kMaxRefHashes);
        articlerec::ReadCompactHashes(column, size_t(announced), hashes);
        n = int(hashes.size());
        rest = articlerec::FormatHashes(hashes, 1);
    } else {
        n = BuildRefHashes(column, rest, &hashes, false);
    }
    SetFlag(FlagManyRefs, n > 1);
    SetParentHash(n > 0 ? hashes[0] : 0);
}

std::string ArticleRec::FormatRefs(const std::string& column) const
{
    if (GetParentHash() == 0)
        return std::string();
    // The reverse of SetRefs: the parent goes back in front of the column's hashes and counts
    // towards the limit.
    std::vector<uint32_t> hashes{GetParentHash()};
    if (articlerec::IsCompactRefs(column))
        articlerec::ReadCompactHashes(column, size_t(kMaxRefHashes), hashes);
    return articlerec::FormatHashes(hashes, 0);
}

uint32_t ArticleRec::ReadHeader(std::istream& message, MsgHeader& header) const
{
    if (!HasSections())
        return 0;
    ReadMsgHead(message, &header);
    uint32_t sections = header.GetSections();
    return sections != 0 ? sections : Get16(8);
}

// Replaces the options and send state but leaves FlagMail and the format level alone. The state's
// two bits go where GetBodyState reads them, so state 2 reads as 6.
void ArticleRec::InitOutgoing(int sendState, bool b2, bool b1, bool b3, bool b15, bool b7)
{
    uint16_t flags = uint16_t(GetFlags() & ~(FlagPartial | FlagSections | FlagB3 | FlagB15 | FlagUnavailable | 0x1800));
    flags |= FlagOutgoing;
    flags |= uint16_t((b2 ? FlagPartial : 0) | (b1 ? FlagSections : 0) | (b3 ? FlagB3 : 0) | (b15 ? FlagB15 : 0) |
                      (b7 ? FlagUnavailable : 0));
    flags |= uint16_t((sendState & 3) << 11);
    SetFlags(flags);
}

// Kind 1 turns FlagSections on and clears one of the two send marks, and kind 2 changes only the
// status. Other kinds record a send: with FlagPartial set, FlagMail clear and no marks, a call
// with flag false returns true and status 6; a following one with flag true finds FlagB3 set and
// returns false, status 5.
bool ArticleRec::UpdateOutgoing(int kind, bool flag, int64_t time)
{
    bool result;
    if (kind == 1) {
        SetFlag(FlagSections, true);
        SetFlag(flag ? FlagB15 : FlagB3, false);
        result = true;
    } else if (kind == 2) {
        result = true;
    } else {
        SetDate(time);
        if (flag) {
            SetFlag(FlagB15, true);
            result = !HasFlag(FlagMail) && !HasFlag(FlagB3);
        } else {
            bool before = HasFlag(FlagPartial) && !HasFlag(FlagB15);
            SetFlag(FlagB3, true);
            result = before;
        }
        if (!result)
            SetFlag(FlagSections, false);
    }
    SetStatus(result ? 6 : 5);
    return result;
}
