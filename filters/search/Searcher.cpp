/*
 * Keeps the state of one window's global search: Start turns a scope into an ordered list of
 * folders, NextFolder steps through it, and AddHit records rows against the folder reached. Hits
 * name their folder by its index, so an entry whose folder goes stays in place with a negative
 * row. Start rebuilds that list but leaves the hits alone, so ClearHits has to go with a new run.
 * OnDocChange renumbers rows as documents change, and the result list keeps no texts but asks
 * DescribeHit for each cell.
 */
#include "filters/search/Searcher.h"

#include "articles/ArticleRow.h"
#include "base/RowMap.h"
#include "browser/framework/BrowseWin.h"
#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "content/MsgHeader.h"
#include "filters/search/SearchDlg.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <wx/settings.h>
#include <wx/wupdlock.h>

namespace searcher {

constexpr int32_t kRowsChanged = 1;
// What a hit of a folder that went shows as its folder.
constexpr const char* kDeletedFolder = "deleted";

XmlRegistrar<SearchResultList, FListCtrlXmlHandler> g_registrar("SearchResultList");

// Every browse window gets its search.
struct Registration {
    Registration()
    {
        GetBrowserServices().makeSearch = [](BrowseWin& window) -> std::unique_ptr<BrowseSearch> {
            return std::make_unique<Searcher>(static_cast<BrowseSearchHost&>(window));
        };
    }
} g_registration;

} // namespace searcher

// ---- ListRowSearch -----------------------------------------------------------------

ListRowSearch::ListRowSearch(ArticleList& list, int32_t row) : m_list(list), m_row(row)
{
    // Read without the header; subject and author wait for ReadHeader, so a search that never asks
    // for them does not load them.
    const ArticleRow record = list.GetRow(row, false);
    m_mail = record.mail;
    m_hasBody = record.HasBody();
    // The count is unsigned, so a negative size must become 0 rather than a huge number.
    m_lines = record.size > 0 ? uint32_t(record.size) : 0;
}

void ListRowSearch::ReadHeader()
{
    if (m_headerRead)
        return;
    // Set before the read, so a row without a header is not asked for again and keeps its empty
    // texts.
    m_headerRead = true;
    const ArticleRow record = m_list.GetRow(m_row, true);
    if (record.header) {
        // In the ANSI page, as the search's words are.
        m_subject = RowTextToAnsi(record.header->GetSubject(), record.locale);
        m_from = RowTextToAnsi(record.header->GetAuthor(), record.locale);
    }
}

// Defined here because the unique_ptr needs the complete Message type to delete it.
ListRowSearch::~ListRowSearch() = default;

// The row's flag is tested first, so no message is fetched for a row without a body.
bool ListRowSearch::IsBodyStored() { return m_hasBody && GetMessage().IsStored(); }

Message& ListRowSearch::GetMessage()
{
    if (!m_message)
        m_message = m_list.GetMessage(m_row);
    // An empty message stands in when the list has none, because the caller gets a reference. It
    // is kept, so later calls return the same object and do not ask the list again.
    if (!m_message)
        m_message = std::make_unique<Message>();
    return *m_message;
}

// ---- Searcher ----------------------------------------------------------------------

Searcher::Searcher(BrowseSearchHost& host) : m_host(host) {}

Searcher::~Searcher()
{
    if (m_dialog) {
        SearchDlg* dialog = m_dialog;
        // Cleared before Abandon, so a call back into this object meanwhile finds no dialog.
        m_dialog = nullptr;
        dialog->Abandon();
    }
}

void Searcher::OpenDialog()
{
    if (m_dialog) {
        m_dialog->Bring();
        return;
    }
    m_dialog = new SearchDlg(*this);
}

bool Searcher::Next()
{
    if (GoToNextHit())
        return true;
    // A search that collected every hit has shown its last one.
    if ((m_lastMode == 3 || m_lastMode == 4) && !m_hits.empty())
        return false;
    // Otherwise the last search goes on from the message shown, in its dialog; a
    // dialog opened for it closes at the hit. With nothing searched yet the dialog
    // stays open for an expression.
    const bool wasOpen = m_dialog != nullptr;
    OpenDialog();
    if (m_dialog)
        m_dialog->RepeatSearch(!wasOpen);
    return true;
}

