/*
 * Translates between stored order codes, menu commands and column clicks through one constant
 * table, in which a code is the index of its row. The constructor replaces an unusable code by 60,
 * so an object holds a code that names a real row. The With functions change one value and hand
 * the rest to Find, which searches the table again and falls back to code 60. FromCommand and
 * ForColumnClick start from the row of a command and take what it leaves open from the current
 * order or the saved parameters.
 */
#include "articles/sort/SortOrder.h"

namespace sortorder {

constexpr SortKey St = SortKey::Status, Sz = SortKey::Size, Sj = SortKey::Subject, Au = SortKey::Author,
                  Dt = SortKey::Date, Dd = SortKey::DateDel;
// Apart from the placeholder flag its values go unused here: the searches pass such rows over and
// the constructor turns their codes into 60.
constexpr SortOrderRow kUnused = {SortKey::Date, 0, 1, false, 1, true, false};

// Row number = code. Columns: key, command, ascending, threaded, by root, placeholder, alias.
const SortOrderRow kTable[kRowCount] = {
    kUnused,                                   // 0
    {St, 11710, 1, true, 1, false, false},     // 1
    {St, 11711, 0, true, 1, false, false},     // 2
    {St, 11708, 1, false, 1, false, false},    // 3
    {St, 11709, 0, false, 1, false, false},    // 4
    {St, 11710, 1, true, 0, false, true},      // 5
    {St, 11712, 0, true, 0, false, false},     // 6
    {St, 11708, 1, false, 0, false, true},     // 7
    {St, 11709, 0, false, 0, false, true},     // 8
    kUnused, kUnused, kUnused,                 // 9-11
    {Dt, 11727, 1, true, 0, false, true},      // 12
    {Dt, 11729, 0, true, 0, false, false},     // 13
    {Dt, 11725, 1, false, 0, false, true},     // 14
    {Dt, 11726, 0, false, 0, false, true},     // 15
    kUnused, kUnused,                          // 16-17
    {Sz, 11715, 1, true, 1, false, false},     // 18
    {Sz, 11716, 0, true, 1, false, false},     // 19
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,  // 20-25
    {Sj, 11719, 1, true, 1, false, false},     // 26
    {Sj, 11720, 0, true, 1, false, false},     // 27
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,  // 28-33
    {Au, 11723, 1, true, 1, false, false},     // 34
    {Au, 11724, 0, true, 1, false, false},     // 35
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,  // 36-41
    {Dd, 11732, 1, true, 1, false, false},     // 42
    {Dd, 11733, 0, true, 1, false, false},     // 43
    kUnused, kUnused, kUnused, kUnused, kUnused,  // 44-48
    {Sj, 11717, 1, false, 1, false, false},    // 49
    {Au, 11721, 1, false, 1, false, false},    // 50
    {Dt, 11725, 1, false, 1, false, false},    // 51
    {Dt, 11726, 0, false, 1, false, false},    // 52
    {Sz, 11713, 1, false, 1, false, false},    // 53
    {Sz, 11714, 0, false, 1, false, false},    // 54
    {Dd, 11730, 1, false, 1, false, false},    // 55
    {Dd, 11731, 0, false, 1, false, false},    // 56
    {Dt, 11728, 0, true, 1, false, false},     // 57
    {Sj, 11718, 0, false, 1, false, false},    // 58
    {Au, 11722, 0, false, 1, false, false},    // 59
    {Dt, 11727, 1, true, 1, false, false},     // 60
    kUnused, kUnused, kUnused,                 // 61-63
};

// Indexed by int(SortKey), so the rows must stay in the order of the enum. Date must also stay
// before DateDel: both have column 4, and CommandIdOfColumn takes the first match.
const SortKeyRow kKeys[6] = {
    {PRM_Sort_StatusDefault, PRM_Sort_Status, 11708, 11593, 10457, 0, true},
    {PRM_Sort_SizeDefault, PRM_Sort_Size, 11713, 10315, 10457, 1, false},
    {PRM_Sort_SubjectDefault, PRM_Sort_Subject, 11717, 10312, 10457, 2, false},
    {PRM_Sort_AuthorDefault, PRM_Sort_Author, 11721, 10313, 10457, 3, false},
    {PRM_Sort_DateDefault, PRM_Sort_Date, 11725, 10314, 10457, 4, true},
    {PRM_Sort_DateDelDefault, PRM_Sort_DateDel, 11730, 10316, 10458, 4, false},
};

// The first usable row of a command, aliases passed over; -1 when none.
int FirstRowOfCommand(int32_t commandId, bool skipAliases)
{
    for (int code = 0; code < kRowCount; ++code) {
        const SortOrderRow& row = kTable[code];
        if (!row.placeholder && row.commandId == commandId && !(skipAliases && row.alias))
            return code;
    }
    return -1;
}

} // namespace sortorder

