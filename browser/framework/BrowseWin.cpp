/*
 * Builds the message browser out of a document window and a client that holds three panes, and
 * routes commands and navigation between them. A window is counted in Create and uncounted once,
 * and that shared count decides whether a browser may close. The client gets its first place while
 * it is being constructed. Later moves go through the folder pane, then the list, then the message
 * pane, either at once or through pending flags that idle time works off. Events the client does
 * not handle are offered to the folder pane, with a global pointer stopping them from going round
 * in circles.
 */
#include "browser/framework/BrowseWin.h"
#include "articles/ui/EmptyTrash.h"
#include "articles/views/ProgramUndoList.h"

#include "base/Broadcast.h"
#include "base/UiStrings.h"
#include "browser/DeskMgr.h"
#include "browser/framework/Navigation.h"
#include "settings/Params.h"
#include "settings/XmlTree.h"
#include "store/FolderMgr.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppSteps.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cstdio>

#include <wx/utils.h>

namespace browsewin {

// Goes up in BrowseWin::Create and down in BrowseWin::Uncount; each window's m_counted flag keeps
// the two in step.
int g_count = 0;
// What View > Shorten Subjects switched to.
constexpr uint32_t kMsgSubjectsShortened = 21383;
constexpr uint32_t kMsgSubjectsWhole = 21384;
// Search Next after the last hit of a search that collected them all.
constexpr uint32_t kMsgNoFurtherHit = 21531;

constexpr MenuBarRow kBrowserMenuBar[] = {
    {"MENU_FILE_BROWSER", 10083},    {"MENU_EDIT_BROWSER", 10084},     {"MENU_VIEW_BROWSER", 12210},
    {"MENU_ACTION_BROWSER", 12211},  {"MENU_NAVIGATE_BROWSER", 10090}, {"MENU_GROUP_BROWSER", 10091},
    {"MENU_MESSAGE_BROWSER", 10092}, {"MENU_BOOKMARKS_BROWSER", 20616}, {"MENU_OPTIONS_BROWSER", 10087},
    {"MENU_HELP", 10089},
    {nullptr, 0},
};

// Tab of each pane: the command it sends, the label of its pane-selection command.
constexpr TabsWinEntry kTabs[] = {
    {CMD_SELECT_FOLDER_PANE, CMD_TAB_FOLDER_PANE},
    {CMD_SELECT_LIST_PANE, CMD_TAB_LIST_PANE},
    {CMD_SELECT_MESSAGE_PANE, CMD_TAB_MESSAGE_PANE},
};

constexpr char kFolderPropsPages[] = "12458|13428";

// The commands of the message pane's display, answered by the message pane.
constexpr int kDisplayCommands[] = {CM_WORDWRAP,           CM_FIXEDFONT,      CM_PROPORTIONALFONT, CM_FIXEDFONTTOGGLE,
                                    CM_SHOWHEADER,         CM_HIDEQUOTEDTEXT, CM_SHOWRAWMSGTOGGLE, CM_SHOWHTMLMSGS,
                                    CM_DOWNLOADHTMLIMAGES, CM_ADVISORACTION,  CM_HIDEADVISOR};
// The list pane's previewer, filter and view commands.
constexpr int kListCommands[] = {CM_SHOWIMAGEPREVIEW, CM_MAXIMIZEIMAGEPREVIEW, CM_MSGVIEWREFRESH};
constexpr int kFirstViewCommand = CM_MSGVIEW1;
constexpr int kLastViewCommand = CM_MSGVIEW1 + 19;  // the twentieth view
constexpr int kListViewCommand = CM_MSGVIEWALL;
constexpr int kViewsMenuCommand = CM_MSGVIEWSELECT;

// The one event the client is forwarding to its folder pane: when it comes back up
// from there, it is refused instead of forwarded again.
wxEvent* g_forwarding = nullptr;

// Sent after a window has been created and after one stops counting. Each browser binds this id to
// OnBrowserCountChanged, so going from one window to two also updates the tab of the window that
// was there first.
void BroadcastCountChanged()
{
    wxCommandEvent event(wxEVT_MENU, CMD_BROWSER_COUNT_CHANGED);
    BroadcastEvent(event);
}

// Returns null when Create fails. By then Create has already raised the count, and the delete
// takes that back, because the destructor calls Uncount.
MDIDocWindow* CreateBrowseWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* node,
                              bool isNew, std::shared_ptr<void>)
{
    auto* window = new BrowseWin(node, isNew);
    if (!window->Create(position, size, maximised)) {
        delete window;
        return nullptr;
    }
    return window;
}

// A start without saved windows opens one browser from the class defaults.
void OpenDefaultBrowser() { GetBrowseWinClass().OpenWindow(); }

// The one instance that GetBrowseWinClass hands out, both to OpenDefaultBrowser and to every
// browser asked for its class.
BrowseWinMDIWinClass g_class;
// The initializer matters for its effect: it installs OpenDefaultBrowser while the program's
// globals are being set up, before any window is opened.
const MDIWinClass::DefaultWindowsOpener g_previousOpener = MDIWinClass::SetDefaultWindowsOpener(&OpenDefaultBrowser);

