/*
 * Keeps a set of 64-bit numbers as an array of inclusive ranges, ascending and without overlap, in
 * a realloc buffer that the list owns. Add handles numbers at the end of the list itself and
 * passes the rest to Insert, which searches for the place. SetComplement, SetIntersection and
 * SetMissing build a separate result and move it in at the end, so an operand may be the list
 * itself. Load and LoadOldFile append what the stream holds and then run Normalize, because the
 * binary searches rely on the order.
 */
#include "base/RangeList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace rangelist {

// Ranges are read and written through a buffer of this many bytes at a time, so that
// a count read from a damaged file never sizes an allocation by itself.
constexpr size_t kChunkBytes = 64 * 1024;

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t Get32(const uint8_t* p)
{
    // The casts come before the shifts, because a byte promoted to int and shifted by 24 could run
    // into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

inline void Put64(uint8_t* p, uint64_t v)
{
    // Writes the lowest byte first whatever the host's byte order, matching Get64.
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Reads up to `size` bytes; the number read.
size_t ReadSome(std::istream& in, uint8_t* buffer, size_t size)
{
    // A short read sets the stream's fail state, but gcount still tells how many bytes arrived.
    in.read(reinterpret_cast<char*>(buffer), std::streamsize(size));
    return size_t(in.gcount());
}

} // namespace rangelist

RangeList::RangeList(uint64_t n)
{
    if (n)
        Append(1, n);
}

RangeList::RangeList(const RangeList& other) : m_cursor(other.m_cursor)
{
    EnsureRoom(other.m_count);
    // An empty source may have a null m_items, which memcpy must not get even for zero bytes.
    if (other.m_count)
        std::memcpy(m_items, other.m_items, other.m_count * sizeof(Range));
    m_count = other.m_count;
}

RangeList::RangeList(RangeList&& other) noexcept
    : m_capacity(other.m_capacity), m_count(other.m_count), m_cursor(other.m_cursor), m_items(other.m_items)
{
    // The source gives up its buffer, or both destructors would free it; it stays usable as an
    // empty list.
    other.m_items = nullptr;
    other.m_capacity = other.m_count = other.m_cursor = 0;
}

RangeList& RangeList::operator=(const RangeList& other)
{
    if (this != &other) {
        // Emptied before growing, so a throw from EnsureRoom leaves a valid empty list.
        m_count = 0;
        EnsureRoom(other.m_count);
        if (other.m_count)
            std::memcpy(m_items, other.m_items, other.m_count * sizeof(Range));
        m_count = other.m_count;
        m_cursor = other.m_cursor;
    }
    return *this;
}

RangeList& RangeList::operator=(RangeList&& other) noexcept
{
    if (this != &other) {
        std::free(m_items);
        m_items = other.m_items;
        m_capacity = other.m_capacity;
        m_count = other.m_count;
        m_cursor = other.m_cursor;
        other.m_items = nullptr;
        other.m_capacity = other.m_count = other.m_cursor = 0;
    }
    return *this;
}

RangeList::~RangeList() { std::free(m_items); }

bool RangeList::operator==(const RangeList& other) const
{
    // Compares range by range and ignores cursor and capacity; 1-2,3-4 does not equal 1-4 although
    // the numbers are the same.
    return m_count == other.m_count && std::equal(Begin(), End(), other.Begin());
}

void RangeList::EnsureRoom(size_t n)
{
    if (n <= m_capacity)
        return;
    if (n > UINT32_MAX)
        throw std::length_error("RangeList: too many ranges");
    // At least doubles, so repeated appends rarely reallocate: with a capacity of 16 and 17 wanted
    // it becomes 32. The upper bound keeps the value within the 32-bit m_capacity.
    const size_t capacity = std::min<size_t>(UINT32_MAX, std::max({n, size_t(m_capacity) * 2, size_t(16)}));
    void* items = std::realloc(m_items, capacity * sizeof(Range));
    if (!items)
        throw std::bad_alloc();
    // Stored only after success, since a failed realloc leaves the old block allocated and still
    // owned by the list.
    m_items = static_cast<Range*>(items);
    m_capacity = uint32_t(capacity);
}

void RangeList::Free()
{
    std::free(m_items);
    m_items = nullptr;
    m_capacity = m_count = m_cursor = 0;
}

// An i equal to m_count appends. The caller picks the place that keeps the order.
void RangeList::InsertAt(size_t i, const Range& range)
{
    EnsureRoom(size_t(m_count) + 1);
    std::memmove(m_items + i + 1, m_items + i, (m_count - i) * sizeof(Range));
    m_items[i] = range;
    ++m_count;
}

// Needs i below m_count, or the unsigned size of the move would wrap.
void RangeList::EraseAt(size_t i)
{
    std::memmove(m_items + i, m_items + i + 1, (m_count - i - 1) * sizeof(Range));
    --m_count;
}

void RangeList::EraseFront(size_t n)
{
    std::memmove(m_items, m_items + n, (m_count - n) * sizeof(Range));
    m_count -= uint32_t(n);
}

void RangeList::SetSingle(uint64_t first, uint64_t last)
{
    m_count = 0;
    m_cursor = 0;
    if (last != 0 && first <= last)
        Append(first, last);
}

// Checks neither order nor overlap: the caller passes a range above the last one or runs Normalize
// afterwards.
void RangeList::Append(uint64_t first, uint64_t last)
{
    if (m_count == m_capacity)
        EnsureRoom(size_t(m_count) + 1);
    m_items[m_count++] = Range{first, last};
}

// Ranges must come with ascending starts. After 1-5, adding 6-9 gives 1-9, while 3-4 changes
// nothing because the larger end is kept.
void RangeList::AppendOrJoin(uint64_t first, uint64_t last)
{
    // back.last + 1 would wrap when the last range reaches the top; it then holds
    // everything from its first up, so the new range joins it.
    if (m_count > 0) {
        Range& back = m_items[m_count - 1];
        if (back.last == kMax || first <= back.last + 1) {
            back.last = std::max(back.last, last);
            return;
        }
    }
    Append(first, last);
}

void RangeList::Add(uint64_t n)
{
    if (m_count == 0) {
        Append(n, n);
        return;
    }
    // A number above the last range needs no search: after 1-5, 6 extends the range to 1-6 and 8
    // starts a new range 8-8.
    Range& back = m_items[m_count - 1];
    if (back.last != kMax && n == back.last + 1)
        back.last = n;
    else if (n > back.last)
        Append(n, n);
    else
        Insert(n);
}

void RangeList::Insert(uint64_t n)
{
    // The first range that ends at or after n.
    const Range* it = std::lower_bound(Begin(), End(), n, [](const Range& r, uint64_t value) { return r.last < value; });
    if (it != End() && it->first <= n)
        return;
    const size_t i = size_t(it - Begin());
    // The previous range ends below n, so its last + 1 cannot wrap; n + 1 can.
    const bool joinPrev = i > 0 && m_items[i - 1].last + 1 == n;
    const bool joinNext = i < m_count && n != kMax && m_items[i].first == n + 1;
    // n fills a gap of one number: 4 put into 1-3,5-7 stretches the first range to 1-7 and removes
    // the second.
    if (joinPrev && joinNext) {
        m_items[i - 1].last = m_items[i].last;
        EraseAt(i);
    } else if (joinPrev) {
        m_items[i - 1].last = n;
    } else if (joinNext) {
        m_items[i].first = n;
    } else {
        InsertAt(i, Range{n, n});
    }
}

bool RangeList::Contains(uint64_t n) const
{
    // The ends ascend, so the range found is the only one that can hold n, and just its start is
    // left to test.
    const Range* it = std::lower_bound(Begin(), End(), n, [](const Range& r, uint64_t value) { return r.last < value; });
    return it != End() && it->first <= n;
}

uint64_t RangeList::GetTotal() const
{
    uint64_t total = 0;
    for (const Range& r : Ranges())
        total += r.last - r.first + 1;
    return total;
}

bool RangeList::GetCurrent(uint64_t& first, uint64_t& last) const
{
    // Without a current range the outputs keep their old values.
    if (m_cursor >= m_count)
        return false;
    first = m_items[m_cursor].first;
    last = m_items[m_cursor].last;
    return true;
}

bool RangeList::Next()
{
    if (!HasNext())
        return false;
    ++m_cursor;
    return true;
}

// Collects the gaps before, between and after the ranges: 3-5,8-9 becomes 0-2, 6-7 and 10 to kMax.
void RangeList::SetComplement(const RangeList& list)
{
    RangeList result;
    if (list.IsEmpty()) {
        result.Append(0, kMax);
    } else {
        // A list of n ranges leaves at most n + 1 gaps, so one allocation is enough.
        result.EnsureRoom(size_t(list.m_count) + 1);
        if (list.GetFirst() > 0)
            result.Append(0, list.GetFirst() - 1);
        for (size_t i = 0; i + 1 < list.m_count; ++i) {
            // Neither end can wrap: each range lies strictly between its neighbours.
            const uint64_t from = list.m_items[i].last + 1;
            const uint64_t to = list.m_items[i + 1].first - 1;
            // Adjoining ranges such as 1-2,3-4 give from 3 and to 2, which is no gap.
            if (from <= to)
                result.Append(from, to);
        }
        // A last range that reaches kMax leaves no gap above it, and its end + 1 would wrap.
        if (list.GetLast() < kMax)
            result.Append(list.GetLast() + 1, kMax);
    }
    *this = std::move(result);
}

void RangeList::SetIntersection(const RangeList& a, const RangeList& b)
{
    RangeList result;
    size_t i = 0, j = 0;
    while (i < a.m_count && j < b.m_count) {
        const Range& x = a.m_items[i];
        const Range& y = b.m_items[j];
        const uint64_t first = std::max(x.first, y.first);
        const uint64_t last = std::min(x.last, y.last);
        if (first <= last)
            result.AppendOrJoin(first, last);
        // The range that ends first cannot meet anything later in the other list, so that side
        // moves on; on equal ends both do. For 1-10 against 3-4,8-12 the result is 3-4,8-10.
        if (x.last < y.last)
            ++i;
        else if (y.last < x.last)
            ++j;
        else
            ++i, ++j;
    }
    *this = std::move(result);
}

void RangeList::SetUnionClipped(const RangeList& a, const RangeList& b, uint64_t first, uint64_t last, bool clip)
{
    if (!clip) {
        SetSingle(first, b.GetLast());
        return;
    }
    RangeList result;
    size_t i = 0, j = 0;
    while (i < a.m_count || j < b.m_count) {
        // Takes the range with the lower start, so that AppendOrJoin gets ascending starts. With
        // 1-5,20-30 and 4-8 clipped to 3-25, the pieces 3-5, 4-8 and 20-25 give 3-8,20-25.
        const bool fromA = j >= b.m_count || (i < a.m_count && a.m_items[i].first <= b.m_items[j].first);
        const Range& r = fromA ? a.m_items[i++] : b.m_items[j++];
        if (r.last < first || r.first > last)
            continue;
        result.AppendOrJoin(std::max(r.first, first), std::min(r.last, last));
    }
    *this = std::move(result);
}

// Collects the gaps of known between first and last, then cuts them down if limit is set. With
// known 3-5, first 1 and last 8 the gaps are 1-2,6-8; a limit of 4 numbers keeps 2-2,6-8.
void RangeList::SetMissing(const RangeList& known, uint64_t first, uint64_t last, bool limit, uint64_t n)
{
    RangeList result;
    if (first <= last) {
        // The known ranges from the first that ends at or after `first`.
        const Range* it = std::lower_bound(known.Begin(), known.End(), first,
                                           [](const Range& r, uint64_t value) { return r.last < value; });
        // The lowest number not yet covered by a known range or a reported gap.
        uint64_t pos = first;
        bool done = false;
        for (; it != known.End() && it->first <= last; ++it) {
            if (it->first > pos)
                result.Append(pos, it->first - 1);
            // Nothing is left to report above this range, and stopping here keeps its last + 1
            // from wrapping.
            if (it->last >= last) {
                done = true;
                break;
            }
            pos = it->last + 1;
        }
        if (!done)
            result.Append(pos, last);
    }
    if (limit) {
        // Keep the highest n numbers: walk back until the sizes reach n.
        uint64_t remaining = n;
        // With n 0 the walk does not run and keepFrom stays at the end, so every range is erased.
        size_t keepFrom = result.m_count;
        while (keepFrom > 0 && remaining > 0) {
            Range& r = result.m_items[keepFrom - 1];
            const uint64_t span = r.last - r.first;  // size - 1, which cannot wrap
            --keepFrom;
            // remaining is at least 1 here, so remaining - 1 cannot wrap. The range that reaches
            // the limit loses its lower part: with 1 still wanted, 1-2 becomes 2-2.
            if (span >= remaining - 1) {
                r.first = r.last - (remaining - 1);
                remaining = 0;
                break;
            }
            remaining -= span + 1;
        }
        // Fewer than n numbers in all: the list stays as it is.
        if (remaining == 0)
            result.EraseFront(keepFrom);
    }
    *this = std::move(result);
}

void RangeList::Save(std::ostream& out) const
{
    using namespace rangelist;
    // Bytes 2 and 3, where Load finds the count of versions 0 and 1, stay zero; the 32-bit count
    // follows in bytes 4 to 7.
    uint8_t header[8] = {uint8_t(kVersion), uint8_t(kVersion >> 8), 0, 0};
    const uint32_t count = m_count;
    for (int i = 0; i < 4; ++i)
        header[4 + i] = uint8_t(count >> (8 * i));
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    // Both sizes are multiples of 16, so a range never straddles two writes.
    std::vector<uint8_t> buffer(std::min(kChunkBytes, size_t(m_count) * 16));
    size_t used = 0;
    for (const Range& r : Ranges()) {
        if (used == buffer.size()) {
            out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(used));
            used = 0;
        }
        Put64(&buffer[used], r.first);
        Put64(&buffer[used + 8], r.last);
        used += 16;
    }
    if (used)
        out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(used));
}

