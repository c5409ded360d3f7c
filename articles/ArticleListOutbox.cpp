/*
 * Moves rows of an article list through their send states, held as three bit sets beside the
 * selection set. Each method takes the list's lock before it touches the sets. The methods that
 * change one row first check its range, then notify the views and refresh the folder counts;
 * CollectSent and ResetSent replace whole sets and do neither. UpdateOutgoing lets the folder data
 * decide whether a row waits, and puts a waiting row in both thirdSend and the selection.
 */
#include "articles/ArticleList.h"

namespace listoutbox {
bool InRange(ArticleListData* data, int32_t row) { return data && row >= 0 && row < data->GetRowCount(); }
} // namespace listoutbox

void ArticleList::SetSendState(int32_t row, bool sent)
{
    ArticleListLock lock(*this);
    if (!listoutbox::InRange(m_data.get(), row))
        return;
    if (sent) {
        m_rows.firstSend.Set(row);
        m_rows.secondSend.Clear(row);
    } else {
        m_rows.firstSend.Clear(row);
        m_rows.secondSend.Set(row);
    }
    m_rows.selection.Clear(row);
    NotifyRow(row, ALC_State);
    UpdateFolderCounts(false);
}

void ArticleList::ClearSendState(int32_t row)
{
    ArticleListLock lock(*this);
    if (!listoutbox::InRange(m_data.get(), row))
        return;
    m_rows.firstSend.Clear(row);
    m_rows.secondSend.Clear(row);
    // A row still in thirdSend returns to the selection that SetSendState took it out of.
    if (m_rows.thirdSend.Test(row))
        m_rows.selection.Set(row);
    NotifyRow(row, ALC_State);
    UpdateFolderCounts(false);
}

bool ArticleList::UpdateOutgoing(int32_t row, int kind, bool flag, int64_t time)
{
    ArticleListLock lock(*this);
    if (!listoutbox::InRange(m_data.get(), row))
        return false;
    m_rows.firstSend.Clear(row);
    m_rows.secondSend.Clear(row);
    bool waits = m_data->UpdateOutgoing(row, kind, flag, time);
    if (waits) {
        m_rows.thirdSend.Set(row);
        m_rows.selection.Set(row);
    } else {
        m_rows.thirdSend.Clear(row);
        m_rows.selection.Clear(row);
    }
    NotifyRow(row, ALC_State);
    UpdateFolderCounts(false);
    return waits;
}

void ArticleList::CollectSent()
{
    ArticleListLock lock(*this);
    BitSet ready;
    if (m_data)
        m_data->CollectStatus6(ready);
    m_rows.thirdSend = ready;
    m_rows.selection = ready;
}

bool ArticleList::HasSelection()
{
    ArticleListLock lock(*this);
    return !m_rows.selection.IsEmpty();
}

int32_t ArticleList::SelectionCount()
{
    ArticleListLock lock(*this);
    return m_rows.selection.Count();
}

BitSet ArticleList::GetSelection()
{
    ArticleListLock lock(*this);
    return m_rows.selection;
}

void ArticleList::ResetSent()
{
    ArticleListLock lock(*this);
    // The data reads the selection to know which rows to reset, so the sets are emptied only
    // afterwards.
    if (m_data)
        m_data->ResetStatus6(m_rows.selection);
    m_rows.thirdSend = BitSet();
    m_rows.selection = BitSet();
}
