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

class BrowseWin;
class BrowseWinClient;
class wxWindow;

// The search object of a browse window (its window and its hits).
class BrowseSearch {
public:
    virtual ~BrowseSearch() = default;
    // Shows the search window, creating it on first use.
    virtual void Show() = 0;
    // Steps to the next hit; false when there is none.
    virtual bool Next() = 0;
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

// The article with that number in the group of the server; empty until the article
// lists answer such look-ups.
DocKey FindMessageByNumber(const std::string& host, const std::string& group, uint32_t number);