bool RangeList::Load(std::istream& in)
{
    using namespace rangelist;
    m_count = 0;
    m_cursor = 0;
    uint8_t header[8];
    if (ReadSome(in, header, 4) != 4)
        return false;
    const uint16_t version = Get16(header);
    if (version > 3)
        return false;
    // Versions 0 and 1 keep a 16-bit count here; versions 2 and 3 have a 32-bit count in the next
    // four bytes. Only version 3 stores 64-bit ends, 16 bytes a range instead of 8.
    uint32_t count = Get16(header + 2);
    if (version >= 2) {
        if (ReadSome(in, header + 4, 4) != 4)
            return false;
        count = Get32(header + 4);
    }
    const size_t entry = version == 3 ? 16 : 8;
    std::vector<uint8_t> buffer(std::min(kChunkBytes, size_t(count) * entry));
    size_t left = count;
    while (left > 0) {
        const size_t want = std::min(buffer.size() / entry, left) * entry;
        if (ReadSome(in, buffer.data(), want) != want) {
            // A list cut short is dropped whole, not kept in part.
            Free();
            return false;
        }
        for (size_t at = 0; at < want; at += entry) {
            if (entry == 16)
                Append(Get64(&buffer[at]), Get64(&buffer[at + 8]));
            else
                Append(Get32(&buffer[at]), Get32(&buffer[at + 4]));
        }
        left -= want / entry;
    }
    Normalize();
    return true;
}

