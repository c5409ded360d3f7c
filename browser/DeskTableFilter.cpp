/*
 * Turns the desk table's full row list into the shorter one a view shows, leaving out folders
 * under closed rows and, when one desk is shown alone, the other desks. BuildEntries fills two
 * lookups that must agree, entry to table row and table row to entry. Later changes go through
 * Rebuild, which passes OnRowsChanged the new place of each old entry and finds that of the
 * current one. Collapsed marks are kept by table row, so a row map from the table has to be
 * applied to them before the entries are built.
 */
#include "browser/DeskTableFilter.h"

#include "base/Format.h"

#include <climits>
#include <cstdlib>
#include <map>

namespace desktablefilter {

constexpr uint32_t kUnlimited = UINT32_MAX;

const std::vector<DeskRow>& Rows() { return GetDeskMgr()->GetRows(); }

} // namespace desktablefilter

using desktablefilter::Rows;

DeskTableFilter::DeskTableFilter() = default;

DeskTableFilter::~DeskTableFilter() = default;

void DeskTableFilter::OnDocChange(int32_t hint, int32_t value, intptr_t data) { OnUpdate(hint, value, data); }

bool DeskTableFilter::IsExpandable(int row) const
{
    if (row < 0 || row >= int(Rows().size()))
        return false;
    const DeskRow& entry = Rows()[size_t(row)];
    if (entry.kind == 0)
        return GetDeskMgr()->GetDesks()[size_t(entry.desk)].folders->Size() != 0;
    return !entry.node->GetChildren().empty();
}

// An unknown desk, or the all-folders desk while hidden, falls back to showing all desks.
// OnRowsChanged is not called here, so the caller has to refresh whatever it drew from the old
// entries.
void DeskTableFilter::SetState(int mode, uint32_t deskUid, const BitSet& collapsed)
{
    if (!IsDeskUid(deskUid) || (IsAllFoldersDeskHidden() && deskUid == GetAllFoldersDeskUid())) {
        mode = 0;
        deskUid = 0;
    }
    m_mode = mode;
    m_desk = mode ? deskUid : 0;
    m_collapsed = collapsed;
    BuildEntries();
}

// One pass in which limit is the greatest depth still shown. Under an open desk with depths 1, 2,
// 3, 2, 1, collapsing the first depth-2 row shows that row but sets limit to 2; the depth-3 row is
// skipped, and the next depth-2 row passes and lifts the limit again.
void DeskTableFilter::BuildEntries()
{
    using desktablefilter::kUnlimited;
    const std::vector<DeskRow>& rows = Rows();
    const uint32_t hidden = IsAllFoldersDeskHidden() ? GetAllFoldersDeskUid() : 0;
    m_entries.clear();
    m_rowToVisible.assign(rows.size(), -1);
    uint32_t limit = 0;
    int deskIndex = -1;
    for (int row = 0; row < int(rows.size()); ++row) {
        const DeskRow& entry = rows[size_t(row)];
        if (entry.kind == 0) {
            const bool shown = m_mode == 0 && entry.id != hidden;
            deskIndex = shown ? int(m_entries.size()) : -1;
            if (shown) {
                m_rowToVisible[size_t(row)] = deskIndex;
                m_entries.push_back({entry.id, row, deskIndex, true});
            }
            // A desk shown alone has no entry of its own to open it with, so its collapsed mark is
            // ignored.
            const bool open = (m_mode != 0 && entry.id == m_desk) || (shown && !m_collapsed.Test(row));
            limit = open ? kUnlimited : 0;
            continue;
        }
        const uint32_t depth = entry.node->GetDepth();
        if (depth > limit)
            continue;
        m_rowToVisible[size_t(row)] = int(m_entries.size());
        m_entries.push_back({entry.id, row, deskIndex, false});
        limit = m_collapsed.Test(row) ? depth : kUnlimited;
    }
}