// Chooses the folders by mode. Modes 1 and 2 begin at the current row and differ in whether that
// row is kept, mode 4 takes it alone, and the other modes take the whole scope. With scope rows 2,
// 5 and 7 and current row 5, mode 1 leaves 5 and 7, mode 2 leaves 7, mode 4 leaves 5 and mode 0
// leaves all three.
void Searcher::Start(int scope, bool subfolders, int mode)
{
    m_lastMode = mode;
    int currentRow = -1;
    BitSet rows = m_host.GetScopeRows(scope, subfolders, currentRow);
    if (mode == 4) {
        // Without a current row the set stays empty, and NextFolder returns 0 at once.
        rows = BitSet();
        if (currentRow >= 0)
            rows.Set(currentRow);
    } else if ((mode == 1 || mode == 2) && currentRow >= 0 && rows.Test(currentRow)) {
        // Reached only when the current row belongs to the scope; otherwise modes 1 and 2 search
        // the whole scope.
        for (int row = 0; row < currentRow; ++row)
            rows.Clear(row);
        if (mode == 2)
            rows.Clear(currentRow);
    }
    // Folder rows only, each folder once at its first row.
    m_folders.clear();
    DeskTable* table = m_desks.GetDeskTable();
    std::vector<FolderId> seen;
    BitSetIterator it(rows);
    for (int row; (row = it.Next()) != BitSetIterator::End;) {
        const DeskRowInfo info = table ? table->GetRowInfo(row) : DeskRowInfo();
        if (info.kind != 1 || std::find(seen.begin(), seen.end(), FolderId(info.id)) != seen.end())
            continue;
        seen.push_back(FolderId(info.id));
        m_folders.push_back({row, FolderId(info.id)});
    }
    m_validFolders = int(m_folders.size());
    // One before the first entry, because NextFolder increments before it looks.
    m_folderIndex = -1;
}

FolderId Searcher::NextFolder()
{
    // Entries whose folder went since Start have a negative row and are passed over.
    while (++m_folderIndex < int(m_folders.size()))
        if (m_folders[size_t(m_folderIndex)].row >= 0)
            return m_folders[size_t(m_folderIndex)].folder;
    // Set back to the size, so further calls after the end return 0 again without the index
    // running on.
    m_folderIndex = int(m_folders.size());
    return 0;
}

BitSet Searcher::RowsToSearch(ArticleList& list, bool fromStart, bool includeFiltered)
{
    int32_t current = -1;
    BitSet rows = m_host.GetRowsToSearch(list, includeFiltered, current);
    // With the current row at 4, rows 0 to 4 go and testing starts at 5; at -1 the loop clears
    // nothing.
    if (!fromStart)
        for (int32_t row = 0; row <= current; ++row)
            rows.Clear(row);
    return rows;
}

// The hit belongs to the folder NextFolder returned last, so a row must be added before the next
// folder is asked for.
void Searcher::AddHit(int32_t row) { m_hits.push_back({m_folderIndex, row}); }

void Searcher::ClearHits()
{
    m_hits.clear();
    m_current = -1;
    m_visited = false;
}

void Searcher::GoToHit(int index, bool focus)
{
    if (index < 0 || index >= int(m_hits.size()))
        return;
    // Set even when the folder has gone, so GoToNextHit moves past this hit the next time instead
    // of staying on it.
    m_visited = true;
    const Hit& hit = m_hits[size_t(index)];
    const FolderEntry& entry = m_folders[size_t(hit.folder)];
    if (entry.row < 0)
        return;
    ArticleListView view(ArticleList::MakeKey(entry.folder), true, false);
    if (ArticleList* list = view.GetArticleList(); list && hit.row < list->GetRowCount())
        m_host.ShowSearchHit(*list, hit.row, focus);
}

// Marks all hits in the folder of the given hit, not that hit alone, because the host takes one
// set of rows for the folder.
void Searcher::MarkFolderHits(int index, const std::string& expression)
{
    if (index < 0 || index >= int(m_hits.size()))
        return;
    const int folder = m_hits[size_t(index)].folder;
    const FolderEntry& entry = m_folders[size_t(folder)];
    if (entry.row < 0)
        return;
    BitSet rows;
    for (const Hit& hit : m_hits)
        if (hit.folder == folder)
            rows.Set(hit.row);
    m_host.MarkSearchHits(entry.folder, rows, expression);
}

