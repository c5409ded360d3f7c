/*
 * Turns requests to show a folder, a message, a location or a saved state into calls on a browse
 * window. The recent browser is looked up through the main window's document host, and both the
 * main window and the browser may be missing. Look-ups by Message-ID or number become a
 * MessageLocation and go through GoToLocation, which ignores an empty one and either drives a
 * window or hands over to OpenBrowserForViewState. The handlers installed at the end feed message
 * positions into that same path.
 */
#include "browser/framework/Navigation.h"

#include "browser/framework/BrowseWin.h"
#include "browser/framework/BrowserServices.h"
#include "browser/DeskIds.h"
#include "sessions/MsgTask.h"
#include "settings/Params.h"
#include "shell/app/AppEvents.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"

namespace navigation {

DocWindowHost* Host()
{
    PelboMainWinX* main = PelboMainWinX::Get();
    return main ? main->GetDocHost() : nullptr;
}

bool IsActiveWindow(NewsMDIChild* window)
{
    DocWindowHost* host = Host();
    return host && window && host->GetActiveChild() == window;
}

BrowseWin* OpenBrowser(const BrowserViewState& viewState, BrowseWinClient* source)
{
    auto* window = new BrowseWin(viewState, source);
    // A window that could not be created is deleted here, so callers get either a created window
    // or null.
    if (!window->Create(wxDefaultPosition, wxDefaultSize, false)) {
        delete window;
        return nullptr;
    }
    return window;
}

} // namespace navigation

BrowseWin* FindBrowseWin()
{
    DocWindowHost* host = navigation::Host();
    return host ? dynamic_cast<BrowseWin*>(host->FindChildOfType(typeid(BrowseWin))) : nullptr;
}

void OpenNewBrowser()
{
    BrowserViewState state;
    state.Clear();
    OpenBrowserForViewState(state);
}

void OpenBrowserForViewState(const BrowserViewState& viewState)
{
    const bool empty = viewState.location.IsEmpty();
    BrowseWin* recent = FindBrowseWin();
    if (!empty || recent) {
        BrowserViewState state = viewState;
        // A new browser opened from the active one starts where that one is.
        if (empty && navigation::IsActiveWindow(recent))
            state = recent->GetViewState();
        // The recent browser's client is passed as the source even when the state was not copied
        // from that browser.
        navigation::OpenBrowser(state, recent ? recent->GetBrowseClient() : nullptr);
        return;
    }
    GetBrowseWinClass().OpenWindow();
}

void ShowFolderInBrowser(const std::set<uint32_t>& desks, FolderId folder, bool focus, bool reuse)
{
    if (!FindBrowseWin() || (!reuse && GetParamBool(PRM_URL_OpenNewBrowser)))
        OpenNewBrowser();
    // Looked up again because OpenNewBrowser returns nothing; null here means that no browser
    // could be opened.
    BrowseWin* window = FindBrowseWin();
    if (!window)
        return;
    window->ShowFolder(desks, folder);
    if (focus)
        window->Activate();
}

void OpenMessageById(const std::string& messageId, FolderId folder, bool flag)
{
    BrowseWin* recent = FindBrowseWin();
    FolderId scope = folder;
    // FolderRoleOf answers 0 for a pane without the folder role, so the scope can still be 0 after
    // this.
    if (!scope && recent)
        scope = FolderRoleOf(recent->GetBrowseClient()->GetFolderPane()).GetCurrentFolder();
    const auto& find = GetBrowserServices().findMessageById;
    MessageLocation location;
    location.FromKey(find ? find(messageId, scope, flag) : DocKey(), messageId);
    // The flag also serves as GoToLocation's reuse argument, so a true flag overrides the setting
    // that opens a new browser.
    GoToLocation(location, false, flag, recent);
}

bool OpenMessageByNumber(const std::string& host, const std::string& group, uint32_t number)
{
    // The location names the article by its Message-ID: without one it would name
    // only the folder, and the browser would show the folder's first row.
    std::string messageId;
    MessageLocation location;
    location.FromKey(FindMessageByNumber(host, group, number, &messageId), messageId);
    if (location.IsEmpty())
        return false;
    GoToLocation(location, false, false, nullptr);
    return true;
}

void GoToLocation(const MessageLocation& location, bool forceNew, bool reuse, BrowseWin* window)
{
    if (location.IsEmpty())
        return;
    if (!window)
        window = FindBrowseWin();
    BrowserViewState state;
    state.Clear();
    // The window's focus state is the base, so whatever is not replaced below carries over to the
    // new place.
    if (window)
        state = window->GetBrowseClient()->GetFocusState();
    state.focusPane = BrowserViewState::FOCUS_MESSAGE;
    state.location = location;
    // A top row copied from the window would belong to the list it showed before; -1 asks for
    // none.
    state.topRow = -1;
    // From one of several browsers, the location goes into a browser already open.
    DocWindowHost* host = navigation::Host();
    // With two browsers open and one of them active, forceNew turns false and the location goes to
    // the window unless the setting below asks for a new one. With a single browser the count is
    // 1, forceNew stays true and a second one opens.
    if (forceNew && host && dynamic_cast<BrowseWin*>(host->GetActiveChild()) && BrowseWinCount() > 1)
        forceNew = false;
    if (forceNew || !window || (!reuse && GetParamBool(PRM_URL_OpenNewBrowser))) {
        OpenBrowserForViewState(state);
        return;
    }
    window->GoToViewState(state, 0, 0);
    window->Activate();
}

void OpenViewState(const BrowserViewState& viewState)
{
    BrowseWin* window = nullptr;
    if (viewState.window == BrowserViewState::WINDOW_RECENT)
        window = FindBrowseWin();
    else if (viewState.window == BrowserViewState::WINDOW_SHOWING)
        window = FindBrowserShowing(viewState.location);
    if (!window) {
        OpenBrowserForViewState(viewState);
        return;
    }
    // A window found by WINDOW_SHOWING already shows the location, so it is only brought forward
    // and keeps its state.
    if (viewState.window != BrowserViewState::WINDOW_SHOWING)
        window->GoToViewState(viewState, 0, 1);
    window->Activate();
}

void GetBrowserSelectedDesks(std::set<uint32_t>& desks)
{
    if (BrowseWin* window = FindBrowseWin())
        window->GetSelectedDesks(desks);
}

uint32_t CreateDeskInBrowser()
{
    // An open browser makes the desk itself. The installed service is asked only without one, and
    // 0 is returned when that is not installed either.
    if (BrowseWin* window = FindBrowseWin())
        return window->CreateDesk();
    const auto& runNewDesk = GetBrowserServices().runNewDesk;
    return runNewDesk ? runNewDesk() : 0;
}

BrowseWin* FindBrowserShowing(const MessageLocation& location)
{
    DocWindowHost* host = navigation::Host();
    if (!host)
        return nullptr;
    // Document windows of other kinds fail the cast and are skipped.
    for (NewsMDIChild* child : host->GetWindows())
        if (auto* window = dynamic_cast<BrowseWin*>(child); window && window->IsShowing(location))
            return window;
    return nullptr;
}

void InstallBrowseNavigation()
{
    SetPositionAtMsgHandler([](const std::string& text) {
        MessageLocation location;
        location.FromText(text);
        GoToLocation(location, false, false, nullptr);
    });
    // An article fetched by its Message-ID is shown where it was stored.
    SetStoredArticleShower([](FolderId folder, const std::string& messageId) {
        // The folder and Message-ID travel as text in an event instead of being shown directly
        // from here.
        PostPositionAtMsgEvent(FormatDeskTarget(0, folder, messageId));
    });
}