// Takes an entry index from before the change and returns its new index, or that of its closest
// shown ancestor, or -1. With a row map the table must already hold the new rows, because parents
// are looked up there.
int DeskTableFilter::Rebuild(int current, const RowMap* rowMap)
{
    if (rowMap)
        m_collapsed = rowMap->MapRows(m_collapsed);
    std::vector<int> oldRows;
    oldRows.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        oldRows.push_back(entry.row);
    // The current row and its ancestors up to the desk row, in the new numbering.
    std::vector<int> chain;
    if (current >= 0 && current < int(oldRows.size())) {
        int row = oldRows[size_t(current)];
        if (rowMap)
            row = rowMap->Get(row);
        DeskTable* table = GetDeskTable();
        for (; row >= 0; row = table->GetParentRow(row))
            chain.push_back(row);
    }
    BuildEntries();
    RowMap visible;
    visible.Reset(int32_t(oldRows.size()));
    for (size_t i = 0; i < oldRows.size(); ++i) {
        // Goes from old entry to old row, to new row, to new entry; an entry that is now hidden
        // gets -1.
        const int row = rowMap ? rowMap->Get(oldRows[i]) : oldRows[i];
        visible.Set(int32_t(i), RowToVisible(row));
    }
    OnRowsChanged(visible);
    for (int row : chain)
        if (RowToVisible(row) >= 0)
            return RowToVisible(row);
    return -1;
}

void DeskTableFilter::OnUpdate(int32_t hint, int32_t, intptr_t data)
{
    switch (hint) {
    case DTH_DeskChanged:
        if (const int index = RowToVisible(int(data)); index >= 0)
            OnRowChanged(index);
        break;
    case DTH_RowsChanged:
        // If the desk shown alone is gone, its uid would match no row and the list would come out
        // empty, so the mode is reset before the rebuild.
        if (m_mode != 0 &&
            (!IsDeskUid(m_desk) || (IsAllFoldersDeskHidden() && m_desk == GetAllFoldersDeskUid()))) {
            m_mode = 0;
            m_desk = 0;
        }
        Rebuild(0, reinterpret_cast<const RowMap*>(data));
        break;
    case DTH_RowText:
        if (const int index = RowToVisible(int(data)); index >= 0)
            OnRowTextChanged(index);
        break;
    case DTH_RowCounts:
        // A folder inside a closed one has no entry, so the notice climbs to the first ancestor
        // that has one and stops there.
        for (int row = int(data); row >= 0; row = GetDeskTable()->GetParentRow(row)) {
            if (const int index = RowToVisible(row); index >= 0) {
                OnRowChanged(index);
                break;
            }
        }
        break;
    default:
        break;
    }
}

// An index past the last entry gives the row just after what is shown. With desks at rows 0 and 4
// in a table of 9 rows, showing only the first gives 4; showing the second, or all desks, gives 9.
int DeskTableFilter::VisibleToRow(int index) const
{
    if (index < 0)
        return -1;
    if (index < GetCount())
        return m_entries[size_t(index)].row;
    const int count = int(Rows().size());
    if (m_mode == 0)
        return count;
    DeskMgrX* mgr = GetDeskMgr();
    const int at = mgr->FindDesk(m_desk);
    return at >= 0 && at + 1 < int(mgr->GetDesks().size()) ? mgr->GetDeskRow(at + 1) : count;
}

int DeskTableFilter::RowToVisible(int row) const
{
    return row >= 0 && size_t(row) < m_rowToVisible.size() ? m_rowToVisible[size_t(row)] : -1;
}

uint32_t DeskTableFilter::GetEntryId(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[size_t(index)].id : 0;
}

DeskRowInfo DeskTableFilter::GetRowInfo(int index) const
{
    if (index < 0 || index >= GetCount())
        return DeskRowInfo();
    const int row = m_entries[size_t(index)].row;
    DeskRowInfo info = GetDeskTable()->GetRowInfo(row);
    info.collapsed = m_collapsed.Test(row);
    return info;
}