void Searcher::DescribeHit(ArticleListView& view, int index, std::string& folderName, std::string& subject)
{
    folderName.clear();
    subject.clear();
    if (index < 0 || index >= int(m_hits.size()))
        return;
    const Hit& hit = m_hits[size_t(index)];
    const FolderEntry& entry = m_folders[size_t(hit.folder)];
    if (entry.row < 0) {
        folderName = searcher::kDeletedFolder;
        return;
    }
    const DocKey key = ArticleList::MakeKey(entry.folder);
    ArticleList* list = view.GetArticleList();
    // The caller's view is attached again only when it shows another folder, so neighbouring hits
    // of one folder share the open list.
    if (!list || !(list->GetDocKey() == key)) {
        view.AttachList(key, true);
        list = view.GetArticleList();
    }
    if (!list)
        return;
    folderName = list->GetFolderName();
    if (hit.row >= 0 && hit.row < list->GetRowCount()) {
        const ArticleRow row = list->GetRow(hit.row, true);
        if (row.header)
            subject = row.header->GetSubject();
    }
}

// Takes the selection in the result list as the current hit before answering, so stepping goes on
// from the row the user picked. With three hits and current hit 2 the answer is true until a hit
// has been shown and false afterwards.
bool Searcher::HasNextHit()
{
    if (m_list) {
        const long selected = m_list->GetFirstSelected();
        if (selected >= 0)
            m_current = int(selected);
    }
    if (m_current < 0 || m_hits.empty())
        return false;
    // A hit not shown yet is the next one.
    return m_current < int(m_hits.size()) - 1 || (!m_visited && m_current < int(m_hits.size()));
}

bool Searcher::GoToNextHit()
{
    if (!HasNextHit())
        return false;
    // Before anything has been shown the current hit is itself the next one, so the index must not
    // move yet.
    if (m_visited)
        ++m_current;
    if (m_list)
        m_list->SelectAndShowItem(m_current);
    GoToHit(m_current, false);
    return true;
}

void Searcher::SaveListState(long top, long selected)
{
    m_savedTop = top;
    m_savedSelected = selected;
}

// Finds the folder's first row, the same one Start picks; -1 when the folder has none or there is
// no table.
int Searcher::FindFolderRow(FolderId folder) const
{
    DeskTable* table = m_desks.GetDeskTable();
    if (!table)
        return -1;
    for (int row = 0; row < table->GetRowCount(); ++row) {
        const DeskRowInfo info = table->GetRowInfo(row);
        if (info.kind == 1 && FolderId(info.id) == folder)
            return row;
    }
    return -1;
}

// Keeps the hits on their messages when rows move. A change in an article list renumbers or drops
// the hits of that folder; a change in the desk table renumbers the folder entries and drops the
// hits of folders that went.
void Searcher::OnDocChange(const DocKey& key, int32_t hint, int32_t, intptr_t data)
{
    if (hint != searcher::kRowsChanged || !data)
        return;
    // For this hint the data is a pointer to the row map, which gives a row's new number, or one
    // below 0 when the row went.
    const RowMap& map = *reinterpret_cast<const RowMap*>(data);
    std::vector<bool> gone(m_hits.size(), false);
    int removed = 0;
    if (key.GetKind() == DK_ArticleList) {
        for (size_t i = 0; i < m_hits.size(); ++i) {
            Hit& hit = m_hits[i];
            const FolderEntry& entry = m_folders[size_t(hit.folder)];
            if (entry.row < 0 || entry.folder != key[2])
                continue;
            hit.row = map.Get(hit.row);
            if (hit.row < 0) {
                gone[i] = true;
                ++removed;
            }
        }
    } else if (key.GetKind() == DK_DeskTable) {
        FolderMgrX* folders = GetFolderMgr();
        bool anyInvalid = false;
        for (FolderEntry& entry : m_folders) {
            if (entry.row < 0)
                continue;
            entry.row = map.Get(entry.row);
            // The folder may have lost this row and still stand at another; its hits are kept
            // then.
            if (entry.row < 0 && folders && folders->FolderExists(entry.folder))
                entry.row = FindFolderRow(entry.folder);
            if (entry.row < 0) {
                --m_validFolders;
                anyInvalid = true;
            }
        }
        if (anyInvalid)
            for (size_t i = 0; i < m_hits.size(); ++i)
                if (m_folders[size_t(m_hits[i].folder)].row < 0) {
                    gone[i] = true;
                    ++removed;
                }
    } else {
        return;
    }
    // When rows were only renumbered, the number and order of the hits are the same, so the list
    // and the buttons need no update.
    if (removed == 0)
        return;
    std::unique_ptr<wxWindowUpdateLocker> frozen;
    if (m_list) {
        frozen = std::make_unique<wxWindowUpdateLocker>(m_list);
        // Read while the list's indexes still refer to the old hits.
        const long selected = m_list->GetFirstSelected();
        if (selected >= 0)
            m_current = int(selected);
    }
    int before = 0;
    std::vector<Hit> kept;
    kept.reserve(m_hits.size() - size_t(removed));
    for (size_t i = 0; i < m_hits.size(); ++i) {
        if (!gone[i])
            kept.push_back(m_hits[i]);
        else if (int(i) < m_current)
            ++before;
    }
    m_hits.swap(kept);
    // Of five hits with 3 current, let 1 and 3 go: one removed hit lay before, so the current
    // index becomes 2, which is now the old hit 4. If nothing follows, the next line falls back to
    // the last hit, or to -1 when none is left.
    m_current -= before;
    m_current = std::min(m_current, int(m_hits.size()) - 1);
    if (m_list) {
        // The new count comes first, so the index selected next lies within the shorter list.
        m_list->SyncCount();
        if (m_current >= 0)
            m_list->SelectAndShowItem(m_current);
        m_list->Refresh();
    }
    if (m_dialog)
        m_dialog->UpdateResultButtons();
}

