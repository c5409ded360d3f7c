/*
 * Opens, restores and runs the Usenet and mail filter windows. A window class object creates the
 * frame, the frame's CreateClient builds the matching client, and Restore gives that client its
 * view. The client's state is the view record plus m_index, which maps list rows to filters in the
 * store; Rebuild recomputes the index from the view and has to follow every change of the view.
 * Commands act on the store through that index, and OnDocChange rebuilds the list when the store
 * reports a committed change. Painting, row text and searching read the same index.
 */
#include "filters/ui/FilterWindows.h"

#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/framework/BrowserServices.h"
#include "filters/FilterLanguage.h"
#include "filters/ui/FilterDialogs.h"
#include "platform/CodePage.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "shell/frame/BitmapStrip.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cstdio>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

namespace filterwindows {

constexpr MenuBarRow kMenuBar[] = {
    {"MENU_FILE", 10083},   {"MENU_EDIT", 10084},           {"MENU_VIEW_FILTWIN", 12210}, {"MENU_ACTION", 12211},
    {"MENU_FILTER", 10094}, {"MENU_OPTIONS_FILTWIN", 10087}, {"MENU_HELP", 10089},         {nullptr, 0},
};
constexpr const char* kAccelerators = "ACCEL_MSGFILTERS";
constexpr uint32_t kConfirmDelete = 11127;
// Background, selected background, priority, selected priority, watch action,
// selected watch action, kill action, selected kill action.
const uint32_t kColourSlots[8] = {49, 50, 51, 52, 53, 54, 55, 56};
// The priority column, in average characters.
constexpr int kPriorityChars = 5;
constexpr size_t kTextLimit = 500;
constexpr int kMargin = 4;

bool KeyboardShift() { return wxGetKeyState(WXK_SHIFT); }
// SetFilterWinShiftState replaces this function, and turns null into KeyboardShift, so callers can
// use it without a test.
FilterWinShiftFn g_shift = &KeyboardShift;

// Makes the frame for either kind. The argument is read only for Usenet and must point to a
// FilterFolderId, because the cast from void can't check it; with no argument the folder is 0. A
// frame whose Create fails is deleted here and the caller gets null.
MDIDocWindow* CreateWindow(const FilterWinKind& kind, const wxPoint& position, const wxSize& size, bool maximised,
                           XmlElement* node, bool isNew, const std::shared_ptr<void>& argument)
{
    MsgFiltersWin* window;
    if (kind.mail) {
        window = new MailFiltersWin(node, isNew);
    } else {
        const FilterFolderId folder = argument ? *std::static_pointer_cast<FilterFolderId>(argument) : 0;
        window = new UsenetFiltersWin(node, isNew, folder);
    }
    if (!window->Create(position, size, maximised)) {
        delete window;
        return nullptr;
    }
    return window;
}

MDIDocWindow* CreateUsenet(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* node, bool isNew,
                           std::shared_ptr<void> argument)
{
    return CreateWindow(UsenetFilterWinKind(), position, size, maximised, node, isNew, argument);
}

MDIDocWindow* CreateMail(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* node, bool isNew,
                         std::shared_ptr<void> argument)
{
    return CreateWindow(MailFilterWinKind(), position, size, maximised, node, isNew, argument);
}

// These globals are built during static initialisation and read className from tables in another
// source file. The order between source files is unspecified, so the tables need constant
// initialisers.
FiltWinMDIWinClass g_usenetClass(UsenetFilterWinKind(), &CreateUsenet);
FiltWinMDIWinClass g_mailClass(MailFilterWinKind(), &CreateMail);

// Twelfth in the start-up order of the global command handlers; the browse windows
// reach the windows through their services.
struct Registration {
    Registration()
    {
        RegisterGlobalCmdHandlerMaker(12, []() -> GlobalCmdEvtHandler* { return new FilterWinEvtHandler; });
        BrowserServices& services = GetBrowserServices();
        // The service speaks of usenet and FindFiltersWin of mail, hence the negation. The result
        // tells the caller whether there was a window to bring forward.
        services.bringFiltersWindow = [](bool usenet) {
            MsgFiltersWin* window = FindFiltersWin(!usenet);
            if (window)
                window->Activate();
            return window != nullptr;
        };
        // Passing true skips the search for an open window, so each call asks for a new one. The
        // folder has no effect for mail.
        services.openFiltersWindow = [](bool usenet, FolderId folder) {
            if (usenet)
                OpenUsenetFiltersWin(folder, true);
            else
                OpenMailFiltersWin(true);
        };
    }
} g_registration;

} // namespace filterwindows