// Sixth in the start-up order: NZB, folder schemes, composition, update, server
// options, browser.
struct RegisterHandler {
    // Runs when the global object below is constructed, so both registrations are in place without
    // a call from elsewhere. The lambdas capture nothing and may be called at any later time.
    RegisterHandler()
    {
        RegisterGlobalCmdHandlerMaker(6, []() -> GlobalCmdEvtHandler* { return new BrowserEvtHandler; });
        // The exit's emptying of the Trash and the Junk folder, with the exit's choices.
        SetShutdownHook(ShutdownStep::EmptyTrashAndJunk, [](const ExitOptions& options) {
            EmptyTrashOnExit(options.EmptyTrash, options.TrashDaysToKeep, options.EmptyJunk, options.JunkDaysToKeep);
        });
    }
} g_registerHandler;

void EnableAlways(wxUpdateUIEvent& event) { event.Enable(true); }

} // namespace browsewin

int BrowseWinCount() { return browsewin::g_count; }

// ---- BrowseWin --------------------------------------------------------------------

BrowseWin::BrowseWin(const BrowserViewState& viewState, BrowseWinClient* source)
    : m_viewState(viewState), m_source(source)
{
}

// The node is only borrowed. Its "Target" text is read here, and the pointer is kept just long
// enough for CreateClient to pass it to the client.
BrowseWin::BrowseWin(XmlElement* node, bool isNewWindow) : m_node(node), m_isNew(isNewWindow)
{
    // Cleared first, so that a null node leaves an empty location and the client opens as a plain
    // window.
    m_viewState.Clear();
    if (node)
        m_viewState.FromText(node->GetAttr("Target"));
}

// The search was made with this window as its host, so it goes first, while the window's other
// members still exist. Uncount does nothing here if Destroy has already run.
BrowseWin::~BrowseWin()
{
    m_search.reset();
    Uncount();
}

// Can be called repeatedly: the flag lets only the first call after Create change the count. With
// two browsers open, Destroy takes the count from 2 to 1, and the destructor that follows finds
// m_counted false and leaves it at 1.
void BrowseWin::Uncount()
{
    if (!m_counted)
        return;
    m_counted = false;
    browsewin::g_count = std::max(0, browsewin::g_count - 1);
    // Nobody is left to tell while the main window goes.
    if (PelboMainWinX* main = PelboMainWinX::Get(); main && !main->IsBeingDeleted())
        browsewin::BroadcastCountChanged();
}

bool BrowseWin::Destroy()
{
    // The window leaves the host now and is deleted at idle time: it stops counting
    // at once, so that the others' close buttons are right before then.
    Uncount();
    return NewsMDIChild::Destroy();
}

// Counts the window before anything can fail and does not undo that on failure; the caller has to
// delete the window then. The search is made before the base class creates the window, so it must
// not expect a client yet.
bool BrowseWin::Create(const wxPoint& position, const wxSize& size, bool maximised)
{
    ++browsewin::g_count;
    m_counted = true;
    if (GetBrowserServices().makeSearch)
        m_search = GetBrowserServices().makeSearch(*this);
    if (!NewsMDIChild::Create(kTitle, kToolbar, "ICON_BROWSER", browsewin::kBrowserMenuBar, "ACCEL_BROWSER",
                              maximised, position, size))
        return false;
    Bind(wxEVT_CLOSE_WINDOW, &BrowseWin::OnCloseWindow, this);
    // Skip lets the base class see the size event as well, after the client has been fitted to the
    // window.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_client)
            m_client->SetSize(GetClientSize());
        event.Skip();
    });
    // The host shows only its active window: shown is active.
    Bind(wxEVT_SHOW, &BrowseWin::OnShowWindow, this);
    Bind(wxEVT_MENU, &BrowseWin::OnBrowserCountChanged, this, CMD_BROWSER_COUNT_CHANGED);
    Bind(wxEVT_MENU, &BrowseWin::OnSearch, this, CMD_SEARCH);
    Bind(wxEVT_MENU, &BrowseWin::OnSearchNext, this, CMD_SEARCH_NEXT);
    for (int id : {CMD_SEARCH, CMD_SEARCH_NEXT})
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_search != nullptr); }, id);
    // The size handler was bound only after the base class had created the window, so sizes set
    // during creation did not reach it. The client is therefore fitted once by hand.
    if (m_client)
        m_client->SetSize(GetClientSize());
    // Comes last, when this window's own handler is bound too, so it hears of the new count along
    // with the others.
    browsewin::BroadcastCountChanged();
    return true;
}

// The client's constructor already navigates and fills panes, and m_client is still null until it
// returns. Anything that calls back into the window during that time meets the null checks in the
// methods below.
void BrowseWin::CreateClient()
{
    m_client = new BrowseWinClient(this, m_viewState, m_source, m_node, m_isNew);
    SetClient(m_client);
    // The element of a restored window is gone once the restore is done.
    m_node = nullptr;
    m_source = nullptr;
}

