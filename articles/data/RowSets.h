// Per-row sets of a folder (unread, kept, body stored, watched or ignored, marked for
// retrieval), each a bit set of row numbers with its member count, and the position
// map that renumbers them when rows are removed or moved.
#pragma once

#include "base/BitSet.h"
#include "base/RowMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Old row number → new row number; -1 for a row that is gone.
using PositionMap = std::vector<int32_t>;

// The image of a set through the map: rows beyond the map or mapped to -1 drop out.
BitSet MapRows(const BitSet& rows, const PositionMap& map);

class CountedBitSet {
public:
    bool Contains(int row) const { return m_bits.Test(row); }
    // False when nothing changed.
    bool Add(int row);
    bool Remove(int row);
    void Clear();
    // Every row of the mask joins (add) or leaves the set; returns the rows whose
    // membership changed.
    BitSet Apply(const BitSet& mask, bool add);
    void Remap(const PositionMap& map);
    void Remap(const RowMap& map);
    // The set in a new order of the rows: new row k is old row from[k] − bias, k < n
    // (each old row at most once); rows that no new row comes from drop out. The same
    // as a remap through the positions the order gives, read in the new order (no
    // scattered writes).
    void Reorder(const uint32_t* from, int32_t n, uint32_t bias);
    uint32_t GetCount() const { return m_count; }
    bool IsNotEmpty() const { return m_count != 0; }
    const BitSet& Bits() const { return m_bits; }

    // Stored form: 0xFFFF, a 32-bit byte count n, then n bytes of 32-bit words up to
    // the last word that is not zero. A 16-bit count other than 0xFFFF is read too.
    void Write(std::string& out) const;
    // Returns the bytes consumed; the set is cut to rowCount rows. A set above
    // 4194304 bytes is not read (it stays empty) but its bytes are skipped, so the
    // sets stored after it are still read from their place.
    size_t Read(const uint8_t* data, size_t size, int rowCount);

private:
    BitSet m_bits;
    uint32_t m_count = 0;
};

// Two sets of rows that are renumbered together.
class RowSetPair {
public:
    bool IsMarked(int row) const { return m_first.Contains(row) || m_second.Contains(row); }
    void ClearRow(int row)
    {
        m_first.Remove(row);
        m_second.Remove(row);
    }
    // The rows in either set.
    BitSet GetMarked() const { return BitSetOr(m_first.Bits(), m_second.Bits()); }
    int CountMarked() const { return GetMarked().Count(); }
    void Init()
    {
        m_first.Clear();
        m_second.Clear();
    }
    void Remap(const PositionMap& map);
    void Remap(const RowMap& map);
    void Reorder(const uint32_t* from, int32_t n, uint32_t bias);
    // The first set's stored form, then the second's.
    void Write(std::string& out) const;
    size_t Read(const uint8_t* data, size_t size, int rowCount);
    const CountedBitSet& First() const { return m_first; }
    const CountedBitSet& Second() const { return m_second; }
    CountedBitSet& First() { return m_first; }
    CountedBitSet& Second() { return m_second; }

protected:
    CountedBitSet m_first;
    CountedBitSet m_second;
};

// Rows in state 1 (the first set) or 2 (the second set), never both: the watched
// (1) and ignored (2) rows.
class TriStateRowMap : public RowSetPair {
public:
    int Get(int row) const { return m_first.Contains(row) ? 1 : m_second.Contains(row) ? 2 : 0; }
    // 0 clears the row; other states than 0, 1 and 2 change nothing.
    void Set(int row, int state);
    // The mask to state 1 or 2, or out of both for any other state; returns the rows
    // that changed in either set.
    BitSet SetMany(const BitSet& mask, int state);
    BitSet GetSecond() const { return m_second.Bits(); }
    BitSet GetSecondOnly() const { return BitSetSubtract(m_second.Bits(), m_first.Bits()); }
};

// Two independent sets: a row in neither is state 0, only the first 1, both 2, only
// the second 3. The retrieval marks.
class QuadStateRowMap : public RowSetPair {
public:
    int Get(int row, bool enabled = true) const;
    void Set(int row, int state);
    // on and both: the mask to state 2, or 3 for its rows in the exception set; on
    // alone: state 1; not on: state 0. Returns the rows whose marked state changed.
    BitSet SetMany(const BitSet& mask, bool on, bool both, const BitSet* exceptions = nullptr);
};

// The sets a folder keeps beside its index records.
struct FolderRowSets {
    CountedBitSet unread;
    QuadStateRowMap retrievalMarks;
    TriStateRowMap markMap;  // 1 watched, 2 ignored
    CountedBitSet keep;
    CountedBitSet body;

    void Remap(const PositionMap& map);
};