// Returns the previous function so that a caller can put it back afterwards.
FilterWinShiftFn SetFilterWinShiftState(FilterWinShiftFn fn)
{
    FilterWinShiftFn previous = filterwindows::g_shift;
    filterwindows::g_shift = fn ? fn : &filterwindows::KeyboardShift;
    return previous;
}

FiltWinMDIWinClass& UsenetFiltersWinClass() { return filterwindows::g_usenetClass; }
FiltWinMDIWinClass& MailFiltersWinClass() { return filterwindows::g_mailClass; }

// ---- the window class --------------------------------------------------------------

FiltWinMDIWinClass::FiltWinMDIWinClass(const FilterWinKind& kind, CreateFunc create)
    : MDIWinClass(kind.className, create), m_kind(kind)
{
}

void FiltWinMDIWinClass::OnDefaultsLoaded(XmlElement& element)
{
    // Nothing saved yet but the class name: new windows start with the view the
    // settings name.
    if (element.GetChildCount() > 1)
        return;
    // An empty setting falls back to the kind's built-in view, "895 0" for Usenet or "559 0" for
    // mail.
    std::string view = GetParamString(m_kind.viewParam);
    if (view.empty())
        view = m_kind.defaultView;
    element.SetAttr("View", view);
}

// ---- opening -----------------------------------------------------------------------

MsgFiltersWin* FindFiltersWin(bool mail)
{
    PelboMainWinX* main = PelboMainWinX::Get();
    if (!main || !main->GetDocHost())
        return nullptr;
    // The first window of the kind in the host's order wins when several are open. A child that
    // isn't a filter window fails the cast and is passed over.
    for (NewsMDIChild* child : main->GetDocHost()->GetWindows())
        if (auto* window = dynamic_cast<MsgFiltersWin*>(child); window && window->GetKind().mail == mail)
            return window;
    return nullptr;
}

// Without forceNew an open Usenet window is only activated: it keeps its own view and the folder
// argument is dropped. The folder matters only when a window is created.
MsgFiltersWin* OpenUsenetFiltersWin(FilterFolderId folder, bool forceNew)
{
    if (!forceNew)
        if (MsgFiltersWin* window = FindFiltersWin(false)) {
            window->Activate();
            return window;
        }
    return dynamic_cast<MsgFiltersWin*>(UsenetFiltersWinClass().OpenWindow(std::make_shared<FilterFolderId>(folder)));
}

MsgFiltersWin* OpenMailFiltersWin(bool forceNew)
{
    if (!forceNew)
        if (MsgFiltersWin* window = FindFiltersWin(true)) {
            window->Activate();
            return window;
        }
    return dynamic_cast<MsgFiltersWin*>(MailFiltersWinClass().OpenWindow());
}

FilterWinEvtHandler::FilterWinEvtHandler()
{
    // The Shift state is read when the command runs, not when it is bound. With Shift held a new
    // window opens even if one of the kind is already there.
    Bind(
        wxEVT_MENU, [](wxCommandEvent&) { OpenUsenetFiltersWin(0, filterwindows::g_shift()); }, CM_WINDOWMSGFILTERS);
    Bind(
        wxEVT_MENU, [](wxCommandEvent&) { OpenMailFiltersWin(filterwindows::g_shift()); }, CM_WINDOWMAILFILTERS);
    for (int id : {CM_WINDOWMSGFILTERS, CM_WINDOWMAILFILTERS})
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);
}

