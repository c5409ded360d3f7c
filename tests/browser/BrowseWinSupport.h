// Browse windows for the tests of panes that live in one.
#pragma once

#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"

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

} // namespace browsetest