// With one browser open the answer is false, with two it is true. It relies on Destroy lowering
// the count at once rather than at the later deletion.
bool BrowseWin::CanCloseWindow() { return BrowseWinCount() > 1; }

MDIWinClass* BrowseWin::GetMDIWinClass() const { return &GetBrowseWinClass(); }

void BrowseWin::SaveState(XmlElement& element)
{
    if (m_client)
        m_client->SaveState(element);
}

void BrowseWin::GetItemCounts(long& current, long& total)
{
    if (m_client)
        ListRoleOf(m_client->GetListPane()).GetItemCounts(current, total);
    else
        NewsMDIChild::GetItemCounts(current, total);
}

// Without a client both strings stay as the caller passed them.
void BrowseWin::GetEditMenuLabels(std::string& first, std::string& second)
{
    if (!m_client)
        return;
    GetNewestUndoTexts(*m_client->GetUndoList(), first, second);
}

// The client's choice wins over the real focus; the base class decides only when there is no
// client or the client names no window.
wxWindow* BrowseWin::GetCommandTarget(wxWindow* focus) const
{
    if (wxWindow* start = m_client ? m_client->GetCommandStart(focus) : nullptr)
        return start;
    return NewsMDIChild::GetCommandTarget(focus);
}

bool BrowseWin::GoToViewState(const BrowserViewState& viewState, int optionA, int optionB)
{
    return m_client && m_client->GoToViewState(viewState, optionA, optionB, 0);
}

void BrowseWin::ShowFolder(const std::set<uint32_t>& desks, FolderId folder)
{
    if (m_client)
        m_client->ShowFolder(desks, folder);
}

void BrowseWin::GetSelectedDesks(std::set<uint32_t>& desks)
{
    if (m_client)
        m_client->GetSelectedDesks(desks);
}

// Gives 0 when there is no client to create the desk.
uint32_t BrowseWin::CreateDesk() { return m_client ? m_client->CreateDesk() : 0; }

// Without a client the state is cleared, so the caller gets an empty location instead of
// uninitialised fields.
BrowserViewState BrowseWin::GetViewState()
{
    if (m_client)
        return m_client->GetViewState();
    BrowserViewState state;
    state.Clear();
    return state;
}

bool BrowseWin::IsShowing(const MessageLocation& location) { return m_client && m_client->IsShowing(location); }

DocKey BrowseWin::GetFolderKey() { return m_client ? m_client->GetFolderKey() : DocKey(); }

void BrowseWin::OnCloseWindow(wxCloseEvent& event)
{
    // The last browse window closes only with the program.
    if ((CanCloseWindow() && Validate() && TransferDataFromWindow()) || !event.CanVeto())
        Destroy();
    else
        event.Veto();
}

// The list pane learns from show and hide events whether its window is the active one.
void BrowseWin::OnShowWindow(wxShowEvent& event)
{
    if (m_client)
        ListRoleOf(m_client->GetListPane()).SetWindowActive(event.IsShown());
    event.Skip();
}

void BrowseWin::OnBrowserCountChanged(wxCommandEvent& event)
{
    // The close command asks CanCloseWindow in its update; the tabs show it anew.
    if (GetMainFrame() && GetMainFrame()->GetDocHost())
        GetMainFrame()->GetDocHost()->RefreshTabs();
    event.Skip();
}

void BrowseWin::OnSearch(wxCommandEvent&)
{
    if (m_search)
        m_search->Show();
}

// The bell and the status text come both when Next finds nothing more and when the window has no
// search at all.
void BrowseWin::OnSearchNext(wxCommandEvent&)
{
    if (m_search && m_search->Next())
        return;
    wxBell();
    ShowStatusLine(this, Resources::GetString(browsewin::kMsgNoFurtherHit));
}

// ---- BrowseWinClient --------------------------------------------------------------

BrowseWinClient::BrowseWinClient(BrowseWin* parent, const BrowserViewState& viewState, BrowseWinClient* source,
                                 XmlElement* node, bool isNewWindow)
    : BrowseWinClientBase(parent, PRM_View_BrowserLayoutMode, PRM_View_BrowserLayout, 0, 0, "layout.dat",
                          browsewin::kTabs, node, isNewWindow),
      m_frame(parent)
{
    // Remembers the place the window was opened for, even if it is not gone to. IsShowing compares
    // kinds with it, and SaveState falls back on it.
    m_target = viewState.location;
    m_idle = std::make_unique<IdleFunctorPtr<BrowseWinClient>>(this, &BrowseWinClient::OnIdleWork);
    m_shrinkSubjects = GetParamBool(PRM_Browser_ShrinkUsenetSubjects);
    // Binding before the panes exist works because the handlers read the pane members when an
    // event arrives, not now.
    BindCommands();

    // The message pane is given the list pane, so the list must be created first. All three must
    // exist before the navigation below, which uses each of them.
    m_folderPane = CreateFolderPane(this, source, node);
    m_listPane = CreateListPane(this);
    m_messagePane = CreateMessagePane(this, m_listPane);
    SetPanes(m_folderPane, m_listPane, m_messagePane);
    DoLayout();

    if (!viewState.location.IsEmpty()) {
        // A new window that neither restores nor returns to the message takes only
        // the focus, zoom and desk-view choices of its target.
        const bool ignoreTarget = isNewWindow && GetParamInt(PRM_View_RestoreWindows) == 0 &&
                                  !GetParamBool(PRM_View_ReturnToMessage);
        // A location the list cannot open leaves the window as a plain new one. A place
        // saved with the window is restored, not asked for: a desk the user hid stays
        // hidden (a place a command asks for may show it again).
        m_restoring = node != nullptr;
        // With the target ignored, && skips the navigation altogether. Otherwise the 1 is optionB,
        // and m_restoring makes the folder pane leave hidden desks hidden. The flag is dropped
        // right afterwards, so later moves may show such desks again.
        const bool shown = !ignoreTarget && GoToViewState(viewState, 0, 1, 0);
        m_restoring = false;
        if (shown)
            return;
    }
    // Reached without a location, with an ignored one, or after a failed move. Focus and zoom come
    // from the view state or the source window, then the list is forced to the folder pane's
    // current folder.
    ApplyFocusState(viewState, source);
    OpenFolderList(true, false, false, false, false);
}

