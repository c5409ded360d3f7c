// The global search of one browse window: the folders a search visits, the hits it
// found (kept after its dialog closes), the current hit, the search dialog and its
// result list. It follows every document change so that the hits stay on their
// messages when rows are renumbered and leave with their folders.
#pragma once

#include "articles/ArticleList.h"
#include "browser/DeskTable.h"
#include "browser/framework/BrowserServices.h"
#include "filters/SearchTarget.h"
#include "store/Document.h"
#include "ui/controls/ListCtrl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SearchDlg;
class SearchResultList;

// One row of a folder's list as the search tests it: the stored message when its
// body is here, else the row's subject, author and line count.
class ListRowSearch : public SearchArticle {
public:
    ListRowSearch(ArticleList& list, int32_t row);
    ~ListRowSearch() override;

    bool IsMail() const { return m_mail; }
    bool IsBodyStored() override;
    Message& GetMessage() override;
    // The row's own subject and author (read when first asked).
    std::string GetSubject() override
    {
        ReadHeader();
        return m_subject;
    }
    std::string GetFrom() override
    {
        ReadHeader();
        return m_from;
    }
    uint32_t GetLineCount() override { return m_lines; }

private:
    void ReadHeader();

    ArticleList& m_list;
    int32_t m_row;
    bool m_mail = false;
    bool m_hasBody = false;
    bool m_headerRead = false;
    std::string m_subject;
    std::string m_from;
    uint32_t m_lines = 0;
    std::unique_ptr<Message> m_message;
};

// The scopes of a search (the radio box of the dialog).
enum class SEARCHSCOPE : int { ALL = 0, DESKS = 1, FOLDERS = 2 };

class Searcher : public GlobalView, public BrowseSearch {
public:
    struct FolderEntry {
        int row;  // desk-table row; below 0 once the folder went
        FolderId folder;
    };
    struct Hit {
        int folder;  // index into the folder vector
        int32_t row;
    };

    explicit Searcher(BrowseSearchHost& host);
    ~Searcher() override;

    BrowseSearchHost& GetHost() const { return m_host; }

    // BrowseSearch: Edit > Search... and Search Next (the next hit found, else the
    // last search again from the message shown; false after the last hit of a
    // search that collected them all).
    void Show() override { OpenDialog(); }
    bool Next() override;

    // Brings the dialog forward, making it on first use.
    void OpenDialog();
    SearchDlg* GetDialog() const { return m_dialog; }
    // The dialog closes (it is destroyed by its caller).
    void ForgetDialog() { m_dialog = nullptr; }

    // Prepares the folders of a search (mode 0 to 4, as the dialog's start buttons).
    void Start(int scope, bool subfolders, int mode);
    // The next folder still there; 0 after the last.
    FolderId NextFolder();
    // The rows of the list to test: every row, or those its view shows; without
    // fromStart the rows up to the message the window shows are left out.
    BitSet RowsToSearch(ArticleList& list, bool fromStart, bool includeFiltered);
    void AddHit(int32_t row);
    void GoToHit(int index, bool focus);
    void MarkFolderHits(int index, const std::string& expression);
    // The folder's name ("deleted" when it went) and the row's subject.
    void DescribeHit(ArticleListView& view, int index, std::string& folderName, std::string& subject);
    bool HasNextHit();
    bool GoToNextHit();
    bool HasFoldersLeft() const { return m_validFolders > 0; }
    bool HostHasMarks() { return m_host.HasSearchMarks(); }
    void ClearHostMarks() { m_host.ClearSearchMarks(); }
    bool IsHostActive() { return m_host.IsSearchHostActive(); }

    // The result list.
    void SetResultList(SearchResultList* list) { m_list = list; }
    SearchResultList* GetResultList() const { return m_list; }
    void SaveListState(long top, long selected);
    long GetSavedSelection() const { return m_savedSelected; }
    // Every hit goes (a new search).
    void ClearHits();

    const std::vector<FolderEntry>& GetFolders() const { return m_folders; }
    int GetFolderIndex() const { return m_folderIndex; }
    const std::vector<Hit>& GetHits() const { return m_hits; }
    int GetCurrentHit() const { return m_current; }
    void SetCurrentHit(int index) { m_current = index; }
    bool IsVisited() const { return m_visited; }
    int CountValidFolders() const { return m_validFolders; }

    void OnDocChange(const DocKey& key, int32_t hint, int32_t value, intptr_t data) override;

private:
    int FindFolderRow(FolderId folder) const;

    BrowseSearchHost& m_host;
    DeskTableDocView m_desks;
    SearchDlg* m_dialog = nullptr;
    SearchResultList* m_list = nullptr;
    std::vector<FolderEntry> m_folders;
    int m_validFolders = 0;
    int m_folderIndex = -1;
    std::vector<Hit> m_hits;
    int m_current = -1;
    bool m_visited = false;
    int m_lastMode = -1;  // of the last Start; -1 before any
    long m_savedTop = 0;
    long m_savedSelected = 0;
};

// The hits of the search dialog: the folder and the subject of each, drawn from the
// run on demand.
class SearchResultList : public FListCtrl {
public:
    SearchResultList() = default;
    ~SearchResultList() override;

    // The columns (the folder column's width from [Search] ResultsColWidths in
    // dialog units) and the run's hits; the saved selection comes back.
    void BindRun(Searcher& searcher);
    // The run keeps the top and selected rows; the folder column's width goes to
    // the settings.
    void UnbindRun();
    // Every item goes, and the run's hits with them.
    void Empty();
    // The item count follows the run's hits.
    void SyncCount();
    Searcher* GetSearcher() const { return m_searcher; }

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long) const override { return -1; }

private:
    Searcher* m_searcher = nullptr;
    mutable ArticleListView m_view;
};
