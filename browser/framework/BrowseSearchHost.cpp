// What a browse window offers its global search: the folders of a scope from the
// folder pane, the rows of a folder to test, showing a hit and marking a folder's
// hits in the message list.
#include "articles/ArticleList.h"
#include "browser/framework/BrowseWin.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"

// Answers the search by asking the window's panes through m_client; without a client the calls
// give empty results or do nothing. GetCurrentMessage supplies the starting row for
// GetRowsToSearch. ShowSearchHit and MarkSearchHits both go through
// BrowseWinClient::ShowFolderRow, which brings the folder pane to the folder before the list pane,
// and touches the message pane only when a row key is given.
BitSet BrowseWin::GetScopeRows(int scope, bool subfolders, int& currentRow)
{
    currentRow = -1;
    if (!m_client)
        return BitSet();
    return FolderRoleOf(m_client->GetFolderPane()).GetSearchFolderRows(scope, subfolders, currentRow);
}

BitSet BrowseWin::GetRowsToSearch(ArticleList& list, bool includeFiltered, int32_t& currentRow)
{
    currentRow = -1;
    FolderId folder = 0;
    int32_t row = -1;
    // The current message counts only when it lies in the folder being searched; otherwise
    // currentRow stays -1.
    if (GetCurrentMessage(folder, row) && folder == list.GetFolder())
        currentRow = row;
    const int32_t count = list.GetRowCount();
    BitSet rows;
    if (count <= 0)
        return rows;
    if (includeFiltered) {
        rows.SetAll(count);
        return rows;
    }
    // The rows the folder's view shows.
    const uint32_t viewId = list.GetViewId();
    // Bit r stands for row r of the list itself, so a row the view hides leaves a gap and does not
    // shift later ones.
    rows.Resize(count);
    for (int32_t r = 0; r < count; ++r)
        if (list.RowMatchesView(r, viewId))
            rows.Set(r);
    return rows;
}

void BrowseWin::ShowSearchHit(ArticleList& list, int32_t row, bool focus)
{
    if (m_client)
        m_client->ShowFolderRow(list.GetFolder(), list.GetPosition(row), focus);
}

void BrowseWin::MarkSearchHits(FolderId folder, const BitSet& rows, const std::string& expression)
{
    if (!m_client)
        return;
    // The folder is brought up first, so that the list pane is already on it when it receives the
    // hit rows.
    m_client->ShowFolderRow(folder, DocKey(), false);
    ListRoleOf(m_client->GetListPane()).ShowHitRows(folder, rows, expression);
}

bool BrowseWin::HasSearchMarks() { return m_client && ListRoleOf(m_client->GetListPane()).HasHitRows(); }

void BrowseWin::ClearSearchMarks()
{
    if (m_client)
        ListRoleOf(m_client->GetListPane()).ClearHitRows();
}

bool BrowseWin::GetCurrentMessage(FolderId& folder, int32_t& row)
{
    folder = 0;
    row = -1;
    if (!m_client)
        return false;
    int32_t position = -1;
    const DocKey key = ListRoleOf(m_client->GetListPane()).GetCurrentMessage(position);
    if (key.IsEmpty() || position < 0)
        return false;
    // The key's third element is used as the folder id; 0 there means failure, although row has
    // been set by then.
    folder = key[2];
    row = position;
    return folder != 0;
}

bool BrowseWin::IsSearchHostActive()
{
    PelboMainWinX* main = GetMainFrame();
    return main && main->IsActive() && main->GetDocHost() && main->GetDocHost()->GetActiveChild() == this;
}

void BrowseWinClient::ShowFolderRow(FolderId folder, const DocKey& rowKey, bool focus)
{
    if (FolderRoleOf(m_folderPane).GetCurrentFolder() != folder)
        FolderRoleOf(m_folderPane).ShowFolder(std::set<uint32_t>(), folder);
    UpdateTitle();
    m_pendingFolder = false;
    m_pendingMessage = false;
    if (rowKey.IsEmpty()) {
        ListRoleOf(m_listPane).ShowFolder(folder, false, false, false, false);
        return;
    }
    ListRoleOf(m_listPane).OpenFolderAt(folder, rowKey, -1);
    int32_t position = -1;
    // The message pane gets what the list reports as current after opening, not rowKey itself, so
    // the two panes agree.
    const DocKey message = ListRoleOf(m_listPane).GetCurrentMessage(position);
    MessageRoleOf(m_messagePane).ShowMessage(message, position, 0);
    if (focus)
        ActivatePane(m_messagePane);
}