// The idle functor calls into this object, so it is dropped first, while the client is still
// whole.
BrowseWinClient::~BrowseWinClient()
{
    m_idle.reset();
}

// Everything is bound on the client itself, so these handlers come before the folder pane gets an
// event in ProcessEvent. Most commands come in pairs: a menu handler and an update handler for the
// enabled or checked state.
void BrowseWinClient::BindCommands()
{
    using browsewin::EnableAlways;
    for (int id : {CMD_SELECT_FOLDER_PANE, CMD_SELECT_LIST_PANE, CMD_SELECT_MESSAGE_PANE}) {
        Bind(wxEVT_MENU, &BrowseWinClient::OnSelectPane, this, id);
        Bind(wxEVT_UPDATE_UI, &BrowseWinClient::OnUpdateSelectPane, this, id);
    }
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivatePane(m_folderPane); }, CMD_TAB_FOLDER_PANE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivatePane(m_listPane); }, CMD_TAB_LIST_PANE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivatePane(m_messagePane); }, CMD_TAB_MESSAGE_PANE);
    for (int id : {CMD_TAB_FOLDER_PANE, CMD_TAB_LIST_PANE, CMD_TAB_MESSAGE_PANE})
        Bind(wxEVT_UPDATE_UI, &EnableAlways, id);

    for (int id : browsewin::kDisplayCommands) {
        Bind(wxEVT_MENU, &BrowseWinClient::OnDisplayCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &BrowseWinClient::OnUpdateDisplayCommand, this, id);
    }
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { FollowLink(-1); }, CM_BACKUP);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { FollowLink(+1); }, CM_FORWARD);
    // Back and forward share the update handler of the display commands, since the message pane
    // also knows whether there is a link in either direction.
    for (int id : {CM_BACKUP, CM_FORWARD})
        Bind(wxEVT_UPDATE_UI, &BrowseWinClient::OnUpdateDisplayCommand, this, id);

    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // The client works with its own copy, read from the setting at construction. Saving
            // the new value lets the next browser start with the same choice. The flag must change
            // before the two refreshes, because the panes can ask for it through
            // IsShrinkingSubjects.
            m_shrinkSubjects = !m_shrinkSubjects;
            SetParamBool(PRM_Browser_ShrinkUsenetSubjects, m_shrinkSubjects);
            ListRoleOf(m_listPane).RefreshRows();
            MessageRoleOf(m_messagePane).RefreshDisplay();
            // Short subjects look the same either way: the switch is told.
            ShowStatusLine(this, Resources::GetString(m_shrinkSubjects ? browsewin::kMsgSubjectsShortened
                                                                       : browsewin::kMsgSubjectsWhole));
        },
        CM_SHRINKSUBJECT);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            e.Enable(true);
            e.Check(m_shrinkSubjects);
        },
        CM_SHRINKSUBJECT);

    for (int id : browsewin::kListCommands) {
        Bind(wxEVT_MENU, &BrowseWinClient::OnListCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &BrowseWinClient::OnUpdateListCommand, this, id);
    }
    Bind(wxEVT_MENU, &BrowseWinClient::OnSetView, this, browsewin::kViewsMenuCommand);
    Bind(wxEVT_MENU, &BrowseWinClient::OnSetView, this, browsewin::kListViewCommand);
    // Bind takes the range with both ends included, so one line covers all twenty view commands.
    Bind(wxEVT_MENU, &BrowseWinClient::OnSetView, this, browsewin::kFirstViewCommand, browsewin::kLastViewCommand);
    Bind(wxEVT_UPDATE_UI, &BrowseWinClient::OnUpdateListCommand, this, browsewin::kListViewCommand);
    Bind(wxEVT_UPDATE_UI, &BrowseWinClient::OnUpdateListCommand, this, browsewin::kFirstViewCommand,
         browsewin::kLastViewCommand);

    // Views manager, at the list's current view.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // Asks the list for the state of each view command and turns the checked one into an
            // index from 0. If the third command, kFirstViewCommand + 2, is checked, the index is
            // 2. With none checked it stays 0, the first view.
            int index = 0;
            for (int id = browsewin::kFirstViewCommand; id <= browsewin::kLastViewCommand; ++id) {
                bool checked = false;
                if (ListRoleOf(m_listPane).GetListCommandState(id, checked) && checked)
                    index = id - browsewin::kFirstViewCommand;
            }
            GetBrowserServices().runViewsManager(PelboMainWinX::Get(), index);
        },
        CM_MSGVIEWMANAGE);
    // Enabled only while the service is set; the menu handler above takes that for granted when it
    // calls it.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(bool(GetBrowserServices().runViewsManager)); },
        CM_MSGVIEWMANAGE);
    // New folder under the folder pane's current folder, on its selected desks.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            std::set<uint32_t> desks;
            FolderRoleOf(m_folderPane).GetSelectedDesks(desks);
            GetBrowserServices().runNewFolderDlg(PelboMainWinX::Get(), desks,
                                                 FolderRoleOf(m_folderPane).GetCurrentFolder());
        },
        CM_NEWFOLDER);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(bool(GetBrowserServices().runNewFolderDlg)); },
        CM_NEWFOLDER);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { FolderRoleOf(m_folderPane).OpenSchemes(); }, CM_FOLDERSCHEMES);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(FolderRoleOf(m_folderPane).CanOpenSchemes()); },
        CM_FOLDERSCHEMES);
    Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            GetBrowserServices().runDefaultGroupProps(PelboMainWinX::Get(), browsewin::kFolderPropsPages);
        },
        CM_DEFAULTGROUPPROPS);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(bool(GetBrowserServices().runDefaultGroupProps)); },
        CM_DEFAULTGROUPPROPS);

    // The window's own moves and what the program's list holds (address-book
    // entries deleted), the newer first.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { UndoNewest(m_undoList); }, CM_EDITUNDO);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanUndoNewest(m_undoList)); }, CM_EDITUNDO);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_undoList.Redo(); }, CM_EDITREDO);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, CM_EDITREDO);
}