DocKey DeskTableFilter::GetRowKey(int index) const { return GetDeskTable()->GetRowKey(VisibleToRow(index)); }

BitSet DeskTableFilter::ToRowSet(const BitSet& visible) const
{
    BitSet rows;
    BitSetIterator it(visible);
    for (int index; (index = it.Next()) != BitSetIterator::End && index < GetCount();)
        rows.Set(m_entries[size_t(index)].row);
    return rows;
}

// Out of range gives 0, but entries give -1 while one desk is shown alone, as that desk has no
// entry.
int DeskTableFilter::GetOwnerIndex(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[size_t(index)].deskIndex : 0;
}

int DeskTableFilter::GetParentRow(int index) const
{
    return index >= 0 && index < GetCount() ? GetDeskTable()->GetParentRow(m_entries[size_t(index)].row) : -1;
}

uint32_t DeskTableFilter::GetDeskUid(int index) const
{
    if (m_mode != 0)
        return m_desk;
    if (index < 0 || index >= GetCount())
        return 0;
    const int desk = m_entries[size_t(index)].deskIndex;
    return desk >= 0 ? m_entries[size_t(desk)].id : 0;
}

std::string DeskTableFilter::GetRowDeskName(int index) const { return GetDeskName(GetDeskUid(index)); }

std::string DeskTableFilter::GetShownDeskName() const { return GetDeskName(m_desk); }

void DeskTableFilter::GetSelectedDesks(const BitSet& visible, std::set<uint32_t>& uids) const
{
    if (m_mode != 0) {
        uids.insert(m_desk);
        return;
    }
    BitSetIterator it(visible);
    for (int index; (index = it.Next()) != BitSetIterator::End;)
        if (const uint32_t uid = GetDeskUid(index))
            uids.insert(uid);
}

int DeskTableFilter::VisibleIndexOfDesk(uint32_t uid) const
{
    DeskMgrX* mgr = GetDeskMgr();
    const int at = mgr->FindDesk(uid);
    return at < 0 ? -1 : RowToVisible(mgr->GetDeskRow(at));
}

int DeskTableFilter::ShowOneDesk(uint32_t uid, int current)
{
    if (!IsDeskUid(uid) || (IsAllFoldersDeskHidden() && uid == GetAllFoldersDeskUid()))
        return current;
    m_mode = 1;
    m_desk = uid;
    return Rebuild(current, nullptr);
}

int DeskTableFilter::ShowDeskOfRow(int index)
{
    return ShowOneDesk(GetDeskTable()->GetRowDeskUid(VisibleToRow(index)), index);
}

// A desk shown alone had no entry, so a current of -1, or one that cannot be placed, lands on that
// desk's row. If that is not shown either, the result is GetCount(), not -1.
int DeskTableFilter::ShowAllDesks(int current)
{
    const bool wasOne = m_mode != 0;
    const uint32_t previous = m_desk;
    m_mode = 0;
    m_desk = 0;
    const int result = Rebuild(current, nullptr);
    if ((wasOne && current < 0) || result < 0) {
        const int index = VisibleIndexOfDesk(previous);
        return index < 0 ? GetCount() : index;
    }
    return result;
}

// Visits only expandable rows whose mark differs from the one asked for. A selection holds entry
// indexes; without one the walk covers table rows, including folders inside closed ones. The
// visitor must not rebuild the entries, which are still being read.
void DeskTableFilter::ForRowsToChange(bool collapse, const BitSet* selection,
                                      const std::function<void(int)>& visit) const
{
    auto offer = [&](int row) {
        if (IsExpandable(row) && m_collapsed.Test(row) != collapse)
            visit(row);
    };
    if (selection) {
        BitSetIterator it(*selection);
        for (int index; (index = it.Next()) != BitSetIterator::End && index < GetCount();)
            offer(m_entries[size_t(index)].row);
    } else {
        int first = 0;
        int end = int(Rows().size());
        if (m_mode != 0) {
            DeskMgrX* mgr = GetDeskMgr();
            const int at = mgr->FindDesk(m_desk);
            first = mgr->GetDeskRow(at) + 1;
            end = VisibleToRow(GetCount());
        }
        for (int row = first; row < end; ++row)
            offer(row);
    }
}