bool RangeList::LoadOldFile(std::istream& in)
{
    using namespace rangelist;
    m_count = 0;
    m_cursor = 0;
    // There is no header or count: pairs of 32-bit numbers run to the end of the stream.
    std::vector<uint8_t> buffer(kChunkBytes);
    size_t carry = 0;
    for (;;) {
        const size_t got = ReadSome(in, buffer.data() + carry, buffer.size() - carry);
        const size_t have = carry + got;
        // A read may end inside a pair: of 20 bytes, 16 are decoded and 4 move to the front for
        // the next read. An incomplete pair at the end of the stream is ignored.
        const size_t whole = have / 8 * 8;
        for (size_t at = 0; at < whole; at += 8)
            Append(Get32(&buffer[at]), Get32(&buffer[at + 4]));
        carry = have - whole;
        std::copy(buffer.begin() + ptrdiff_t(whole), buffer.begin() + ptrdiff_t(have), buffer.begin());
        if (got == 0 || in.eof())
            break;
    }
    const bool ok = !in.bad();
    Normalize();
    return ok;
}

void RangeList::Normalize()
{
    // Compacts in place: kept never passes i, so no range is overwritten before it is read.
    size_t kept = 0;
    for (size_t i = 0; i < m_count; ++i) {
        const Range r = m_items[i];
        if (r.last < r.first)
            continue;
        if (kept > 0) {
            Range& prev = m_items[kept - 1];
            if (r.first <= prev.last)
                continue;
            // prev.last + 1 cannot wrap, because r.first lies above prev.last. Touching ranges
            // become one, as 1-3,4-6 become 1-6.
            if (r.first == prev.last + 1) {
                prev.last = r.last;
                continue;
            }
        }
        m_items[kept++] = r;
    }
    m_count = uint32_t(kept);
}