// Any id other than the list's and the message's gives the folder pane, so callers get a pane for
// unknown ids too.
PaneBase* BrowseWinClient::GetPaneById(int id)
{
    switch (id) {
    case CMD_SELECT_LIST_PANE: return m_listPane;
    case CMD_SELECT_MESSAGE_PANE: return m_messagePane;
    default: return m_folderPane;
    }
}

void BrowseWinClient::OnLayoutChanged(int index)
{
    ListRoleOf(m_listPane).OnLayoutChanged(index);
    MessageRoleOf(m_messagePane).OnLayoutChanged(index);
}

// Order of handling: the client and its base class first, then the folder pane. Only command
// events are forwarded, and of those neither focus changes nor context menus, which belong to the
// window they arose in. While the client is still being constructed there is no folder pane, and
// the event counts as unhandled.
bool BrowseWinClient::ProcessEvent(wxEvent& event)
{
    // Compares addresses, not ids: a different event with the same command id is still routed
    // normally.
    if (&event == browsewin::g_forwarding)
        return false;
    if (BrowseWinClientBase::ProcessEvent(event))
        return true;
    const wxEventType type = event.GetEventType();
    if (!m_folderPane || !event.IsCommandEvent() || type == wxEVT_CHILD_FOCUS || type == wxEVT_CONTEXT_MENU)
        return false;
    // Coming up from the folder pane, the event has been there already.
    if (m_folderPane->IsPassing(event))
        return false;
    // Handling one event can set off another that is forwarded in turn, so the outer pointer is
    // kept and put back. If A leads to B, the guard reads A, then B, then A again, and A is still
    // refused when it comes back up.
    wxEvent* outer = browsewin::g_forwarding;
    browsewin::g_forwarding = &event;
    bool handled = false;
    try {
        handled = m_folderPane->GetEventHandler()->ProcessEvent(event);
    } catch (...) {
        // Without this, an exception would leave the guard pointing at a dead event, and a later
        // event at the same address would be refused by mistake.
        browsewin::g_forwarding = outer;
        throw;
    }
    browsewin::g_forwarding = outer;
    return handled;
}

// force opens the list at once, whatever the setting. With automatic opening on, now opens it at
// once, and without now it waits for idle time. With neither force nor automatic opening the list
// stays as it is. The focus moves to the list whenever now is set and view is not, even if nothing
// was opened.
void BrowseWinClient::OpenFolderList(bool force, bool now, bool firstUnread, bool view, bool restricted)
{
    if (force || GetParamBool(PRM_View_AutoOpenMode)) {
        if (force || now) {
            // Cancels an earlier delayed request, which would otherwise open the folder a second
            // time at idle, with its old flags.
            m_pendingFolder = false;
            ListRoleOf(m_listPane).ShowFolder(FolderRoleOf(m_folderPane).GetCurrentFolder(), firstUnread, view,
                                              restricted, !firstUnread);
            UpdateTitle();
        } else {
            // Only the latest flags are kept, and the folder itself is not stored: idle work asks
            // the folder pane for it. Moving quickly over five folders thus opens just the one the
            // user stops at.
            m_pendingFolder = true;
            m_pendingFirstUnread = firstUnread;
            m_pendingRestricted = restricted;
        }
    }
    if (now && !view)
        ActivatePane(m_listPane);
}