// ---- the frame ---------------------------------------------------------------------

MsgFiltersWin::MsgFiltersWin(const FilterWinKind& kind, XmlElement* node, bool isNew, FilterFolderId folder)
    : m_kind(kind), m_node(node), m_isNew(isNew), m_folder(folder)
{
}

MsgFiltersWin::~MsgFiltersWin() = default;

bool MsgFiltersWin::Create(const wxPoint& position, const wxSize& size, bool maximised)
{
    if (!NewsMDIChild::Create(m_kind.titleId, m_kind.secondId, m_kind.icon, filterwindows::kMenuBar,
                              filterwindows::kAccelerators, maximised, position, size))
        return false;
    // The handler is bound only after the base Create, so a size set during creation doesn't reach
    // it; the explicit SetSize below covers that case. Skip lets other size handlers run too.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_client)
            m_client->SetSize(GetClientSize());
        event.Skip();
    });
    if (m_client)
        m_client->SetSize(GetClientSize());
    return true;
}

MDIWinClass* MsgFiltersWin::GetMDIWinClass() const
{
    return m_kind.mail ? &MailFiltersWinClass() : &UsenetFiltersWinClass();
}

void MsgFiltersWin::SaveState(XmlElement& element)
{
    if (m_client)
        m_client->SaveState(element);
}

// The client is given to the base class and sized before Restore, which fills the list and may
// select a row. Restore is also the one place where the saved element is read.
void MsgFiltersWin::CreateClient()
{
    if (m_kind.mail)
        m_client = new MailFilterWinClient(this);
    else
        m_client = new UsenetFilterWinClient(this);
    SetClient(m_client);
    m_client->SetSize(GetClientSize());
    m_client->Restore(m_node, m_isNew, m_folder);
    // The element of a restored window is gone once the restore is done.
    m_node = nullptr;
}

// ---- the client --------------------------------------------------------------------

FilterWinClient::FilterWinClient(MsgFiltersWin* frame, const FilterWinKind& kind)
    : ListPainter(filterwindows::kColourSlots, 8), BrowseHeaderMsgHandler(nullptr), MsgFiltersView(kind.setType),
      m_frame(frame), m_kind(kind)
{
    // The type is set at once because a first Restore without a saved element builds the index
    // from this view as it stands.
    m_view.type = kind.setType;
    Create(frame, wxID_ANY, wxDefaultPosition, frame->GetClientSize(), wxBORDER_NONE);
    ReloadColours();
    m_header = new HeaderWin(this, nullptr, this, 0, 1, true, true);
    m_list = new ListBrowser(this, wxBORDER_NONE, this, this);
    m_header->SetList(m_list);
    SetList(m_list);
    // One state entry and one pair of names for each icon column: Usenet gets two entries and four
    // names, mail one entry and two names. PaintContents has to pass Draw the same number of
    // states.
    std::vector<int> states(size_t(kind.iconColumns), 1);
    std::vector<std::string> names = {"BITMAP_DISABLES", ""};
    if (kind.iconColumns > 1)
        names.insert(names.end(), {"BITMAP_GLOBALS", ""});
    m_icons = std::make_unique<BitmapStrip>(states, names, true);
    // MeasureRowSize dereferences m_icons, so the strip must exist before the list lays out its
    // rows.
    m_list->Relayout();
    BindCommands();
    Bind(wxEVT_SIZE, &FilterWinClient::OnSize, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &FilterWinClient::OnParamsChanged, this);
    Bind(wxEVT_SET_FOCUS, &FilterWinClient::OnFocus, this);
    // The header is shown as active while the list has the focus. wxWidgets needs focus events
    // skipped, or the native control misses its own handling.
    m_list->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_header->SetActive(true);
        event.Skip();
    });
    m_list->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        m_header->SetActive(false);
        event.Skip();
    });
    LayoutChildren();
}

FilterWinClient::~FilterWinClient() = default;

