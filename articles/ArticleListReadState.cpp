// The document's entry points for read state, marks, views and re-sorting: each takes
// the list's lock, calls the folder data, and tells the views and the folder manager
// what changed.
#include "articles/ArticleList.h"
#include "articles/ArticleListRowSource.h"
#include "articles/FolderEntryPoints.h"
#include "articles/views/ThreadDisplayState.h"
#include "store/FolderMgr.h"

void ArticleList::SetRead(int32_t row, bool read)
{
    bool clearAlert = false;
    {
        // The inner block ends this lock's scope before ClearNewMailAlert is called.
        ArticleListLock lock(*this);
        if (!m_data || row < 0 || row >= m_data->GetRowCount())
            return;
        // The row is copied before the change, because the alert depends on its old state: marking
        // an unread incoming mail row as read clears the alert, while a row that was read already
        // leaves it alone.
        ArticleRow before = m_data->MakeRow(row, false);
        if (m_data->SetRead(row, read)) {
            NotifyRow(row, ALC_State);
            UpdateFolderCounts(false);
            // Reading incoming mail is what the new-mail alert waits for.
            clearAlert = read && before.unread && before.mail && !before.outgoing;
        }
    }
    if (clearAlert)
        ClearNewMailAlert();
}

// Unlike SetRead, this clears the alert on any request to mark as read, without checking whether a
// row was unread or held mail. It sends no row notification of its own. SetReadAll works the same
// way but passes null instead of a set.
void ArticleList::SetReadRows(const BitSet& rows, bool read)
{
    {
        ArticleListLock lock(*this);
        if (!m_data)
            return;
        m_data->SetReadRows(&rows, read);
        UpdateFolderCounts(false);
    }
    if (read)
        ClearNewMailAlert();
}

void ArticleList::SetReadAll(bool read)
{
    {
        ArticleListLock lock(*this);
        if (!m_data)
            return;
        m_data->SetReadRows(nullptr, read);
        UpdateFolderCounts(false);
    }
    if (read)
        ClearNewMailAlert();
}

BitSet ArticleList::SetMark(const BitSet& rows, int mark, bool subthreadOnly)
{
    ArticleListLock lock(*this);
    if (!m_data)
        return BitSet();
    BitSet changed = m_data->SetMark(rows, mark, subthreadOnly);
    // The views are told about the rows the data reports as changed, not the ones passed in, and
    // the caller gets that same set.
    NotifyRows(changed);
    UpdateFolderCounts(false);
    return changed;
}

BitSet ArticleList::SetKeep(const BitSet& rows, bool keep)
{
    ArticleListLock lock(*this);
    if (!m_data)
        return BitSet();
    BitSet changed = m_data->SetKeep(rows, keep);
    NotifyRows(changed);
    return changed;
}

bool ArticleList::HasUnreadInView(bool onlyBodyRows)
{
    ArticleListLock lock(*this);
    return m_data && m_data->HasUnreadInView(onlyBodyRows);
}

void ArticleList::ApplyView(uint32_t viewId, ThreadDisplayState& state)
{
    ArticleListLock lock(*this);
    if (m_data) {
        m_data->ApplyView(viewId, state);
    } else {
        // Without folder data the state is emptied and rebuilt, so no lines of an earlier view
        // remain in it.
        state.Resize(0);
        state.Rebuild();
    }
}

// With no folder data this overload leaves state and lineMap as they were; the overload taking a
// pointer empties the state and fills the map.
void ArticleList::ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet& rows, bool keepStates,
                                  ThreadDisplayState& state, std::vector<int32_t>& lineMap, const RowMap& positions,
                                  const ThreadDisplayState& old)
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->ApplyViewToRows(keepShown, viewId, rows, keepStates, state, lineMap, positions, old);
}

void ArticleList::ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet* rows, bool keepStates,
                                  ThreadDisplayState& state, std::vector<int32_t>& lineMap, const RowMap& positions,
                                  const ThreadDisplayState& old)
{
    ArticleListLock lock(*this);
    if (m_data) {
        m_data->ApplyViewToRows(keepShown, viewId, rows, keepStates, state, lineMap, positions, old);
    } else {
        state.Resize(0);
        state.Rebuild();
        // Each old line is mapped to -1, meaning it has no new line: three old lines give -1, -1,
        // -1.
        lineMap.assign(old.GetLineCount(), -1);
    }
}

bool ArticleList::RowMatchesView(int32_t row, uint32_t viewId)
{
    ArticleListLock lock(*this);
    return m_data && m_data->RowMatchesView(row, viewId);
}

uint32_t ArticleList::GetViewId()
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetViewId() : 0;
}

bool ArticleList::SetViewId(uint32_t viewId)
{
    ArticleListLock lock(*this);
    return m_data && m_data->SetViewId(viewId);
}

// Returns where the given row ended up. With no data or no need to sort, the row comes back
// unchanged; after a sort, a negative row gives -1.
int32_t ArticleList::Resort(int32_t sortCode, int32_t row)
{
    ArticleListLock lock(*this);
    if (!m_data || !m_data->NeedsSort(uint16_t(sortCode)))
        return row;
    RowMap positions;
    m_data->SetSortOrder(sortCode, positions);
    // The sort fills positions, which RemapRows needs to carry the list's row numbers over to the
    // new order before the counts are refreshed.
    RemapRows(positions, false);
    UpdateFolderCounts(false);
    return row < 0 ? -1 : positions.Get(row);
}

// Uses the sort order the folder manager holds for this folder, or the unsorted code when there is
// no manager.
int32_t ArticleList::ResortIfNeeded(int32_t row)
{
    FolderMgrX* mgr = GetFolderMgr();
    return Resort(mgr ? mgr->GetSortOrder(GetFolder()) : articlelistdata::kUnsortedSortCode, row);
}

void ArticleListRowSource::GetDisplayRowState(int32_t row, bool& unread, bool& hasBody)
{
    ArticleRow values = m_list.GetRow(row, false);
    unread = values.unread;
    hasBody = m_list.HasBody(row);
}