// While a folder is waiting to be opened, the list still holds the previous folder, so its current
// message would be the wrong one to show. The call then does nothing.
void BrowseWinClient::OpenCurrentMessage(bool now)
{
    if (m_pendingFolder || !GetParamBool(PRM_View_AutoOpenMode))
        return;
    if (!now) {
        m_pendingMessage = true;
        return;
    }
    m_pendingMessage = false;
    int32_t position = -1;
    const DocKey key = ListRoleOf(m_listPane).GetCurrentMessage(position);
    MessageRoleOf(m_messagePane).ShowMessage(key, position, 0);
}

// The folder comes before the message, because the message is read from the list the folder has
// just filled. Each flag is cleared before its work, so a request made during that work is not
// lost. A message request raised while the folder opens is served in the same pass.
bool BrowseWinClient::OnIdleWork()
{
    if (m_pendingFolder) {
        m_pendingFolder = false;
        ListRoleOf(m_listPane).ShowFolder(FolderRoleOf(m_folderPane).GetCurrentFolder(), m_pendingFirstUnread, false,
                                          m_pendingRestricted, !m_pendingFirstUnread);
        UpdateTitle();
    }
    if (m_pendingMessage) {
        m_pendingMessage = false;
        int32_t position = -1;
        const DocKey key = ListRoleOf(m_listPane).GetCurrentMessage(position);
        MessageRoleOf(m_messagePane).ShowMessage(key, position, 0);
    }
    return false;
}

// The caller has chosen a message, so waiting opens are dropped; otherwise the next idle pass
// would replace it with the list's current one.
void BrowseWinClient::ShowMessage(const DocKey& key, int32_t position)
{
    m_pendingFolder = false;
    m_pendingMessage = false;
    MessageRoleOf(m_messagePane).ShowMessage(key, position, 0);
    ActivatePane(m_messagePane);
}

void BrowseWinClient::SelectMessageInList(const DocKey& key, int32_t position)
{
    if (GetParamBool(PRM_View_AutoOpenMode))
        ListRoleOf(m_listPane).SelectMessage(key, position);
}

// Returns true only if the folder pane found a next folder. If moving is neither forced nor
// allowed by the setting, result keeps its starting value 1: the folder pane gets the focus, its
// moved flag is cleared, and the answer is false. A result of 2 leaves that flag alone.
bool BrowseWinClient::GoToNextFolder(bool force, bool view, bool restricted)
{
    wxBusyCursor busy;
    int result = 1;
    if (force || GetParamBool(PRM_Browser_NextStaysInPane)) {
        result = FolderRoleOf(m_folderPane).GoToNextFolder(false, true, false, restricted);
        if (result == 0) {
            // With force the folder is open when this returns, so OpenCurrentMessage can take the
            // message from the new list. If the opening was delayed, that call sees the pending
            // folder and returns without showing anything.
            OpenFolderList(force, false, true, view, restricted);
            if (!view)
                OpenCurrentMessage(true);
            return true;
        }
    }
    ActivatePane(m_folderPane);
    if (result != 2)
        FolderRoleOf(m_folderPane).ClearMovedFlag();
    return false;
}

void BrowseWinClient::ActivateListPane() { ActivatePane(m_listPane); }

void BrowseWinClient::UpdateTitle()
{
    const std::string name = FolderRoleOf(m_folderPane).GetCurrentName();
    // Without a current row the window keeps its own title.
    m_frame->SetTitle(AnsiToWx(name.empty() ? Resources::GetString(BrowseWin::kTitle) : name));
}

// Moves the folder pane, then the list, then the message pane, each reading its place from the one
// before. False means the list could not open the location; the folder pane and list have moved by
// then, but message, focus and zoom are untouched. optionC goes to the message pane: FollowLink
// passes its direction, other callers 0.
bool BrowseWinClient::GoToViewState(const BrowserViewState& viewState, int optionA, int optionB, int optionC)
{
    const DocKey& key = viewState.location.Resolve();
    FolderRoleOf(m_folderPane).ShowLocation(viewState.location, optionB != 0, false, optionA != 0, !m_restoring);
    OpenFolderList(true, false, false, false, false);
    UpdateTitle();
    if (!ListRoleOf(m_listPane).OpenFolderAt(FolderRoleOf(m_folderPane).GetCurrentFolder(), key, viewState.topRow))
        return false;
    // The panes are now being set directly, so any open still waiting is dropped before it could
    // undo the position at idle time.
    m_pendingFolder = false;
    m_pendingMessage = false;
    int32_t position = -1;
    const DocKey message = ListRoleOf(m_listPane).GetCurrentMessage(position);
    MessageRoleOf(m_messagePane).ShowMessage(message, -1, optionC);
    // Passing this client as the source means that focus and zoom left open in the view state stay
    // as they are now.
    ApplyFocusState(viewState, this);
    return true;
}

