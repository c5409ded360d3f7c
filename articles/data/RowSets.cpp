/*
 * Keeps sets of row numbers as bits with a member count beside them, and carries them through
 * changes to single rows, whole masks, renumbering and the stored byte form. Single-row changes
 * move the count by one; the bulk operations count the bits again once they are done. The pair
 * classes hold two such sets and pass each renumbering, write and read to the first and then the
 * second, so both stay on the same row numbers. Reading has to follow the order of writing, since
 * a stored set does not say which one it is.
 */
#include "articles/data/RowSets.h"

#include <algorithm>

namespace rowsets {

constexpr uint32_t kMaxStoredBytes = 4194304;

// Put together byte by byte, lowest first, so p needs no alignment and the machine's own byte
// order does not matter: bytes 1, 2, 0, 0 give 513.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace rowsets

BitSet MapRows(const BitSet& rows, const PositionMap& map)
{
    // Sized for every row at once: growing word by word would copy the set for each
    // new word.
    BitSet mapped(int(map.size()));
    BitSetIterator it(rows);
    // With the map {2, -1, 0}, rows {0, 1, 5} become {2}: row 1 is gone and row 5 lies beyond the
    // map.
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        if (size_t(row) < map.size() && map[size_t(row)] >= 0)
            mapped.Set(map[size_t(row)]);
    return mapped;
}

bool CountedBitSet::Add(int row)
{
    // The count moves only when the bit does, so adding a row twice counts it once.
    if (m_bits.Test(row))
        return false;
    m_bits.Set(row);
    ++m_count;
    return true;
}

bool CountedBitSet::Remove(int row)
{
    if (!m_bits.Test(row))
        return false;
    m_bits.Clear(row);
    --m_count;
    return true;
}

void CountedBitSet::Clear()
{
    m_bits.ClearAll();
    m_count = 0;
}

BitSet CountedBitSet::Apply(const BitSet& mask, bool add)
{
    // Taken before the bits change, as the difference is lost afterwards. For the set {1, 2} and
    // the mask {2, 3}, adding returns {3} and leaves {1, 2, 3}; removing returns {2} and leaves
    // {1}.
    BitSet changed = add ? BitSetSubtract(mask, m_bits) : BitSetAnd(mask, m_bits);
    if (add)
        m_bits |= mask;
    else
        m_bits.Subtract(mask);
    m_count = uint32_t(m_bits.Count());
    return changed;
}

void CountedBitSet::Remap(const RowMap& map)
{
    m_bits = map.MapRows(m_bits);
    m_count = uint32_t(m_bits.Count());
}

void CountedBitSet::Remap(const PositionMap& map)
{
    m_bits = MapRows(m_bits, map);
    m_count = uint32_t(m_bits.Count());
}

void CountedBitSet::Reorder(const uint32_t* from, int32_t n, uint32_t bias)
{
    if (m_count == 0)
        return;
    // This points into m_bits, so the new order is built in a set of its own and assigned after
    // the last word has been read.
    const uint32_t* old = m_bits.Words();
    const uint32_t oldRows = uint32_t(m_bits.WordCount()) * 32;
    n = std::max(n, 0);
    BitSet out(n);
    // The buffer is asked for in bytes, at least one word even for no rows: 33 rows need 2 words,
    // 8 bytes.
    uint32_t* words = out.GetWriteBuffer(size_t(std::max(1, (n + 31) / 32)) * 4);
    for (int32_t at = 0; at < n; at += 32) {
        const int32_t end = std::min(n - at, 32);
        uint32_t word = 0;
        for (int32_t b = 0; b < end; ++b) {
            // Unsigned on purpose of the test below: a number under the bias wraps to a huge one
            // and drops out. With bias 10, from {12, 10, 5} takes old rows 2 and 0 and leaves new
            // row 2 clear.
            const uint32_t row = from[at + b] - bias;
            if (row < oldRows)
                word |= (old[row >> 5] >> (row & 31) & 1u) << b;
        }
        words[at >> 5] = word;
    }
    m_bits = out;
    m_count = uint32_t(m_bits.Count());
}

void CountedBitSet::Write(std::string& out) const
{
    int words = m_bits.WordCount();
    // Zero words at the end are left out, so an empty set takes just the six bytes of marker and
    // count.
    while (words > 0 && m_bits.Words()[words - 1] == 0)
        --words;
    size_t at = out.size();
    out.resize(at + 6 + size_t(words) * 4);
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data()) + at;
    p[0] = p[1] = 0xFF;
    rowsets::Store32(p + 2, uint32_t(words) * 4);
    for (int w = 0; w < words; ++w)
        rowsets::Store32(p + 6 + 4 * w, m_bits.Words()[w]);
}

