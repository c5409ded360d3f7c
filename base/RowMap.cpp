#include "base/RowMap.h"

#include <algorithm>

void RowMap::Reset(int32_t n) { m_rows.assign(size_t(std::max<int32_t>(n, 0)), -1); }

void RowMap::InitForInsert(int32_t n, int32_t position, int32_t k)
{
    n = std::max<int32_t>(n, 0);
    position = std::clamp<int32_t>(position, 0, n);
    m_rows.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_rows[size_t(i)] = i < position ? i : i + k;
}

void RowMap::InitForRemove(int32_t n, int32_t position, int32_t k)
{
    n = std::max<int32_t>(n, 0);
    position = std::clamp<int32_t>(position, 0, n);
    k = std::clamp<int32_t>(k, 0, n - position);
    m_rows.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_rows[size_t(i)] = i < position ? i : i < position + k ? -1 : i - k;
}

int32_t RowMap::Get(int32_t i) const
{
    return i < 0 || i >= GetCount() ? -1 : m_rows[size_t(i)];
}

void RowMap::Set(int32_t i, int32_t value)
{
    if (i >= 0 && i < GetCount())
        m_rows[size_t(i)] = value;
}

int32_t RowMap::MapRow(int32_t row, int32_t newCount) const
{
    int32_t mapped = Get(row);
    if (mapped < 0) {
        int32_t removedBefore = 0;
        for (int32_t i = 0; i < std::min(row, GetCount()); ++i)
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
    BitSet out(GetCount());
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        int32_t mapped = Get(row);
        if (mapped >= 0)
            out.Set(mapped);
    }
    return out;
}