int DeskTableFilter::SetCollapsed(bool collapse, const BitSet* selection, int current)
{
    bool changed = false;
    ForRowsToChange(collapse, selection, [&](int row) {
        m_collapsed.Assign(row, collapse);
        changed = true;
    });
    return changed ? Rebuild(current, nullptr) : current;
}

bool DeskTableFilter::CanSetCollapsed(bool collapse, const BitSet* selection) const
{
    bool can = false;
    ForRowsToChange(collapse, selection, [&](int) { can = true; });
    return can;
}

// The given table row is opened along with its ancestors. With one desk shown the climb stops at
// the desk row, whose mark is kept for the view of all desks.
int DeskTableFilter::Reveal(int row, int current)
{
    DeskTable* table = GetDeskTable();
    bool changed = false;
    for (; row >= 0 && row < table->GetRowCount(); row = table->GetParentRow(row)) {
        const bool deskRow = table->IsDeskRow(row);
        if (deskRow && m_mode != 0)
            break;
        if (IsExpandable(row) && m_collapsed.Test(row)) {
            m_collapsed.Clear(row);
            changed = true;
        }
        if (deskRow)
            break;
    }
    return changed ? Rebuild(current, nullptr) : current;
}

// Marks are written by desk uid and folder id because row numbers can change. Desk 3 and its
// folder 0x1A, both closed, add ",3,3:0000001A". Marked rows with nothing under them are dropped.
void DeskTableFilter::SaveCollapsed(std::string& text) const
{
    const std::vector<DeskRow>& rows = Rows();
    BitSetIterator it(m_collapsed);
    for (int row; (row = it.Next()) != BitSetIterator::End && row < int(rows.size());) {
        if (!IsExpandable(row))
            continue;
        const uint32_t uid = GetDeskTable()->GetRowDeskUid(row);
        if (rows[size_t(row)].kind == 0)
            text += Format(",%u", uid);
        else
            text += Format(",%u:%08X", uid, rows[size_t(row)].id);
    }
}

// Reads back what SaveCollapsed wrote, already split at the commas. "3:0000001A" becomes uid 3 and
// folder 26, while "3" alone gives folder 0, the key of the desk row. Marks are added without
// clearing the set, and tokens matching no expandable row are ignored.
void DeskTableFilter::LoadCollapsed(const std::vector<std::string>& tokens, BitSet& collapsed) const
{
    const std::vector<DeskRow>& rows = Rows();
    std::map<std::pair<uint32_t, FolderId>, int> expandable;
    for (int row = 0; row < int(rows.size()); ++row)
        if (IsExpandable(row))
            expandable.emplace(std::make_pair(GetDeskTable()->GetRowDeskUid(row),
                                              rows[size_t(row)].kind == 0 ? FolderId(0) : rows[size_t(row)].id),
                               row);
    for (const std::string& token : tokens) {
        char* end = nullptr;
        const unsigned long uid = strtoul(token.c_str(), &end, 10);
        // Without digits, end stays at the start of the token. Where unsigned long has 64 bits,
        // the range test keeps the later cast from cutting a large number down to another uid.
        if (end == token.c_str() || uid > UINT32_MAX)
            continue;
        unsigned long folder = 0;
        if (*end == ':')
            folder = strtoul(end + 1, nullptr, 16);
        if (folder > UINT32_MAX)
            continue;
        auto found = expandable.find({uint32_t(uid), FolderId(folder)});
        if (found != expandable.end())
            collapsed.Set(found->second);
    }
}