void FilterWinClient::BindCommands()
{
    // Ties a command to its action and to the test that enables its menu item. The test runs again
    // on each update event, so it follows the current selection and index.
    auto on = [this](int id, auto run, auto enabled) {
        Bind(
            wxEVT_MENU, [this, run](wxCommandEvent&) { run(); }, id);
        Bind(
            wxEVT_UPDATE_UI, [this, enabled](wxUpdateUIEvent& event) { event.Enable(enabled()); }, id);
    };
    auto always = [] { return true; };
    auto selected = [this] { return GetSelectedCount() > 0; };
    on(CM_FILTERADDKILLMSGFILTER, [this] { NewFilter(false); }, always);
    on(CM_FILTERADDWATCHMSGFILTER, [this] { NewFilter(true); }, always);
    // Needs exactly one selected row, as one filter serves as the model for the new one.
    on(CM_COPYMSGFILTER, [this] { NewFilterFromSelected(); }, [this] { return GetSelectedCount() == 1; });
    on(CM_EDITMSGFILTER, [this] { EditSelected(); }, selected);
    on(CM_DELETEMSGFILTER, [this] { DeleteSelected(); }, selected);
    on(CM_MSGFILTERVIEW, [this] { EditView(); }, always);
    on(CM_EDITFIND, [this] { Find(true); }, [this] { return !m_index.empty(); });
    // Find Next also needs a remembered text, which SetLastSearch supplies once a search has run.
    on(CM_EDITFINDNEXT, [this] { Find(false); }, [this] { return !m_index.empty() && !m_lastSearch.empty(); });
    on(CM_APPLYMSGFILTERS, [this] { ApplyFilters(); }, always);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetParamBool(m_kind.confirmParam, !GetParamBool(m_kind.confirmParam)); },
        CM_CONFIRMMSGFILTERDELETES);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            event.Enable(true);
            event.Check(GetParamBool(m_kind.confirmParam));
        },
        CM_CONFIRMMSGFILTERDELETES);
    // In a Usenet window this command passes on the folder of the current view, where the global
    // handler passes 0.
    if (!m_kind.mail) {
        on(CM_WINDOWMSGFILTERS, [this] { OpenUsenetFiltersWin(m_view.folder, filterwindows::g_shift()); }, always);
    }
}

// The saved view is applied first and an explicit folder then replaces only its folder, so the
// flags still come from the element. A new window takes the view but not the saved selection.
void FilterWinClient::Restore(XmlElement* node, bool isNew, FilterFolderId folder)
{
    if (node)
        m_view.FromText(node->GetAttr("View"));
    if (folder)
        m_view.folder = folder;
    Rebuild();
    if (node && !isNew && !m_index.empty()) {
        // The list may have shrunk since the row was saved: with 5 rows, a saved 12 becomes 4 and
        // a negative row becomes 0. The test for an empty index matters because std::clamp is
        // undefined when the upper bound, here -1, is below the lower one.
        const int row = std::clamp(int(node->GetAttrLong("Selection", 0, INT32_MIN, INT32_MAX)), 0,
                                   int(m_index.size()) - 1);
        m_list->SetCurrentRow(row);
    }
}

void FilterWinClient::SaveState(XmlElement& element)
{
    element.SetAttr("View", m_view.ToText());
    element.SetAttrLong("Selection", GetCurrentRow());
}

// The header gets its best height and the list the rest. If the client is 20 pixels high and the
// header 24, the list height is 0 instead of -4.
void FilterWinClient::LayoutChildren()
{
    if (!m_header || !m_list)
        return;
    const wxSize client = GetClientSize();
    const int headerHeight = m_header->GetBestSize().y;
    m_header->SetSize(0, 0, client.x, headerHeight);
    m_list->SetSize(0, headerHeight, client.x, std::max(0, client.y - headerHeight));
}

void FilterWinClient::OnSize(wxSizeEvent& event)
{
    LayoutChildren();
    event.Skip();
}

// The client panel has no use for the keyboard itself and hands the focus to the list.
void FilterWinClient::OnFocus(wxFocusEvent&)
{
    if (m_list)
        m_list->SetFocus();
}