using namespace sortorder;

SortOrder::SortOrder(int32_t code)
{
    // Compared unsigned, so negative codes are out of the table too.
    m_code = uint32_t(code) >= uint32_t(kRowCount) || kTable[code].placeholder ? kDefaultCode : code;
}

// Only Status and Date have rows with threadsByRoot 0. Subject with byRoot 0 therefore matches
// nothing and gives code 60, which is a Date order.
SortOrder SortOrder::Find(SortKey key, int32_t ascending, bool threaded, int32_t byRoot)
{
    for (int code = 0; code < kRowCount; ++code) {
        const SortOrderRow& row = kTable[code];
        if (!row.placeholder && row.key == key && row.ascending == ascending && row.threaded == threaded &&
            row.threadsByRoot == byRoot)
            return SortOrder(code);
    }
    return SortOrder(kDefaultCode);
}

SortOrder SortOrder::FromParam(ParamId id) { return SortOrder(GetParamInt(id)); }

// The key asked for can be lost: code 13 orders by newest row, Subject has no such row, and the
// answer is 60.
SortOrder SortOrder::WithKey(SortKey key) const
{
    return Find(key, IsAscending(), IsThreaded(), GetThreadsByRoot());
}

SortOrder SortOrder::WithAscending(int32_t ascending) const
{
    return Find(GetKey(), ascending, IsThreaded(), GetThreadsByRoot());
}

SortOrder SortOrder::WithThreaded(bool threaded) const
{
    return Find(GetKey(), IsAscending(), threaded, GetThreadsByRoot());
}

SortOrder SortOrder::WithThreadsByRoot(int32_t byRoot) const
{
    return Find(GetKey(), IsAscending(), IsThreaded(), byRoot);
}

// True for codes 6 and 13. The root value of an ascending or flat order has no effect here.
bool SortOrder::ThreadsByNewest() const { return IsThreaded() && IsAscending() == 0 && GetThreadsByRoot() == 0; }

int32_t SortOrder::CommandIdOfColumn(int32_t column)
{
    for (const SortKeyRow& key : kKeys)
        if (key.column == column)
            return key.firstCommandId;
    return kDateCommandId;
}

// Command 11727 finds row 60; with current code 13 the root value 0 is carried over and the result
// is 12. Threaded descending commands keep their own value, because 11728 and 11729 are themselves
// the choice between root and newest row.
int32_t SortOrder::FromCommand(int32_t commandId, int32_t currentCode)
{
    int code = FirstRowOfCommand(commandId, true);
    SortOrder order(code < 0 ? kFlatDateAscending : code);
    // A variant chosen earlier survives a change of direction or threading.
    if (kKeys[int(order.GetKey())].hasRootVariant && (order.IsAscending() == 1 || !order.IsThreaded()))
        order = order.WithThreadsByRoot(SortOrder(currentCode).GetThreadsByRoot());
    return order.GetCode();
}

int32_t SortOrder::ForColumnClick(int32_t commandId, int32_t currentCode, bool toggle)
{
    // Alias rows will do here, since only the key is read and an alias has the same key as its
    // command's main row.
    int clickedRow = FirstRowOfCommand(commandId, false);
    SortKey clicked = clickedRow < 0 ? SortKey::Date : kTable[clickedRow].key;
    SortOrder order(currentCode);
    if (order.GetKey() == clicked) {
        if (toggle)
            order = order.WithAscending(order.IsAscending() != 1 ? 1 : 0);
    } else {
        // 2 takes the key's fixed default, 0 keeps the direction and threading of the current
        // order, and other values take the order RememberForColumn saved for that key.
        int32_t columnDefault = GetParamInt(PRM_Sort_ColumnDefault);
        if (columnDefault == 2)
            order = FromParam(kKeys[int(clicked)].defaultParam);
        else if (columnDefault != 0)
            order = FromParam(kKeys[int(clicked)].lastParam);
    }
    // Keys without a root variant have rows for 1 only. From code 13, a click on Subject with
    // column default 0 thus finds row 27 instead of falling back to 60.
    int32_t byRoot = kKeys[int(clicked)].hasRootVariant ? order.GetThreadsByRoot() : 1;
    return Find(clicked, order.IsAscending(), order.IsThreaded(), byRoot).GetCode();
}

void SortOrder::RememberForColumn() const { SetParamInt(KeyRow().lastParam, m_code); }

int32_t SortOrder::GroupDefaultCode() { return FromParam(PRM_Sort_GroupDefault).GetCode(); }

int32_t SortOrder::FolderDefaultCode() { return FromParam(PRM_Sort_FolderDefault).GetCode(); }