// Gives the total, the number of ranges and the ranges themselves: 1-5,8 reads "- 6 2 [1-5,8]".
std::string RangeList::Describe() const
{
    if (m_count == 0)
        return "-";
    std::string text = "- " + std::to_string(GetTotal()) + " " + std::to_string(m_count) + " [";
    auto range = [&](size_t i) {
        const Range& r = m_items[i];
        text += std::to_string(r.first);
        if (r.last != r.first)
            text += "-" + std::to_string(r.last);
    };
    const size_t count = m_count;
    for (size_t i = 0; i < count; ++i) {
        // Above ten ranges only the first five and the last five appear: with 12, index 5 jumps to
        // 7. The dots take the place of the comma.
        if (count > 10 && i == 5) {
            text += " ... ";
            i = count - 5;
        } else if (i > 0) {
            text += ",";
        }
        range(i);
    }
    return text + "]";
}

// Discards the ranges but keeps the buffer, so the next n appends need no reallocation.
void RangeList::Reserve(uint32_t n)
{
    m_count = 0;
    m_cursor = 0;
    EnsureRoom(n);
}

// Leaves n ranges of 0-0, which are not in ascending order, so they need real values before Insert
// or Contains can search them.
void RangeList::Resize(uint32_t n)
{
    m_count = 0;
    if (n) {
        EnsureRoom(std::max<uint32_t>(n, 100));
        std::memset(static_cast<void*>(m_items), 0, n * sizeof(Range));
    }
    m_count = n;
}
