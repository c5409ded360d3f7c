// A set of row numbers of one document that stays attached to it as a view, so that
// its rows are renumbered when the document inserts or removes rows. Commands build
// one from a list's selection and hand it to a task, which takes the rows one by one
// on its own thread while the user interface may still change the set; every access
// therefore runs under the set's lock.
#pragma once

#include "base/BitSet.h"
#include "base/CritSect.h"
#include "base/RowMap.h"
#include "store/Document.h"

class ListSet : public View {
public:
    static constexpr int End = -1;
    // The document notice that carries a RowMap (rows inserted or removed).
    static constexpr int32_t kRowsChanged = 1;

    ListSet() = default;
    // The rows are copied into a block of the set's own: the set's block counts are
    // not shared with the caller's sets, since a task changes the set on its thread.
    explicit ListSet(const BitSet& rows) : m_rows(OwnCopy(rows)) {}
    explicit ListSet(const DocKey& key) : View(key) {}
    ListSet(const DocKey& key, const BitSet& rows) : View(key), m_rows(OwnCopy(rows)) {}
    ~ListSet() override = default;

    // The first row at or after the row taken last (or the first row), removed from
    // the set; End when none is left.
    int PopNext();
    void Add(int row);
    void Remove(int row);
    bool Contains(int row) const;
    bool IsEmpty() const;
    int GetCount() const;
    void Clear();
    BitSet GetRows() const;
    // A copy of the other set's rows (read without the other set's lock); the next
    // PopNext starts from the first row.
    void AssignRows(const ListSet& other);
    // Follows another document with the given rows. Not locked: the caller owns the
    // set at that moment.
    void Attach(const DocKey& key, const BitSet& rows);

    // Kind 1 (rows inserted or removed, data = the RowMap) renumbers the rows.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;
    // Rows that were removed drop out, the others take their new numbers; the next
    // PopNext starts from the first row.
    void RemapRows(const RowMap& map);

private:
    static BitSet OwnCopy(const BitSet& rows);

    BitSet m_rows;
    int m_cursor = -1;
    mutable FCriticalSection m_lock;
};
