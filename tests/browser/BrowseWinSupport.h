// Browse windows for the tests of panes that live in one.
#pragma once

#include "articles/ArticleList.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"
#include "browser/list/ArticleListPane.h"

namespace browsetest {

// A new browse window of the main frame whose client is laid out at the size given;
// null when none opened.
inline BrowseWin* OpenLaidOutBrowser(int width, int height)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    if (window) {
        window->GetBrowseClient()->SetSize(0, 0, width, height);
        window->GetBrowseClient()->DoLayout();
    }
    return window;
}

// The window's message list showing the folder; null when the window has no message
// list or the folder did not open in it.
inline ArticleListPane* ShowFolderInListPane(BrowseWin* window, FolderId folder)
{
    auto* pane = window ? dynamic_cast<ArticleListPane*>(window->GetBrowseClient()->GetListPane()) : nullptr;
    return pane && pane->ShowFolder(ArticleList::MakeKey(folder), false, false, false, false) ? pane : nullptr;
}

} // namespace browsetest
