// Sort orders of a folder's message list. An order combines a key (status, size,
// subject, author, date or deletion date), a direction, whether the list is built
// into threads and, for threaded descending orders, whether threads are ordered by
// their root or by their newest row. Orders are stored everywhere (folder state,
// program parameters, folder properties) as a code 0-63: the row of a constant
// table. Codes outside the table or on an unused row stand for code 60.
#pragma once

#include "settings/Params.h"

#include <cstdint>

enum class SortKey : int32_t { Status = 0, Size = 1, Subject = 2, Author = 3, Date = 4, DateDel = 5 };

struct SortOrderRow {
    SortKey key;
    int32_t commandId;
    int32_t ascending;  // 1 ascending, 0 descending
    bool threaded;
    int32_t threadsByRoot;  // threaded descending: 1 by root, 0 by newest row
    bool placeholder;       // a code with no order of its own
    bool alias;             // a second row for a command that has one: never chosen by command
};

struct SortKeyRow {
    ParamId defaultParam;
    ParamId lastParam;
    int32_t firstCommandId;
    int32_t columnLabelId;
    int32_t dateColumnLabelId;
    int32_t column;
    bool hasRootVariant;
};

namespace sortorder {
constexpr int kRowCount = 64;
constexpr int kDefaultCode = 60;
constexpr int kFlatDateAscending = 51;
constexpr int32_t kDateCommandId = 11725;
extern const SortOrderRow kTable[kRowCount];
extern const SortKeyRow kKeys[6];
} // namespace sortorder

class SortOrder {
public:
    // A code of 64 or more (or below 0) or on a placeholder row gives code 60.
    explicit SortOrder(int32_t code = sortorder::kDefaultCode);

    // The first non-placeholder row with these values (threaded compared as a truth
    // value); code 60 when none has them. Alias rows are found too.
    static SortOrder Find(SortKey key, int32_t ascending, bool threaded, int32_t byRoot);
    static SortOrder FromParam(ParamId id);

    int32_t GetCode() const { return m_code; }
    SortKey GetKey() const { return Row().key; }
    int32_t GetCommandId() const { return Row().commandId; }
    int32_t IsAscending() const { return Row().ascending; }
    bool IsThreaded() const { return Row().threaded; }
    int32_t GetThreadsByRoot() const { return Row().threadsByRoot; }

    SortOrder WithKey(SortKey key) const;
    SortOrder WithAscending(int32_t ascending) const;
    SortOrder WithThreaded(bool threaded) const;
    SortOrder WithThreadsByRoot(int32_t byRoot) const;

    // Threaded, descending and ordered by each thread's newest row.
    bool ThreadsByNewest() const;

    int32_t GetColumn() const { return KeyRow().column; }
    int32_t GetColumnLabelId() const { return KeyRow().columnLabelId; }
    int32_t GetDateColumnLabelId() const { return KeyRow().dateColumnLabelId; }

    // The first command of the first key shown in the column (column 4 is Date's,
    // never DateDel's); 11725 for any other column.
    static int32_t CommandIdOfColumn(int32_t column);
    // The code a sort-menu command selects from the current order.
    static int32_t FromCommand(int32_t commandId, int32_t currentCode);
    // The code after a click on a column header; commandId is the first command of
    // the clicked column's key.
    static int32_t ForColumnClick(int32_t commandId, int32_t currentCode, bool toggle);
    // Stores the code as the order last chosen for its key's column.
    void RememberForColumn() const;

    static int32_t GroupDefaultCode();
    static int32_t FolderDefaultCode();

    bool operator==(const SortOrder& other) const { return m_code == other.m_code; }

private:
    const SortOrderRow& Row() const { return sortorder::kTable[m_code]; }
    const SortKeyRow& KeyRow() const { return sortorder::kKeys[int(Row().key)]; }

    int32_t m_code;
};
