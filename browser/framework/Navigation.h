// The program-wide ways to browse windows: find the most recent one, open a new one,
// show a folder, a message or a saved view state in the right one.
#pragma once

#include "browser/framework/ViewState.h"

#include <set>
#include <string>

class BrowseWin;

// The most recently active browse window; null when none.
BrowseWin* FindBrowseWin();
void OpenNewBrowser();
// A new browser for the view state; with an empty location and no browser, one from
// the window class's defaults; an empty location from the active browser starts where
// that one is.
void OpenBrowserForViewState(const BrowserViewState& viewState);
void ShowFolderInBrowser(const std::set<uint32_t>& desks, FolderId folder, bool focus, bool reuse);
// folder: the scope of the look-up (0: the most recent browser's current folder).
void OpenMessageById(const std::string& messageId, FolderId folder, bool flag);
// The article with that number in the group on the host's server, shown in a browse
// window; false (nothing shown) when no folder holds it.
bool OpenMessageByNumber(const std::string& host, const std::string& group, uint32_t number);
// Shows the location with the message pane focused: in the window (or the most
// recent), or in a new one when asked for or when there is none.
void GoToLocation(const MessageLocation& location, bool forceNew, bool reuse, BrowseWin* window);
void OpenViewState(const BrowserViewState& viewState);
// The desks of the most recent browser's folder pane selection; the set is left as
// it is without a browser.
void GetBrowserSelectedDesks(std::set<uint32_t>& desks);
// The new desk's UID, 0 when the user cancelled.
uint32_t CreateDeskInBrowser();
// The first browser, in window order, that still shows the place it was opened for
// and shows the location.
BrowseWin* FindBrowserShowing(const MessageLocation& location);

// Registers the application's handler of message positions (PositionAtMsgEvent).
void InstallBrowseNavigation();
