// The old-to-new row numbering that accompanies every insertion into or removal from
// a list: entry i is the new number of old row i, or -1 when the row is gone. Lists
// use it to keep their current row, top row and selection on the same items across
// a change; documents of any layer build it, so it lives beside BitSet.
#pragma once

#include "base/BitSet.h"

#include <cstdint>
#include <vector>

class RowMap {
public:
    // n entries, all -1: every row is gone (a list rebuilt from scratch).
    void Reset(int32_t n);
    // n entries: rows below min(position, n) keep their number, later rows move
    // down by k.
    void InitForInsert(int32_t n, int32_t position, int32_t k);
    // n entries: position is clamped to n and k to n - position; rows below position
    // keep their number, the k removed rows map to -1, later rows move up by k.
    void InitForRemove(int32_t n, int32_t position, int32_t k);

    int32_t GetCount() const { return m_count; }
    // -1 outside the map.
    int32_t Get(int32_t i) const;
    // Ignored outside the map.
    void Set(int32_t i, int32_t value);

    // The row's new number; a removed row becomes the row less the removed rows before
    // it. Clamped to [0, newCount - 1] (0 for an empty list).
    int32_t MapRow(int32_t row, int32_t newCount) const;
    // Each member's new row; members that map to -1 are dropped.
    BitSet MapRows(const BitSet& rows) const;

private:
    // The entry of row i as a shift describes it.
    int32_t Shifted(int32_t i) const;
    // Writes the shift out as entries (before the first Set).
    void Expand();

    int32_t m_count = 0;
    // An insertion or removal is kept as the shift it is: a notice for one row of a
    // million-row list must not write (and fault in) four megabytes. Rows below
    // m_position keep their number; with m_removing, the m_k rows from m_position are
    // gone and later rows move up by m_k, otherwise later rows move down by m_k.
    bool m_shift = true;
    bool m_removing = false;
    int32_t m_position = 0;
    int32_t m_k = 0;
    // The entries once a Set has made the map irregular.
    std::vector<int32_t> m_rows;
};
