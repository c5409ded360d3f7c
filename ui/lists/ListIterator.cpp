/*
 * Keeps a list model's row count, cursor rows and selection consistent while rows come and go. The
 * count is fetched from CountRows on demand and cached; a change notice recounts and passes the
 * old count on, so that RemapRows can tell a list that was empty from one that had rows. While a
 * restore is pending, the saved positions are renumbered along with the live ones.
 */
#include "ui/lists/ListIterator.h"

ListIterator::ListIterator()
{
    Reset();
}

void ListIterator::Reset()
{
    // -1 means not counted yet. Counting waits for GetRowCount because the constructor runs Reset,
    // when the derived CountRows can't be called yet.
    cachedCount = -1;
    current = anchor = top = 0;
    selection = BitSet(0, true);
    pendingRestore = false;
}

int ListIterator::GetRowCount()
{
    if (cachedCount == -1)
        cachedCount = CountRows();
    return cachedCount;
}

bool ListIterator::OnRowAction(int, int, int, const wxPoint&) { return false; }
bool ListIterator::OnWheel(int) { return false; }
DragDropInfo* ListIterator::CreateDragDropInfo(int) { return new DragDropInfo; }
bool ListIterator::CanAcceptDrop(DragDropInfo*) { return false; }
bool ListIterator::CanDropAt(int, const wxPoint&, DragDropInfo*, bool&) { return false; }
bool ListIterator::Drop(int, const wxPoint&, DragDropInfo*) { return false; }
void ListIterator::OnDragEnd(DragDropInfo*) {}
int ListIterator::FindRowByPrefix(const std::string&) { return -1; }

BitSet ListIterator::GetSelection()
{
    if (GetRowCount() <= 0)
        return BitSet();
    return selection;
}

int ListIterator::GetSelectedCount()
{
    return GetRowCount() <= 0 ? 0 : selection.Count();
}

void ListIterator::OnRowsChanged(int kind, const RowMap* map, int pageRows)
{
    if (kind != 1 || !map)
        return;
    // Taken before the recount, since RemapRows needs both counts. It may be -1 if nobody has
    // asked for the count; that is treated like a list with rows.
    int oldCount = cachedCount;
    cachedCount = CountRows();
    RemapRows(*map, pageRows, oldCount, current, top, anchor, selection);
    if (pendingRestore)
        RemapRows(*map, pageRows, oldCount, savedCurrent, savedTop, savedAnchor,
                  savedSelection);
}

void ListIterator::RemapRows(const RowMap& map, int pageRows, int oldCount, int& cur,
                             int& tp, int& anc, BitSet& sel)
{
    int count = cachedCount;
    if (count <= 0) {
        cur = tp = anc = 0;
        sel.ClearAll();
        return;
    }
    // Offset and selection state must be read before the rows are renumbered.
    int offset = cur - tp;
    bool wasSelected = sel.Test(cur);
    cur = map.MapRow(cur, count);
    tp = map.MapRow(tp, count);
    anc = map.MapRow(anc, count);
    if (offset >= 0 && offset < pageRows) {
        int now = cur - tp;
        // Scrolls just far enough. With 10 rows a page, top 10 and current 15 mapped to 25, top
        // becomes 25 - 10 + 1 = 16 and the current row is the last one visible.
        if (now < 0 || now >= pageRows)
            tp = cur < tp ? cur : std::max(0, cur - pageRows + 1);
    }
    // After an empty list there is no earlier selection to map, so the current row is selected
    // outright.
    if (oldCount != 0) {
        sel = map.MapRows(sel);
        if (!wasSelected)
            return;
    }
    sel.Set(cur);
}
