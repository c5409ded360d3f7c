/*
 * Answers old-to-new row lookups either by arithmetic on a stored shift or from a vector of
 * entries. The Init functions set up a shift and drop earlier entries; the first Set inside the
 * map writes the shift out so that a single entry can differ. Get hides which form is in use, and
 * both mapping functions build on it.
 */
#include "base/RowMap.h"

#include <algorithm>

void RowMap::Reset(int32_t n)
{
    InitForRemove(n, 0, n);
}

void RowMap::InitForInsert(int32_t n, int32_t position, int32_t k)
{
    m_count = std::max<int32_t>(n, 0);
    m_position = std::clamp<int32_t>(position, 0, m_count);
    m_k = k;
    m_removing = false;
    m_shift = true;
    m_rows.clear();
}

void RowMap::InitForRemove(int32_t n, int32_t position, int32_t k)
{
    m_count = std::max<int32_t>(n, 0);
    m_position = std::clamp<int32_t>(position, 0, m_count);
    m_k = std::clamp<int32_t>(k, 0, m_count - m_position);
    m_removing = true;
    m_shift = true;
    m_rows.clear();
}

// Callers keep i within 0 to m_count - 1. With 2 rows removed at position 3, row 2 stays 2, rows 3
// and 4 give -1 and row 5 gives 3.
int32_t RowMap::Shifted(int32_t i) const
{
    if (i < m_position)
        return i;
    if (!m_removing)
        return i + m_k;
    return i < m_position + m_k ? -1 : i - m_k;
}

void RowMap::Expand()
{
    if (!m_shift)
        return;
    m_rows.resize(size_t(m_count));
    for (int32_t i = 0; i < m_count; ++i)
        m_rows[size_t(i)] = Shifted(i);
    // Cleared last, so a failed allocation leaves the shift in force.
    m_shift = false;
}

int32_t RowMap::Get(int32_t i) const
{
    if (i < 0 || i >= m_count)
        return -1;
    return m_shift ? Shifted(i) : m_rows[size_t(i)];
}

void RowMap::Set(int32_t i, int32_t value)
{
    if (i < 0 || i >= m_count)
        return;
    Expand();
    m_rows[size_t(i)] = value;
}

int32_t RowMap::MapRow(int32_t row, int32_t newCount) const
{
    int32_t mapped = Get(row);
    // With rows 3 and 4 removed, row 4 has one removed row before it and becomes 3, the first row
    // after the gap.
    if (mapped < 0) {
        int32_t removedBefore = 0;
        const int32_t end = std::min(row, m_count);
        if (m_shift)
            removedBefore = m_removing ? std::clamp<int32_t>(end - m_position, 0, m_k) : 0;
        else
            for (int32_t i = 0; i < end; ++i)
                if (m_rows[size_t(i)] < 0)
                    ++removedBefore;
        mapped = row - removedBefore;
    }
    return std::clamp<int32_t>(mapped, 0, std::max<int32_t>(newCount - 1, 0));
}

BitSet RowMap::MapRows(const BitSet& rows) const
{
    // Sized for the rows of the map at once: growing word by word would copy the set
    // for each new word.
    BitSet out(m_count);
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        int32_t mapped = Get(row);
        if (mapped >= 0)
            out.Set(mapped);
    }
    return out;
}
