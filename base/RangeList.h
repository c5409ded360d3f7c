// An ordered list of disjoint ranges of 64-bit numbers: the article numbers a folder
// has, is missing or has seen. Ranges are sorted, each first <= last, and ranges that
// would touch or overlap are joined, so every range starts at least two above the
// previous range's last. 0 and 2^64 - 1 are ordinary members.
//
// Not thread-safe: a list belongs to its caller.
//
// Stored form, little-endian: u16 version (3 written, 0-3 read); for versions 0 and 1
// a u16 count follows and 8-byte {u32 first, u32 last} entries start at offset 4; for
// version 2 a u16 0 and a u32 count, then 8-byte entries at offset 8; for version 3 the
// same header and 16-byte {u64 first, u64 last} entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string>

class RangeList {
public:
    static constexpr uint64_t kMax = UINT64_MAX;
    static constexpr uint16_t kVersion = 3;

    struct Range {
        uint64_t first = 0;
        uint64_t last = 0;
        bool operator==(const Range&) const = default;
    };
    // The entries of versions 0-2 and of the old range file.
    struct OldRange {
        uint32_t first = 0;
        uint32_t last = 0;
    };

    RangeList() = default;
    // {[1, n]}; empty for 0.
    explicit RangeList(uint64_t n);
    RangeList(uint64_t first, uint64_t last) { SetSingle(first, last); }
    RangeList(const RangeList& other);
    RangeList(RangeList&& other) noexcept;
    RangeList& operator=(const RangeList& other);
    RangeList& operator=(RangeList&& other) noexcept;
    ~RangeList();

    // The same ranges.
    bool operator==(const RangeList& other) const;

    // {[first, last]}; empty when last is 0 or below first.
    void SetSingle(uint64_t first, uint64_t last);
    // Adds n; numbers arriving in ascending order are appended in constant time.
    void Add(uint64_t n);
    // Adds n anywhere in the list.
    void Insert(uint64_t n);

    bool Contains(uint64_t n) const;
    bool IsEmpty() const { return m_count == 0; }
    // First of the first range, last of the last range; 0 for an empty list.
    uint64_t GetFirst() const { return m_count == 0 ? 0 : m_items[0].first; }
    uint64_t GetLast() const { return m_count == 0 ? 0 : m_items[m_count - 1].last; }
    // The numbers in all ranges, wrapping at 2^64 (the full range counts 0).
    uint64_t GetTotal() const;
    uint32_t GetCount() const { return m_count; }
    const Range& operator[](size_t i) const { return m_items[i]; }
    std::span<const Range> Ranges() const { return {m_items, m_count}; }

    // The read cursor.
    void Rewind() { m_cursor = 0; }
    // The range at the cursor; false when the cursor is at or past the end.
    bool GetCurrent(uint64_t& first, uint64_t& last) const;
    bool HasNext() const { return size_t(m_cursor) + 1 < m_count; }
    bool Next();

    // Every 64-bit number not in list.
    void SetComplement(const RangeList& list);
    // The numbers in both a and b.
    void SetIntersection(const RangeList& a, const RangeList& b);
    // With clip: the union of a and b cut to [first, last]. Without: {[first, the
    // last number of b]}.
    void SetUnionClipped(const RangeList& a, const RangeList& b, uint64_t first, uint64_t last, bool clip);
    // The numbers of [first, last] that are not in known; with limit, only the highest
    // n of them.
    void SetMissing(const RangeList& known, uint64_t first, uint64_t last, bool limit, uint64_t n);
    // A list from a set of numbers walked in ascending order (any container whose
    // iteration gives them so and that knows its size). Room is made for up to a
    // range per number, but for no more than a million ranges up front: ten million
    // numbers would otherwise take 160 MB before the first is read.
    template <class NumberSet>
    void FromNumberSet(const NumberSet& numbers)
    {
        Reserve(uint32_t(std::min<size_t>(numbers.size(), size_t(1) << 20)));
        for (auto n : numbers)
            Add(uint64_t(n));
    }

    // Writes the version-3 form; raises what the stream raises.
    void Save(std::ostream& out) const;
    // Reads any stored version. False, with the list empty, when the header is short,
    // the version is above 3, or the stream ends before every range the count
    // announces; the memory taken grows with the bytes actually read, never with the
    // count alone. The ranges read are normalised.
    bool Load(std::istream& in);
    // The old range file: nothing but 8-byte entries up to the end of the stream (a
    // partial entry at the end is ignored), normalised. False on a read error.
    bool LoadOldFile(std::istream& in);

    // "-" for an empty list, else "- <total> <count> [a,b-c,...]"; more than ten
    // ranges show the first five, " ... " and the last five.
    std::string Describe() const;

    // Empties the list with room for n ranges; cursor 0.
    void Reserve(uint32_t n);
    // n zero ranges (raw, not normalised) with room for at least 100.
    void Resize(uint32_t n);

private:
    // Room for n ranges. The ranges are plain data kept in a block that grows by
    // realloc, geometrically: appending is amortised constant time, and a large block
    // grows without copying its pages or touching them again.
    void EnsureRoom(size_t n);
    void Free();
    Range* Begin() const { return m_items; }
    Range* End() const { return m_items + m_count; }
    void InsertAt(size_t i, const Range& range);
    void EraseFront(size_t n);
    void EraseAt(size_t i);

    // Drops ranges with last < first or that overlap the previous kept range, and
    // joins a range that starts right after the previous one.
    void Normalize();
    void Append(uint64_t first, uint64_t last);
    // Appends, or joins to the last range when it starts at most one above its last.
    void AppendOrJoin(uint64_t first, uint64_t last);

    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_cursor = 0;
    Range* m_items = nullptr;
};