void FilterWinClient::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(PRM_Browser_NormalFont) || event.IsChanged(PRM_Notify_SystemSettings)) {
        // The cached action width belongs to the old font; zero makes ActionColumnWidth measure
        // again at the next paint.
        m_actionWidth = 0;
        m_list->UpdateRowMetrics();
        Refresh(false);
        m_list->Refresh(false);
    }
    if (event.IsChanged(PRM_View_HeaderFont)) {
        // The header measures its font again itself; its new height is laid out after.
        CallAfter([this] { LayoutChildren(); });
    }
    event.Skip();
}

void FilterWinClient::OnDocChange(int32_t hint, int32_t, intptr_t)
{
    if (hint == MsgFilters::kChangeCommitted)
        Rebuild();
}

// The first call builds the index from scratch. Later calls also get a vector with the new place
// of each old row, which goes to the list as a row map so that the selection can follow its
// filters.
void FilterWinClient::Rebuild()
{
    wxBusyCursor busy;
    RowMap map;
    if (m_hasIndex) {
        std::vector<int> moved;
        MsgFilterIndex index = X().BuildViewKeepSelection(m_index, moved, m_view);
        // The map is sized by the old index, so this has to happen before m_index is replaced.
        map.Reset(int32_t(m_index.size()));
        for (size_t i = 0; i < moved.size(); ++i)
            map.Set(int32_t(i), moved[i]);
        m_index = std::move(index);
    } else {
        m_index = X().BuildView(m_view);
        m_hasIndex = true;
        map.Reset(0);
    }
    // m_index must already be the new one here, since the list's callbacks read it for painting
    // and row text.
    m_list->OnListChanged(this, 1, 0, &map);
    m_header->SetColumnLabel(0, DescribeFilterListView(m_kind, m_view));
    m_header->Refresh(false);
}

void FilterWinClient::SetView(const FilterListView& view)
{
    m_view = view;
    // The type always follows the window's kind, so a record of the other kind can't switch the
    // filter set.
    m_view.type = m_kind.setType;
    Rebuild();
}

MsgFilter FilterWinClient::FilterAt(int row)
{
    // A row outside the index yields a default MsgFilter, so callers that need a real one check
    // the range first.
    return row >= 0 && row < int(m_index.size()) ? X().GetFilter(m_index[size_t(row)]) : MsgFilter();
}

// ---- commands ----------------------------------------------------------------------

void FilterWinClient::NewFilter(bool watch)
{
    wxWindow* parent = wxGetTopLevelParent(this);
    if (m_kind.mail) {
        AddMailFilter(!watch, FilterSource(), parent);
        return;
    }
    // The view's folder gives the new filter its folder and the folder's defaults.
    ArticleListView folderView;
    FilterSource source;
    FolderMgrX* folders = GetFolderMgr();
    // Without a folder, or when it no longer exists, the source stays empty and the filter is
    // still added.
    if (m_view.folder && folders && folders->FolderExists(m_view.folder)) {
        folderView.AttachList(ArticleList::MakeKey(m_view.folder), true);
        // The list is obtained through folderView, which stays in scope until AddUsenetFilter
        // returns.
        source.list = folderView.GetArticleList();
    }
    AddUsenetFilter(!watch, source, parent);
}

void FilterWinClient::NewFilterFromSelected()
{
    BitSet selection = GetSelection();
    const int first = BitSetIterator(selection).Next();
    if (first < 0)
        return;
    // FilterAt returns by value, so the pointer given to the dialog is to this local copy and is
    // good only until the function returns.
    const MsgFilter filter = FilterAt(first);
    wxWindow* parent = wxGetTopLevelParent(this);
    if (m_kind.mail)
        RunAddMailFilterDlg(false, &filter, FilterSource(), parent);
    else
        RunAddUsenetFilterDlg(false, &filter, FilterSource(), parent);
}

void FilterWinClient::EditSelected()
{
    const BitSet selection = GetSelection();
    if (selection.IsEmpty())
        return;
    RunEditFilterDlg(wxGetTopLevelParent(this), X(), m_index, selection);
}

