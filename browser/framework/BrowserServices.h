// The services of other subsystems that browse windows call and that are not built
// yet: each is a function the subsystem installs when it lands. Until then the
// commands that need one stay disabled, and the look-ups find nothing.
#pragma once

#include "store/Document.h"
#include "store/FolderServices.h"
#include "ui/CommandIds.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class ArticleList;
class BitSet;
class BrowseWin;
class BrowseWinClient;
class wxWindow;

// The search object of a browse window (its window and its hits).
class BrowseSearch {
public:
    virtual ~BrowseSearch() = default;
    // Shows the search window, creating it on first use.
    virtual void Show() = 0;
    // Steps to the next hit, or searches on for it; false when there is none.
    virtual bool Next() = 0;
};

// What a browse window offers its global search.
class BrowseSearchHost {
public:
    virtual ~BrowseSearchHost() = default;
    // The desk-table rows of the scope's folders (0 every folder, 1 the selected
    // desks and folders, 2 the selected folders, with subfolders those below them too)
    // and the row of the current folder (-1: the current row is no folder).
    virtual BitSet GetScopeRows(int scope, bool subfolders, int& currentRow) = 0;
    // The rows of the list to test (every row, or with includeFiltered false the
    // rows its view shows) and the row of the message the window shows in it (-1:
    // none).
    virtual BitSet GetRowsToSearch(ArticleList& list, bool includeFiltered, int32_t& currentRow) = 0;
    // Shows the row of the folder's list in the window, with the focus or not.
    virtual void ShowSearchHit(ArticleList& list, int32_t row, bool focus) = 0;
    // The window's list shows only the rows of the folder (hits of the expression)
    // until the marks are cleared.
    virtual void MarkSearchHits(FolderId folder, const BitSet& rows, const std::string& expression) = 0;
    virtual bool HasSearchMarks() = 0;
    virtual void ClearSearchMarks() = 0;
    // The folder list and row of the message the window shows; false when none.
    virtual bool GetCurrentMessage(FolderId& folder, int32_t& row) = 0;
    // The active document window while the main window is the active window.
    virtual bool IsSearchHostActive() = 0;
    virtual wxWindow* GetSearchHostWindow() = 0;
};

struct BrowserServices {
    // Commands CM_GLOBALSEARCH and CM_GOTONEXTFOUNDMSG.
    std::function<std::unique_ptr<BrowseSearch>(BrowseWin& window)> makeSearch;
    // Command CM_FILTERS: brings an open filters window of the kind forward (false when
    // none is open), or opens a new one (the Usenet one for the folder).
    std::function<bool(bool usenet)> bringFiltersWindow;
    std::function<void(bool usenet, FolderId folder)> openFiltersWindow;
    // Command CM_MSGVIEWMANAGE: the views manager at the view index.
    std::function<void(wxWindow* parent, int viewIndex)> runViewsManager;
    // Command CM_DEFAULTGROUPPROPS: the default folder properties on the pages named ("12458|13428").
    std::function<void(wxWindow* parent, const std::string& pages)> runDefaultGroupProps;
    // Command CM_NEWFOLDER: the new-folder dialog (type 0, no path) for the desks and parent.
    std::function<void(wxWindow* parent, const std::set<uint32_t>& desks, FolderId parentFolder)> runNewFolderDlg;
    // Bookmarks of a browse client.
    std::function<void(BrowseWinClient& client, const std::string& name, uint32_t desk, FolderId folder,
                       const std::string& messageId)>
        addBookmark;
    std::function<void(BrowseWinClient& client)> newBookmark;
    // A new desk made without a browse window; 0 when cancelled.
    std::function<uint32_t()> runNewDesk;
    // The message with that Message-ID in the scope (0: none), widened as the flag
    // and the settings say; the look-up reports a message it cannot find.
    std::function<DocKey(const std::string& messageId, FolderId scope, bool flag)> findMessageById;
};

// The installed services (one set for the program).
BrowserServices& GetBrowserServices();

// The filters window of the kind (the Usenet one for the folder): an open one comes
// forward unless newWindow; false when the filter windows are not installed.
bool ShowFiltersWindow(bool usenet, FolderId folder, bool newWindow);

// The article with that number in the group on the server of that host (the folders
// subscribed to the group are searched); empty when none has it. messageId, when
// given, receives its Message-ID.
DocKey FindMessageByNumber(const std::string& host, const std::string& group, uint32_t number,
                           std::string* messageId = nullptr);