// Values the view state leaves open are taken from the source. Without a source the zoom stays as
// it is and the folder pane gets the focus.
void BrowseWinClient::ApplyFocusState(const BrowserViewState& viewState, BrowseWinClient* source)
{
    bool zoomed;
    switch (viewState.zoom) {
    case BrowserViewState::ZOOM_OFF: zoomed = false; break;
    case BrowserViewState::ZOOM_ON: zoomed = true; break;
    default: zoomed = source ? source->IsZoomed() : IsZoomed(); break;
    }
    PaneBase* pane;
    switch (viewState.focusPane) {
    case BrowserViewState::FOCUS_FOLDERS: pane = m_folderPane; break;
    case BrowserViewState::FOCUS_LIST: pane = m_listPane; break;
    case BrowserViewState::FOCUS_MESSAGE: pane = m_messagePane; break;
    // Only the index comes from the source window; the pane is this client's own. If the source
    // was in its list, index 1, the focus goes to the list here.
    default: pane = source ? GetPane(source->GetCurrentIndex()) : m_folderPane; break;
    }
    SetFocusAndZoom(pane, zoomed);
    FolderRoleOf(m_folderPane).RestoreDeskMode(viewState.deskView);
}

// The pane index is stored one higher, and the two switches as 1 for off and 2 for on. A zoomed
// message pane, index 2, on a single desk gives the numbers 0, 3, 2, 2.
BrowserViewState BrowseWinClient::GetFocusState()
{
    BrowserViewState state;
    state.Clear();
    state.SetNumbers(0, GetCurrentIndex() + 1, FolderRoleOf(m_folderPane).IsSingleDesk() ? 2 : 1,
                     IsZoomed() ? 2 : 1);
    return state;
}

MessageLocation BrowseWinClient::GetLocation()
{
    MessageLocation location;
    FolderRoleOf(m_folderPane).GetLocation(location);
    return location;
}

BrowserViewState BrowseWinClient::GetViewState()
{
    return BrowserViewState::WithTopRow(GetFocusState(), GetLocation(), ListRoleOf(m_listPane).GetTopRow());
}

// Both tests must hold: the location is of the kind this window was opened for, and it lies within
// what the folder pane shows now. The first looks at m_target, which later moves do not change.
bool BrowseWinClient::IsShowing(const MessageLocation& location)
{
    return m_target.MatchesKind(location) && location.IsWithin(GetLocation());
}

// A location without a folder, such as one that names only a desk, gives an empty key.
DocKey BrowseWinClient::GetFolderKey()
{
    const MessageLocation location = GetLocation();
    if (!location.GetFolder())
        return DocKey();
    return MakeDeskFolderKey(ValidDeskOrAllFolders(location.GetDesk()), location.GetFolder(), -1);
}

void BrowseWinClient::ShowFolder(const std::set<uint32_t>& desks, FolderId folder)
{
    FolderRoleOf(m_folderPane).ShowFolder(desks, folder);
}

// Writes the "Target" attribute that the BrowseWin constructor reads back, besides the layout and
// the folder pane's own state, all into the same element.
void BrowseWinClient::SaveState(XmlElement& node)
{
    SaveLayoutToNode(node);
    BrowserViewState state = GetViewState();
    // A folder pane that shows no place yet keeps the window at its target.
    if (state.location.GetKind() == MessageLocation::NONE)
        state.location = m_target;
    node.SetAttr("Target", state.ToText());
    FolderRoleOf(m_folderPane).SaveState(node);
}

void BrowseWinClient::GetSelectedDesks(std::set<uint32_t>& desks) { FolderRoleOf(m_folderPane).GetSelectedDesks(desks); }

uint32_t BrowseWinClient::CreateDesk() { return FolderRoleOf(m_folderPane).CreateDesk(); }

void BrowseWinClient::AddBookmarkForMessage(const std::string& header, uint32_t desk, FolderId folder,
                                            const std::string& messageId)
{
    // The bookmark functions are optional services; while one is not set, the request is dropped
    // silently.
    if (GetBrowserServices().addBookmark)
        GetBrowserServices().addBookmark(*this, header, desk, folder, messageId);
}

void BrowseWinClient::AddBookmark(const std::string& name, uint32_t desk, FolderId folder)
{
    if (GetBrowserServices().addBookmark)
        GetBrowserServices().addBookmark(*this, name, desk, folder, std::string());
}

void BrowseWinClient::NewBookmark()
{
    if (GetBrowserServices().newBookmark)
        GetBrowserServices().newBookmark(*this);
}

void BrowseWinClient::SetSortOrder(int sortOrder) { FolderRoleOf(m_folderPane).SetSortOrder(sortOrder); }