void FilterWinClient::DeleteSelected()
{
    const BitSet selection = GetSelection();
    if (selection.IsEmpty())
        return;
    // The lock is released on every return, including when the user declines, so the list can't
    // stay frozen.
    wxWindowUpdateLocker frozen(m_list);
    // With the setting off the question is skipped and the filters are deleted at once. With it
    // on, any answer but yes leaves them alone.
    if (GetParamBool(m_kind.confirmParam) &&
        MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, filterwindows::kConfirmDelete) != ID_RESULT_YES)
        return;
    wxBusyCursor busy;
    X().DeleteFilters(m_index, selection);
}

void FilterWinClient::EditView()
{
    MsgFilterViewDlg dialog(PelboMainWinX::Get(), m_kind, m_view);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    // The dialog edits a copy, so cancelling leaves m_view as it was. The new view is assigned
    // before the placement is saved, because SaveState writes m_view.
    m_view = dialog.GetView();
    m_view.type = m_kind.setType;
    // New windows of the kind open with this view.
    m_frame->SavePlacementAsDefault(true);
    Rebuild();
}

void FilterWinClient::ApplyFilters()
{
    int mode = m_kind.mail ? 2 : 1;
    ApplyFiltersToDeskFolders(mode);
}

void FilterWinClient::Find(bool withDialog)
{
    if (m_index.empty())
        return;
    MsgFilterFindDlg dialog(*this, m_lastSearch);
    // Find Next with no remembered text asks for one, just as Find does.
    dialog.FindAgain(withDialog || m_lastSearch.empty());
}

bool FilterWinClient::FindFilter(bool fromTop, const std::string& text, FindMonitor* monitor)
{
    // Searching on starts after the current row and doesn't wrap. With 5 rows and row 4 current,
    // start is 5, the search is skipped and the not-found message appears.
    const int start = fromTop ? 0 : GetCurrentRow() + 1;
    int found = -1;
    if (start < int(m_index.size()))
        found = X().FindNext(text, m_index, start, [monitor] { return monitor && monitor->Poll(); });
    // Cancelling is tested before the result, so a cancelled search neither moves the current row
    // nor shows the message.
    if (monitor && monitor->IsCancelled())
        return false;
    if (found >= 0) {
        m_list->SetCurrentRow(found);
        m_list->EnsureCurrentVisible(true);
        return true;
    }
    MessageBoxMsg(nullptr, wxOK, filterview::kFindTitle, filterview::kNotFound, text.c_str());
    return false;
}

std::string FilterWinClient::DescribeFilter(const MsgFilter& filter)
{
    // Mail filters show their folder when they have one and their action isn't 0. Usenet filters
    // show it only when the view lists scoped filters and the filter's scope is 1.
    const bool withFolder = m_kind.mail ? (filter.folder != 0 && filter.action != 0)
                                        : ((m_view.flags & FilterListView::SHOW_SCOPED) && filter.scope == 1);
    if (!withFolder)
        return filter.text;
    FolderMgrX* folders = GetFolderMgr();
    const std::string path = folders ? folders->GetFolderPath(filter.folder) : std::string();
    // The precisions bound the result to 1 + 256 + 2 + 200 = 459 bytes, which stays under
    // kTextLimit.
    return Format("[%.256s] %.200s", path.c_str(), filter.text.c_str());
}

std::string FilterWinClient::ActionText(const MsgFilter& filter) const
{
    // actionNames has six entries, so an action outside 0 to 5 gives an empty name instead of
    // reading past the array.
    std::string text = filter.action >= 0 && filter.action < 6
                           ? Resources::GetString(m_kind.actionNames[filter.action])
                           : std::string();
    if (filter.extraMark)
        text += " " + Resources::GetString(filterview::kMarked);
    if (filter.deleteFromServer)
        text += " " + Resources::GetString(filterview::kDeletesFromServer);
    return text;
}

// ---- the list ----------------------------------------------------------------------

