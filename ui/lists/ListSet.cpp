/*
 * Guards a set of rows that one thread consumes while others may change it. PopNext moves a cursor
 * forward through the set, and renumbering or replacing the rows sends it back to the start. Bit
 * sets share their storage when copied, so rows entering from or leaving to other owners pass
 * through OwnCopy.
 */
#include "ui/lists/ListSet.h"

#include <algorithm>

BitSet ListSet::OwnCopy(const BitSet& rows)
{
    BitSet copy(rows);
    copy.MakeUnique();
    return copy;
}

int ListSet::PopNext()
{
    CritSectLock hold(m_lock);
    int row;
    {
        // The iterator shares the set's block; it must be gone before the set changes,
        // or the change would copy the whole set.
        BitSetIterator it(m_rows, std::max(m_cursor, 0));
        row = it.Next();
    }
    if (row == BitSetIterator::End)
        return End;
    // The cursor only moves forward: after row 2 is taken it is 3, so a row 1 added later isn't
    // found until the cursor is reset.
    m_cursor = row + 1;
    m_rows.Clear(row);
    return row;
}

void ListSet::Add(int row)
{
    CritSectLock hold(m_lock);
    m_rows.Set(row);
}

void ListSet::Remove(int row)
{
    CritSectLock hold(m_lock);
    m_rows.Clear(row);
}

bool ListSet::Contains(int row) const
{
    CritSectLock hold(m_lock);
    return m_rows.Test(row);
}

bool ListSet::IsEmpty() const
{
    CritSectLock hold(m_lock);
    return m_rows.IsEmpty();
}

int ListSet::GetCount() const
{
    CritSectLock hold(m_lock);
    return m_rows.Count();
}

void ListSet::Clear()
{
    CritSectLock hold(m_lock);
    m_rows.ClearAll();
}

BitSet ListSet::GetRows() const
{
    CritSectLock hold(m_lock);
    return OwnCopy(m_rows);  // the copy may leave this thread
}

void ListSet::AssignRows(const ListSet& other)
{
    BitSet rows = OwnCopy(other.m_rows);
    CritSectLock hold(m_lock);
    m_rows = rows;
    m_cursor = -1;
}

void ListSet::Attach(const DocKey& key, const BitSet& rows)
{
    View::Attach(key);
    m_rows = OwnCopy(rows);
    m_cursor = -1;
}

void ListSet::OnDocChange(int32_t hint, int32_t, intptr_t data)
{
    // The notice carries the map's address as an integer. The map is used during this call and not
    // kept.
    if (hint == kRowsChanged && data)
        RemapRows(*reinterpret_cast<const RowMap*>(data));
}

void ListSet::RemapRows(const RowMap& map)
{
    CritSectLock hold(m_lock);
    m_rows = map.MapRows(m_rows);
    // The old cursor counts in the old numbering and could pass over rows that moved down.
    m_cursor = -1;
}