// ---- SearchResultList --------------------------------------------------------------

SearchResultList::~SearchResultList()
{
    // The run may have been bound to another list since, whose registration must stay.
    if (m_searcher && m_searcher->GetResultList() == this)
        m_searcher->SetResultList(nullptr);
}

void SearchResultList::BindRun(Searcher& searcher)
{
    m_searcher = &searcher;
    const int folderWidth = ConvertDialogToPixels(wxSize(GetParamInt(PRM_Search_ResultsColWidths), 0)).x;
    if (GetColumnCount() >= 2) {
        SetColumnWidth(0, folderWidth);
        const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        // The subject column gets what the folder column and a vertical scroll bar leave.
        // GetMetric can return -1 where the metric is unknown, hence the inner limit at 0.
        SetColumnWidth(1, std::max(0, GetClientSize().x - folderWidth - std::max(0, scrollBar)));
    }
    SetStretchColumn(1);
    searcher.SetResultList(this);
    SyncCount();
    if (!searcher.GetHits().empty()) {
        // Hits may have gone since the selection was saved, so it is brought into range. The test
        // for an empty run must come first, as the upper bound would be -1.
        const long selected = std::clamp(searcher.GetSavedSelection(), 0L, long(searcher.GetHits().size()) - 1);
        SelectAndShowItem(selected);
        searcher.SetCurrentHit(int(selected));
    }
}

void SearchResultList::UnbindRun()
{
    if (!m_searcher)
        return;
    // GetFirstSelected returns -1 without a selection; the first row is saved then.
    if (GetItemCount() > 0)
        m_searcher->SaveListState(GetTopItem(), std::max(0L, GetFirstSelected()));
    if (GetColumnCount() >= 1)
        SetParamInt(PRM_Search_ResultsColWidths, ConvertPixelsToDialog(wxSize(GetColumnWidth(0), 0)).x);
    m_searcher->SetResultList(nullptr);
    m_searcher = nullptr;
    m_view.CloseList();
}

void SearchResultList::Empty()
{
    DeleteAllItems();
    SetItemCount(0);
    if (m_searcher)
        m_searcher->ClearHits();
}

void SearchResultList::SyncCount()
{
    if (m_searcher)
        SetItemCount(long(m_searcher->GetHits().size()));
}

// Called as cells are drawn. The view is mutable so that this const method can attach it to the
// folder of the hit asked for.
wxString SearchResultList::OnGetItemText(long item, long column) const
{
    if (!m_searcher)
        return wxString();
    std::string folder, subject;
    m_searcher->DescribeHit(m_view, int(item), folder, subject);
    return AnsiToWx(column == 0 ? folder : subject);
}