bool FilterWinClient::OnRowAction(int action, int, int, const wxPoint& point)
{
    switch (action) {
    case LIST_ACTION_DOUBLECLICK:
    case LIST_ACTION_ENTER: EditSelected(); return true;
    case LIST_ACTION_RIGHT: {
        m_list->SetFocus();
        // The menu is loaded on the first right click and kept for later ones. If it can't be
        // loaded, the click still counts as handled.
        if (!m_speedMenu)
            m_speedMenu.reset(Resources::LoadMenu(m_kind.speedMenu));
        if (!m_speedMenu)
            return true;
        // The point is relative to the list, so it goes through screen coordinates to reach those
        // of the main window. Without a main window as top level parent, the list shows the menu
        // itself.
        if (auto* frame = dynamic_cast<PelboMainWinX*>(wxGetTopLevelParent(this)))
            frame->PopupSpeedMenu(m_speedMenu.get(), frame->ScreenToClient(m_list->ClientToScreen(point)), false);
        else
            m_list->PopupMenu(m_speedMenu.get(), point);
        return true;
    }
    default: return false;
    }
}

void FilterWinClient::OnColumnClick(wxMouseEvent&, int, int, bool right)
{
    if (!right)
        EditView();
}

ListRowSize FilterWinClient::MeasureRowSize(wxDC& dc)
{
    ListRowSize size = ListPainter::MeasureRowSize(dc);
    // A row is at least as high as the icons plus 2 pixels, whatever the font.
    size.height = std::max(size.height, m_icons->Size().y + 2);
    m_actionWidth = 0;
    return size;
}

// Returns the width of the widest action text plus a margin of 4 pixels on both sides. It is
// cached until the font changes or m_actionWidth is zeroed, which spares the measuring on each
// painted row.
int FilterWinClient::ActionColumnWidth(wxDC& dc)
{
    if (m_actionWidth > 0 && m_measuredFont.IsSameAs(GetNormalFont()))
        return m_actionWidth;
    m_measuredFont = GetNormalFont();
    if (m_measuredFont.IsOk())
        dc.SetFont(m_measuredFont);
    // Every name is measured with all the suffixes ActionText can add for the kind, so the column
    // is wide enough for any filter and doesn't depend on the rows shown.
    std::string suffix = " " + Resources::GetString(filterview::kMarked);
    if (m_kind.mail)
        suffix += " " + Resources::GetString(filterview::kDeletesFromServer);
    int widest = 0;
    for (uint32_t id : m_kind.actionNames)
        widest = std::max(widest, dc.GetTextExtent(AnsiToWx(Resources::GetString(id) + suffix)).x);
    m_actionWidth = widest + 2 * filterwindows::kMargin;
    return m_actionWidth;
}