// Direction -1 goes back and +1 forward. Links whose text gives no location are skipped by asking
// again. The first usable location ends the search even if the move fails, so the bell sounds only
// when the links run out or the bound is reached.
void BrowseWinClient::FollowLink(int direction)
{
    MessagePaneRole& message = MessageRoleOf(m_messagePane);
    // A message pane keeps a bounded history; the bound stops a pane that would
    // hand out the same unusable link for ever.
    for (int tries = 0; tries < 1000; ++tries) {
        int paneIndex = -1;
        const std::string text = message.GetLinkText(direction, paneIndex);
        if (text.empty())
            break;
        MessageLocation location;
        location.FromText(text);
        if (location.IsEmpty())
            continue;
        if (GoToViewState(BrowserViewState::FromLocation(location), 1, 1, direction)) {
            // The pane index starts at -1 and is used only from 0 to 2, so a link without a known
            // pane leaves the focus where GoToViewState put it.
            if (GetParamBool(PRM_Browser_BackupTracksPane) && paneIndex >= 0 && paneIndex < 3)
                ActivatePane(GetPane(paneIndex));
            message.SetLinkPane(paneIndex);
        }
        return;
    }
    wxBell();
}

void BrowseWinClient::OnDisplayCommand(wxCommandEvent& event)
{
    MessageRoleOf(m_messagePane).RunDisplayCommand(event.GetId());
}

// Back and forward are plain commands without an on or off state, so no check mark is set for
// them.
void BrowseWinClient::OnUpdateDisplayCommand(wxUpdateUIEvent& event)
{
    bool checked = false;
    event.Enable(MessageRoleOf(m_messagePane).GetDisplayCommandState(event.GetId(), checked));
    if (event.GetId() != CM_BACKUP && event.GetId() != CM_FORWARD)
        event.Check(checked);
}

void BrowseWinClient::OnListCommand(wxCommandEvent& event) { ListRoleOf(m_listPane).RunListCommand(event.GetId()); }

void BrowseWinClient::OnUpdateListCommand(wxUpdateUIEvent& event)
{
    bool checked = false;
    const bool available = ListRoleOf(m_listPane).GetListCommandState(event.GetId(), checked);
    // The command that shows the whole list stays enabled whatever the list pane reports; the
    // numbered views follow its answer.
    event.Enable(available || event.GetId() == browsewin::kListViewCommand);
    event.Check(checked);
}

void BrowseWinClient::OnSetView(wxCommandEvent& event) { ListRoleOf(m_listPane).RunListCommand(event.GetId()); }

// ---- the window class -------------------------------------------------------------

BrowseWinMDIWinClass::BrowseWinMDIWinClass() : MDIWinClass("BrowseWin", &browsewin::CreateBrowseWin) {}

BrowseWinMDIWinClass& GetBrowseWinClass() { return browsewin::g_class; }

// Does nothing once the element has more than one child. Otherwise the last message tag, if there
// is one, becomes the target as it stands, and only without it is a target put together from the
// older view settings.
void BrowseWinMDIWinClass::UpgradeDefaults(XmlElement& defaults)
{
    if (defaults.GetChildCount() > 1)
        return;
    std::string target = GetParamString(PRM_View_LastMessageTag);
    if (target.empty()) {
        // Fields that sscanf cannot read stay at -1, which selects the defaults below. For "0,1,2"
        // the focus becomes 3, the message pane, and the zoom 2, on. An empty setting gives focus
        // 1, the folder pane, and zoom 1, off.
        int values[3] = {-1, -1, -1};
        std::sscanf(GetParamString(PRM_View_LastView).c_str(), "%d,%d,%d", &values[0], &values[1], &values[2]);
        BrowserViewState state;
        state.Clear();
        const int focus = values[2] == 0 ? 1 : values[2] == 1 ? 2 : values[2] == 2 ? 3 : 1;
        state.SetNumbers(0, focus, 0, values[1] == 1 ? 2 : 1);
        const std::string selected = GetParamString(PRM_View_SelectedMessage);
        if (!selected.empty())
            state.location.FromText(selected);
        target = state.ToText();
    }
    // An unset position adds no attribute, whereas "Target" is written in every case.
    const std::string position = GetParamString(PRM_View_BrowserPosition);
    if (!position.empty())
        defaults.SetAttr("Pos", position);
    defaults.SetAttr("Target", target);
    WriteFolderPaneDefaultState(defaults);
}

// ---- the global handler -----------------------------------------------------------

BrowserEvtHandler::BrowserEvtHandler()
{
    Bind(wxEVT_MENU, [](wxCommandEvent&) { OpenNewBrowser(); }, CMD_NEW_BROWSER);
    Bind(wxEVT_UPDATE_UI, &browsewin::EnableAlways, CMD_NEW_BROWSER);
    // Action > Empty Trash and Junk and the toolbar's button: both folders must exist.
    Bind(wxEVT_MENU, [](wxCommandEvent&) { EmptyTrashCommand(); }, CM_EMPTYTRASH);
    Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) {
            // Checked before use, so without a folder manager the command is simply disabled.
            FolderMgrX* folders = GetFolderMgr();
            event.Enable(folders && folders->GetSpecialFolder(SFR_Trash) != 0 &&
                         folders->GetSpecialFolder(SFR_Junk) != 0);
        },
        CM_EMPTYTRASH);
}