size_t CountedBitSet::Read(const uint8_t* data, size_t size, int rowCount)
{
    // Cleared first, so each early return below leaves an empty set.
    Clear();
    if (size < 2)
        return size;
    size_t head = 2;
    uint32_t n = uint32_t(data[0] | data[1] << 8);
    if (n == 0xFFFF) {
        if (size < 6)
            return size;
        n = rowsets::Get32(data + 2);
        head = 6;
    }
    if (n == 0)
        return head;
    if (n > rowsets::kMaxStoredBytes)
        return head + n;
    // Data cut short is read as far as it goes, yet the result still counts all n bytes and can
    // exceed size; a caller that reads on has to limit it, as RowSetPair::Read does.
    size_t take = std::min<size_t>(n, size - head);
    uint32_t* words = m_bits.GetWriteBuffer(take);
    for (size_t w = 0; w < (take + 3) / 4; ++w) {
        uint8_t word[4] = {};
        for (size_t i = 0; i < 4 && w * 4 + i < take; ++i)
            word[i] = data[head + w * 4 + i];
        words[w] = rowsets::Get32(word);
    }
    // Cut before counting, or rows past the folder's end would stay in the count.
    if (rowCount < m_bits.Size())
        m_bits.Resize(std::max(rowCount, 0));
    m_count = uint32_t(m_bits.Count());
    return head + n;
}

void TriStateRowMap::Set(int row, int state)
{
    switch (state) {
    case 0:
        m_first.Remove(row);
        m_second.Remove(row);
        break;
    case 1:
        m_first.Add(row);
        m_second.Remove(row);
        break;
    case 2:
        m_first.Remove(row);
        m_second.Add(row);
        break;
    default:
        break;
    }
}

void RowSetPair::Remap(const PositionMap& map)
{
    m_first.Remap(map);
    m_second.Remap(map);
}

void RowSetPair::Remap(const RowMap& map)
{
    m_first.Remap(map);
    m_second.Remap(map);
}

void RowSetPair::Reorder(const uint32_t* from, int32_t n, uint32_t bias)
{
    m_first.Reorder(from, n, bias);
    m_second.Reorder(from, n, bias);
}

void RowSetPair::Write(std::string& out) const
{
    m_first.Write(out);
    m_second.Write(out);
}

size_t RowSetPair::Read(const uint8_t* data, size_t size, int rowCount)
{
    size_t first = std::min(m_first.Read(data, size, rowCount), size);
    return first + m_second.Read(data + first, size - first, rowCount);
}

BitSet TriStateRowMap::SetMany(const BitSet& mask, int state)
{
    BitSet changed;
    // Both sets are changed and their changes joined: a row going from 2 to 1 changes in each but
    // is returned once.
    if (state == 1) {
        changed = m_first.Apply(mask, true);
        changed |= m_second.Apply(mask, false);
    } else if (state == 2) {
        changed = m_second.Apply(mask, true);
        changed |= m_first.Apply(mask, false);
    } else {
        changed = m_first.Apply(mask, false);
        changed |= m_second.Apply(mask, false);
    }
    return changed;
}

BitSet QuadStateRowMap::SetMany(const BitSet& mask, bool on, bool both, const BitSet* exceptions)
{
    // Kept from before the change, because the result tells which rows became marked or unmarked;
    // a row going from state 1 to 2 is not among them.
    BitSet before = GetMarked();
    if (on && both) {
        if (exceptions) {
            m_first.Apply(*exceptions, false);
            // For the mask {1, 2, 3} with exception {2}, the first set gains 1 and 3 and the
            // second gains all three, which gives the states 2, 3, 2.
            m_first.Apply(BitSetSubtract(mask, *exceptions), true);
        } else {
            m_first.Apply(mask, true);
        }
        m_second.Apply(mask, true);
    } else if (on) {
        m_first.Apply(mask, true);
        m_second.Apply(mask, false);
    } else {
        m_first.Apply(mask, false);
        m_second.Apply(mask, false);
    }
    return on ? BitSetSubtract(mask, before) : BitSetAnd(mask, before);
}

int QuadStateRowMap::Get(int row, bool enabled) const
{
    if (!enabled)
        return 0;
    bool first = m_first.Contains(row);
    bool second = m_second.Contains(row);
    return first ? (second ? 2 : 1) : (second ? 3 : 0);
}

void QuadStateRowMap::Set(int row, int state)
{
    bool first = state == 1 || state == 2;
    bool second = state == 2 || state == 3;
    first ? m_first.Add(row) : m_first.Remove(row);
    second ? m_second.Add(row) : m_second.Remove(row);
}

void FolderRowSets::Remap(const PositionMap& map)
{
    // A set added to the struct has to be remapped here too, or it would go on naming rows by
    // their old numbers.
    unread.Remap(map);
    retrievalMarks.Remap(map);
    markMap.Remap(map);
    keep.Remap(map);
    body.Remap(map);
}