// Draws the icons, priority, action and text from left to right, with x moving on past each part.
// A selected row gets the selected colours only while active is true.
void FilterWinClient::PaintContents(wxDC& dc, int row, bool, bool isSelected, bool active, const wxRect& rect,
                                    const wxRect&)
{
    if (row < 0 || row >= int(m_index.size()))
        return;
    const MsgFilter filter = FilterAt(row);
    const bool highlighted = isSelected && active;
    // One entry per icon column, as in the constructor: 0 when the mark applies and -1 when it
    // doesn't.
    std::vector<int> states{filter.disabled ? 0 : -1};
    if (m_kind.iconColumns > 1)
        states.push_back(filter.scope == 0 ? 0 : -1);
    int x = m_icons->Draw(dc, wxPoint(rect.x + filterwindows::kMargin, rect.y), rect.height, states);
    if (GetNormalFont().IsOk())
        dc.SetFont(GetNormalFont());
    const int textTop = rect.y + GetTextTop(0);
    const int average = std::max(1, dc.GetCharWidth());

    char priority[16];
    std::snprintf(priority, sizeof priority, "%u", unsigned(filter.priority));
    const wxString priorityText = AnsiToWx(priority);
    const int priorityWidth = filterwindows::kPriorityChars * average;
    dc.SetTextForeground(GetColour(highlighted ? 3 : 2));
    // Right-aligns the number. With an average character of 7 pixels the column is 35 wide, so a
    // number 14 wide starts 21 pixels in, and x then moves on by 35 + 8 = 43.
    dc.DrawText(priorityText, x + priorityWidth - dc.GetTextExtent(priorityText).x, textTop);
    x += priorityWidth + 2 * filterwindows::kMargin;

    const int actionWidth = ActionColumnWidth(dc);
    // Indexes into kColourSlots: 4 and 5 for watch, 6 and 7 for kill, the odd one being the
    // selected colour.
    const int colour = filter.IsWatch() ? (highlighted ? 5 : 4) : (highlighted ? 7 : 6);
    dc.SetTextForeground(GetColour(colour));
    {
        // The block ends this clipping region before the filter text is drawn; otherwise that text
        // would be clipped to the action column.
        wxDCClipper clip(dc, wxRect(x, rect.y, actionWidth, rect.height));
        dc.DrawText(AnsiToWx(ActionText(filter)), x, textTop);
    }
    x += actionWidth;

    std::string text = DescribeFilter(filter);
    text.resize(platform::AnsiCutLength(text, filterwindows::kTextLimit));
    dc.SetTextForeground(GetColour(highlighted ? 3 : 2));
    // wxRect::GetRight is the last pixel inside, hence the + 1: a row from 0 with width 300 and x
    // at 120 leaves 180. The maximum guards against a window narrower than the columns.
    wxDCClipper clip(dc, wxRect(x, rect.y, std::max(0, rect.GetRight() + 1 - x), rect.height));
    dc.DrawText(AnsiToWx(text), x, textTop);
}

// Gives a row as plain text, such as "5 | action | text | disabled". It uses the same helpers as
// PaintContents but doesn't cut the text at kTextLimit.
std::string FilterWinClient::GetRowText(int row)
{
    if (row < 0 || row >= int(m_index.size()))
        return std::string();
    const MsgFilter filter = FilterAt(row);
    std::string text = std::to_string(filter.priority) + " | " + ActionText(filter) + " | " + DescribeFilter(filter);
    if (filter.disabled)
        text += " | disabled";
    return text;
}

// ---- the Usenet client -------------------------------------------------------------

class UsenetFilterWinClient::FolderView : public FolderMgrDocView {
public:
    // The client owns this view through m_folders, so the reference stays valid for the view's
    // whole life.
    explicit FolderView(UsenetFilterWinClient& client) : m_client(client) {}
    void OnDocChange(int32_t hint, int32_t, intptr_t) override
    {
        if (hint == FMH_FolderListChanged)
            m_client.OnFoldersChanged();
    }

private:
    UsenetFilterWinClient& m_client;
};

UsenetFilterWinClient::UsenetFilterWinClient(MsgFiltersWin* frame)
    : FilterWinClient(frame, UsenetFilterWinKind()), m_folders(std::make_unique<FolderView>(*this))
{
}

// Defined here because destroying the unique_ptr needs the complete FolderView, which only this
// source file has.
UsenetFilterWinClient::~UsenetFilterWinClient() = default;

// Keeps a one-folder view from pointing at a folder that is gone. If the folder still exists,
// nothing is rebuilt.
void UsenetFilterWinClient::OnFoldersChanged()
{
    if (!(m_view.flags & FilterListView::SHOW_THIS_GROUP))
        return;
    FolderMgrX* folders = GetFolderMgr();
    if (folders && m_view.folder && folders->FolderExists(m_view.folder))
        return;
    // Swaps one scope for the other, as FilterViewBoxes allows only one of them: flags 703 (575 +
    // 128) become 831 (575 + 256). The folder is cleared and the rebuild renews both list and
    // header.
    m_view.flags = (m_view.flags & ~uint32_t(FilterListView::SHOW_THIS_GROUP)) | FilterListView::SHOW_SCOPED;
    m_view.folder = 0;
    Rebuild();
}
