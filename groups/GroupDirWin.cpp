/*
 * Runs the windows that list the newsgroups of the directory, filter them by server, newness and
 * search expression, and subscribe to the selected ones. A change of filter goes through Refilter,
 * which sends a request to the view's thread; the finished row set comes back on the UI thread in
 * OnViewUpdated, which renumbers the selection, refreshes the list and enables the buttons again.
 * The marks saying which servers take part live in the current row set's server index, and each
 * request copies them, so they must be set before Refilter is called. The manager keeps the open
 * windows, most recently active first, and the search history and last expression that outlive a
 * window. Closing hides the dialog first; OnHidden then saves its state and destroys it.
 */
#include "groups/GroupDirWin.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/framework/Navigation.h"
#include "groups/GetGroups.h"
#include "groups/GroupDirBrowser.h"
#include "groups/GroupDirData.h"
#include "groups/UpdateGroupsDirDlg.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ServerRecords.h"
#include "settings/IniFile.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/XmlTree.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppSteps.h"
#include "shell/frame/MainWin.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/base/WindowFreezer.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"
#include "ui/dialogs/TipDlg.h"

#include <cinttypes>
#include <cstdlib>
#include <sstream>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace groupdirwin {

constexpr uint32_t kMsgTakesPart = 11845;
constexpr uint32_t kMsgFiltering = 11885;
constexpr uint32_t kMsgAllRows = 11886;
constexpr uint32_t kMsgNoGroupList = 21381;
constexpr uint32_t kMsgBadSearch = 11887;
constexpr uint32_t kMsgOneMatch = 13648;
constexpr uint32_t kMsgMatches = 13649;
constexpr int kNewServersTip = 12188;
constexpr const char* kHistoryBlock = "GroupDirSearchHistory";
constexpr const char* kHistoryElement = "expn";

// Code that can run while the program shuts down, such as the save hook and the dialog's
// destructor, asks Exists() before it uses the manager.
GModuleStatics<GroupDirWinMgr> g_mgr;

bool KeyboardShift() { return wxGetKeyState(WXK_SHIFT); }
// Not null: SetGroupDirShiftState turns a null into KeyboardShift, so Open calls it without a
// test.
ShiftStateFn g_shiftState = &KeyboardShift;

// The constructor of the static object below does the registering while the program's statics are
// initialised, so nothing has to call into this file first.
struct Registration {
    Registration()
    {
        // Fourteenth in the start-up order of the global command handlers.
        RegisterGlobalCmdHandlerMaker(14, []() -> GlobalCmdEvtHandler* { return new GroupDirWinEvtHandler; });
        // Without a manager there is nothing to save, and the stored parameters stay as they are.
        SetShutdownHook(ShutdownStep::GroupSearchHistory, [](const ExitOptions&) {
            if (g_mgr.Exists())
                g_mgr->SaveState();
        });
    }
} g_registration;

// The uids of ExcludedServers: decimal numbers separated by commas or blanks;
// anything else is skipped.
std::set<uint32_t> ParseUids(const std::string& text)
{
    // "12,abc 7" gives {7, 12}: "abc" is dropped for its letters. Two separators in a row give an
    // empty piece, which is dropped as well.
    std::set<uint32_t> uids;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of(", ", i);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(i, end - i);
        // Ten digits are enough for 4294967295, the largest uid, and keep strtoull far from
        // overflow. The test after the conversion drops the ten-digit numbers above it, such as
        // 4294967296.
        if (!piece.empty() && piece.find_first_not_of("0123456789") == std::string::npos && piece.size() <= 10) {
            const unsigned long long value = std::strtoull(piece.c_str(), nullptr, 10);
            if (value <= UINT32_MAX)
                uids.insert(uint32_t(value));
        }
        // Steps over the separator. After the last piece end is text.size(), so i lands one past
        // it and the loop ends.
        i = end + 1;
    }
    return uids;
}

} // namespace groupdirwin

// ---- GroupDirWinMgr -----------------------------------------------------------------

GroupDirWinMgr* GetGroupDirWinMgr() { return groupdirwin::g_mgr.Get(); }

// Returns the function in use so far, so that a caller can put it back later; null restores the
// real keyboard test.
ShiftStateFn SetGroupDirShiftState(ShiftStateFn fn)
{
    ShiftStateFn previous = groupdirwin::g_shiftState;
    groupdirwin::g_shiftState = fn ? fn : &groupdirwin::KeyboardShift;
    return previous;
}

GroupDirWinMgr::GroupDirWinMgr()
{
    lastExpression = GetParamString(PRM_GroupDir_SearchExpn);
    lastExpressionValid = GetParamBool(PRM_GroupDir_HaveExpn);
    // The history is held as the XML text of its block; a window parses it only when it fills its
    // search box.
    if (!GetParamBool(PRM_GroupDir_ClearHistory))
        history = GetIniXmlBlock(groupdirwin::kHistoryBlock).value_or(std::string());
}

void GroupDirWinMgr::Open() { GetGroupDirWinMgr()->OpenWindow(groupdirwin::g_shiftState()); }

// Without Shift the window used last is brought back, because m_windows has it at the front; the
// first opening makes a window either way.
void GroupDirWinMgr::OpenWindow(bool newWindow)
{
    if (newWindow || m_windows.empty()) {
        // The pointer is not kept here: the dialog enters itself in m_windows and destroys itself
        // once it has been closed and hidden.
        new GroupDirDlg();
        return;
    }
    GroupDirDlg* window = m_windows.front();
    if (window->IsIconized())
        window->Iconize(false);
    window->Raise();
}

void GroupDirWinMgr::Add(GroupDirDlg* window) { m_windows.insert(m_windows.begin(), window); }

void GroupDirWinMgr::Remove(GroupDirDlg* window) { std::erase(m_windows, window); }

// Moves the window to the front and keeps the order of the rest: with A, B, C open, activating C
// gives C, A, B. A window that is not in the list is not added, so one already removed on closing
// cannot come back this way.
void GroupDirWinMgr::Activate(GroupDirDlg* window)
{
    auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it == m_windows.end() || it == m_windows.begin())
        return;
    m_windows.erase(it);
    m_windows.insert(m_windows.begin(), window);
}

// Clearing the history also forgets the last expression, even when saving expressions is switched
// on. The emptied values are written out too, so that they replace what an earlier session stored.
void GroupDirWinMgr::SaveState()
{
    const bool clear = GetParamBool(PRM_GroupDir_ClearHistory);
    if (clear)
        history.clear();
    if (clear || !GetParamBool(PRM_GroupDir_SaveExpn)) {
        lastExpression.clear();
        lastExpressionValid = false;
    }
    SetIniXmlBlock(groupdirwin::kHistoryBlock, history);
    SetParamString(PRM_GroupDir_SearchExpn, lastExpression);
    SetParamBool(PRM_GroupDir_HaveExpn, lastExpressionValid);
}

GroupDirWinEvtHandler::GroupDirWinEvtHandler()
{
    Bind(wxEVT_MENU, [](wxCommandEvent&) { GroupDirWinMgr::Open(); }, CMD_OPEN);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CMD_OPEN);
}

// ---- the view and the selection -----------------------------------------------------

void GroupDirBaseWin::MyGroupDirView::OnIndexInstalled(const RowMap& rowMap) { m_window.OnViewUpdated(rowMap); }

// Comes on the UI thread for each change the directory announces; the rows shown stay in place
// until the new set is installed.
void GroupDirBaseWin::MyGroupDirView::OnDirectoryChanged() { m_window.Refilter(); }

// Registers itself with the window for as long as it lives, so that OnViewUpdated can renumber its
// rows if a new row set arrives while it is in use.
GroupDirBaseWin::SelectionSet::SelectionSet(GroupDirBaseWin& window, const BitSet& rows)
    : ListSet(rows), m_window(window)
{
    m_window.m_selection = this;
}

GroupDirBaseWin::SelectionSet::~SelectionSet()
{
    // A later selection may have taken the place; its registration must survive the end of this
    // one.
    if (m_window.m_selection == this)
        m_window.m_selection = nullptr;
}

// ---- GroupDirBaseWin ----------------------------------------------------------------

GroupDirBaseWin::GroupDirBaseWin() : m_view(std::make_unique<MyGroupDirView>(*this))
{
    // CMD_LOAD and CMD_DEFAULT_BUTTON are commands the window posts to itself, from
    // TransferDataToWindow and OnChildFocus, to have work done after the current event.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { StartLoad(); }, CMD_LOAD);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { UpdateDefaultButton(); }, CMD_DEFAULT_BUTTON);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(); }, ID_SEARCH);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Clear(); }, ID_CLEAR);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refilter(); }, ID_NEW_ONLY);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refilter(); }, ID_PER_SERVER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { IncludeAllServers(true); }, ID_ALL_SERVERS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { IncludeAllServers(false); }, ID_NO_SERVERS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleSelectedServers(); }, ID_TOGGLE_SERVERS);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { ToggleServer(int(e.GetIndex())); }, ID_SERVERS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SubscribeButton(); }, ID_SUBSCRIBE);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowUpdateGroupsDirDlg(); }, ID_UPDATE_LISTS);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateButtons(); }, ID_SEARCH_TEXT);
    Bind(PELBO_EVT_PARAMS_CHANGED, &GroupDirBaseWin::OnParamsChanged, this);
    Bind(wxEVT_CHILD_FOCUS, &GroupDirBaseWin::OnChildFocus, this);
}

GroupDirBaseWin::~GroupDirBaseWin()
{
    // The view's thread stops before the list that reads its rows goes.
    m_view.reset();
}

// Puts the group browser in the place the resource reserves for ID_GROUPS. Other methods test
// m_browser, since they may run without it.
wxWindow* GroupDirBaseWin::MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id)
{
    if (id != ID_GROUPS)
        return FPanel::MakeControl(handler, parent, id);
    m_browser = new GroupDirBrowser(this);
    return m_browser;
}

// For a directory still to be loaded the rows follow from its change notice, which reaches
// Refilter through OnDirectoryChanged.
void GroupDirBaseWin::StartLoad()
{
    m_view->StartLoad(false);
    // A directory another window loaded already announces no change: this window
    // asks for its rows itself.
    if (m_view->GetGroupDir()->GetData()->IsLoaded())
        Refilter();
}

wxComboBox* GroupDirBaseWin::GetSearchBox() const { return FindControlOf<wxComboBox>(ID_SEARCH_TEXT); }

wxWindow* GroupDirBaseWin::GetDialogWindow() { return wxGetTopLevelParent(this); }

// Zero until the first row set has been handled, so the buttons and the saved focus treat the
// window as empty before that.
int GroupDirBaseWin::GetRowCount() { return m_firstUpdatePending ? 0 : m_view->RowCount(); }

// The number is kept as the item's data and gives its age: Search drops the items with the lowest
// numbers when the history is full.
void GroupDirBaseWin::AddHistoryItem(const std::string& text, int number)
{
    if (auto* box = dynamic_cast<FComboBox*>(GetSearchBox()))
        box->AppendWithData(text, ItemValue(number));
}

// The server marks and the saved expression must be in place before the load is posted, because
// the first request copies both.
bool GroupDirBaseWin::TransferDataToWindow()
{
    GroupDirWinMgr* mgr = GetGroupDirWinMgr();
    SetCheck(ID_NEW_ONLY, GetParamInt(PRM_GroupDir_ShowMode) == 1);
    SetCheck(ID_PER_SERVER, GetParamBool(PRM_GroupDir_Expand));
    SetCheck(ID_CLEAR_HISTORY, GetParamBool(PRM_GroupDir_ClearHistory));
    FillServerList();

    XmlElement history;
    history.Parse(groupdirwin::kHistoryBlock, mgr->history.c_str());
    for (const XmlElement& entry : history.GetChildren())
        if (entry.GetName() == groupdirwin::kHistoryElement)
            AddHistoryItem(entry.GetText(), m_historyCounter++);

    if (GetParamBool(PRM_GroupDir_SaveExpn) && !mgr->lastExpression.empty()) {
        // ChangeValue sends no text event, so the buttons are not updated by it; UpdateButtons is
        // called further down for that reason.
        if (wxComboBox* box = GetSearchBox())
            box->ChangeValue(AnsiToWx(mgr->lastExpression));
        if (mgr->lastExpressionValid) {
            GroupExpnAnalyzer parsed;
            GFLTParser parser(parsed);
            std::string error;
            // The text may no longer parse. It then stays in the box to be corrected, and the rows
            // come without an expression.
            m_expressionApplied = parser.ParseInto(mgr->lastExpression, error);
            if (m_expressionApplied) {
                m_analyzer = parsed;
                m_appliedText = mgr->lastExpression;
            }
        }
        if (wxComboBox* box = GetSearchBox())
            box->SetInsertionPoint(0);
    }
    UpdateButtons();
    // Posted rather than called, so that loading starts after this transfer has returned.
    wxCommandEvent load(wxEVT_MENU, CMD_LOAD);
    wxPostEvent(this, load);
    return true;
}

bool GroupDirBaseWin::TransferDataFromWindow()
{
    GroupDirWinMgr* mgr = GetGroupDirWinMgr();
    SetParamInt(PRM_GroupDir_ShowMode, GetCheck(ID_NEW_ONLY) ? 1 : 0);
    SetParamBool(PRM_GroupDir_Expand, GetCheck(ID_PER_SERVER));
    SetParamBool(PRM_GroupDir_ClearHistory, GetCheck(ID_CLEAR_HISTORY));

    const ServerIndex& servers = m_view->GetServerIndex();
    std::string excluded;
    // The excluded servers are stored, not the included ones, so a server added later takes part
    // without further ado. The text, such as "3,17", is what ParseUids reads back.
    for (int i = 0; i < servers.Count(); ++i)
        if (!servers.At(i).included)
            excluded += (excluded.empty() ? "" : ",") + Format("%" PRIu32, servers.At(i).uid);
    SetParamString(PRM_GroupDir_ExcludedServers, excluded);

    // The key holds the group's name and the server's uid, not the row number, which can be
    // another one next time. With no rows it is empty, and the next window starts on its first
    // row.
    std::string focus;
    if (m_browser && GetRowCount() > 0) {
        const int row = m_browser->GetCurrentRow();
        if (row >= 0)
            focus = m_view->RowKey(row);
    }
    SetParamString(PRM_GroupDir_FocusItem, focus);

    wxComboBox* box = GetSearchBox();
    mgr->lastExpression = box ? WxToAnsi(box->GetValue()) : std::string();
    mgr->lastExpressionValid = m_expressionApplied;
    // The box is written back only if Search added an entry here; otherwise the manager keeps its
    // text, which another window may have renewed meanwhile.
    if (m_historyChanged && box) {
        std::ostringstream out;
        XmlWriter writer(out);
        for (unsigned i = 0; i < box->GetCount(); ++i)
            writer.WriteTextElement(groupdirwin::kHistoryElement, std::string_view(WxToAnsi(box->GetString(i))), 1,
                                    true);
        mgr->history = out.str();
    }
    return true;
}

// ---- servers ------------------------------------------------------------------------

void GroupDirBaseWin::ShowServerRow(int row)
{
    // A row of the list is the server's position in the index; the code that fills or toggles rows
    // relies on the two being equal. Column 0 shows whether the server takes part, column 1 its
    // name.
    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    const ServerIndex& servers = m_view->GetServerIndex();
    if (!list || row < 0 || row >= servers.Count())
        return;
    const std::string mark =
        servers.At(row).included ? Resources::GetString(groupdirwin::kMsgTakesPart) : std::string();
    list->SetItem(row, 0, AnsiToWx(mark));
}

void GroupDirBaseWin::FillServerList()
{
    // This reference points into the current row set and is good only until another is installed,
    // which is why the methods here fetch it anew and do not store it.
    ServerIndex& servers = m_view->GetServerIndex();
    servers.LoadNewsServers();
    const std::set<uint32_t> excluded = groupdirwin::ParseUids(GetParamString(PRM_GroupDir_ExcludedServers));
    for (int i = 0; i < servers.Count(); ++i)
        servers.At(i).included = !excluded.count(servers.At(i).uid);
    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    if (!list)
        return;
    ShowServerRows(false);
    if (servers.Count() > 0)
        list->SelectAndShowItem(0);
}

// The caller has checked that the list control exists. The rows are built again from the index,
// which drops the control's own selection; withSelection restores it from the `selected` marks.
void GroupDirBaseWin::ShowServerRows(bool withSelection)
{
    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    const ServerIndex& servers = m_view->GetServerIndex();
    list->DeleteAllItems();
    for (int i = 0; i < servers.Count(); ++i) {
        list->InsertItem(i, wxString());
        list->SetItem(i, 1, AnsiToWx(servers.At(i).name));
        ShowServerRow(i);
        if (withSelection)
            list->SelectRow(i, servers.At(i).selected);
    }
}

// Brings the list in line with a changed set of servers and keeps marks, selection and focus. All
// three are carried over by uid, since a server's position may change.
void GroupDirBaseWin::RebuildServerList()
{
    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    ServerIndex& servers = m_view->GetServerIndex();
    // A copy is needed because LoadNewsServers refills this same index, and the old marks would be
    // gone.
    ServerIndex old(servers);
    uint32_t focused = 0;
    for (int i = 0; i < old.Count(); ++i)
        old.At(i).selected = list && list->IsRowSelected(i);
    if (list && list->GetItemCount() > 0)
        focused = old.UidAt(int(list->GetFocusedRow()));
    WindowFreezer freeze(list);
    servers.LoadNewsServers();
    for (int i = 0; i < servers.Count(); ++i) {
        // If the server with uid 9 moves from row 2 to row 1, it is found by its uid and keeps
        // both marks. A server that was not there before keeps what LoadNewsServers gave it.
        if (const ServerIndexItem* before = old.Find(servers.At(i).uid)) {
            servers.At(i).included = before->included;
            servers.At(i).selected = before->selected;
        }
    }
    if (!list)
        return;
    ShowServerRows(true);
    const int focusRow = servers.PositionOf(focused);
    if (focusRow >= 0)
        list->FocusRow(focusRow);
}

void GroupDirBaseWin::IncludeAllServers(bool include)
{
    ServerIndex& servers = m_view->GetServerIndex();
    for (int i = 0; i < servers.Count(); ++i) {
        servers.At(i).included = include;
        ShowServerRow(i);
    }
    Refilter();
}

void GroupDirBaseWin::ToggleSelectedServers()
{
    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    ServerIndex& servers = m_view->GetServerIndex();
    // Each selected server is flipped on its own, so a mixed selection stays mixed: on, off
    // becomes off, on.
    for (int i = 0; list && i < servers.Count(); ++i)
        if (list->IsRowSelected(i)) {
            servers.At(i).included = !servers.At(i).included;
            ShowServerRow(i);
        }
    Refilter();
}

void GroupDirBaseWin::ToggleServer(int row)
{
    ServerIndex& servers = m_view->GetServerIndex();
    if (row < 0 || row >= servers.Count())
        return;
    servers.At(row).included = !servers.At(row).included;
    ShowServerRow(row);
    Refilter();
}

void GroupDirBaseWin::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(PRM_Notify_NewsServers)) {
        RebuildServerList();
        // Needed after the rebuild, because the rows shown still refer to the old set of servers.
        Refilter();
    }
    event.Skip();
}

// ---- filtering ----------------------------------------------------------------------

void GroupDirBaseWin::Refilter()
{
    // The request takes its own copy of the analyzer and the server marks, so both may change here
    // while a build runs.
    m_view->RequestUpdate(m_expressionApplied ? &m_analyzer : nullptr, GetCheck(ID_NEW_ONLY), GetCheck(ID_PER_SERVER));
    SetControlTextRes(ID_STATUS, groupdirwin::kMsgFiltering);
    // Keeps Subscribe, Search and Clear disabled until OnViewUpdated finds no newer request
    // waiting.
    m_viewReady = false;
    UpdateButtons();
}

// The view's new row set is already current here, so row numbers held from before are stale until
// they have gone through rowMap.
void GroupDirBaseWin::OnViewUpdated(const RowMap& rowMap)
{
    if (m_selection)
        m_selection->RemapRows(rowMap);
    const bool first = m_firstUpdatePending;
    // Cleared before the list is told, because GetRowCount reports 0 while it is set.
    m_firstUpdatePending = false;
    if (GroupDirList* list = m_browser ? m_browser->GetList() : nullptr) {
        // An empty map means the old set had no rows to carry over, so the browser starts afresh.
        if (rowMap.GetCount() > 0)
            list->OnListChanged(m_browser, 1, 0, &rowMap);
        else
            m_browser->Reset();
        list->OnListChanged(m_browser, 2, 0);
        if (first && GetRowCount() > 0) {
            // The saved row may be gone or filtered out; FindRow then gives -1 and the first row
            // becomes current.
            const int row = m_view->FindRow(GetParamString(PRM_GroupDir_FocusItem));
            list->SetCurrentRow(row >= 0 ? row : 0);
        }
    }
    const int count = GetRowCount();
    // With an expression, one row picks kMsgOneMatch, while 0 or 5 rows pick kMsgMatches. Without
    // one, 0 rows give kMsgNoGroupList unless only new groups are asked for, where an empty list
    // is nothing unusual and the plain count is shown.
    if (m_expressionApplied)
        SetControlText(ID_STATUS, FormatMsg(count == 1 ? groupdirwin::kMsgOneMatch : groupdirwin::kMsgMatches, count));
    else if (count == 0 && !GetCheck(ID_NEW_ONLY))
        // Nothing was ever fetched (the wizard's offer declined): say where the list comes from.
        SetControlTextRes(ID_STATUS, groupdirwin::kMsgNoGroupList);
    else
        SetControlText(ID_STATUS, FormatMsg(groupdirwin::kMsgAllRows, count));
    // Ready once the last request is answered, not an earlier one that was built
    // before it came.
    m_viewReady = !m_view->HasPendingRequest();
    UpdateButtons();
    // Comes last, when the window is in order, because it can open a dialog. InstallIndex signals
    // the view's thread only after this method returns, so a build waits for the answer or until
    // kInstallWaitMs runs out.
    if (first)
        AskAboutNewServers();
}

void GroupDirBaseWin::Search()
{
    wxComboBox* box = GetSearchBox();
    const std::string text = box ? WxToAnsi(box->GetValue()) : std::string();
    if (text.empty()) {
        Clear();
        return;
    }
    // Parsed into a local analyzer, so that a faulty text leaves the expression in force
    // untouched.
    GroupExpnAnalyzer parsed;
    GFLTParser parser(parsed);
    std::string error;
    if (!parser.ParseInto(text, error)) {
        // The parser's text is an argument: it may hold any character the user typed.
        MessageBoxMsg(GetDialogWindow(), wxOK | wxICON_EXCLAMATION, 0, groupdirwin::kMsgBadSearch, error.c_str());
        FocusControl(ID_SEARCH_TEXT);
        UpdateButtons();
        return;
    }
    m_analyzer = parsed;
    m_expressionApplied = true;
    m_appliedText = text;
    if (auto* combo = dynamic_cast<FComboBox*>(box)) {
        const int maxHistory = GetParamInt(PRM_GroupDir_MaxHistory);
        // Makes room for one more entry. With a limit of 10, items numbered 0 to 9 and the counter
        // at 10, item 0 goes (0 <= 10 - 10), nine stay and the new text becomes the tenth.
        if (int(combo->GetCount()) >= maxHistory) {
            // Runs backwards, since deleting an item shifts those after it.
            for (int i = int(combo->GetCount()) - 1; i >= 0; --i)
                if (int(itemvalues::GetItemDataAt(*combo, i)) <= m_historyCounter - maxHistory)
                    combo->Delete(unsigned(i));
        }
        bool present = false;
        // Case is ignored, so a text that differs only in case adds no entry. A repeated search
        // keeps the item's old number and does not make it younger.
        for (unsigned i = 0; i < combo->GetCount() && !present; ++i)
            present = StrICmp(WxToAnsi(combo->GetString(i)).c_str(), text.c_str()) == 0;
        if (!present) {
            AddHistoryItem(text, m_historyCounter++);
            m_historyChanged = true;
        }
        // Deleting items may have emptied the edit field.
        if (WxToAnsi(combo->GetValue()) != text)
            combo->ChangeValue(AnsiToWx(text));
    }
    Refilter();
}

// Without an expression in force nothing happens, and text typed but not yet searched for stays in
// the box.
void GroupDirBaseWin::Clear()
{
    if (!m_expressionApplied)
        return;
    m_expressionApplied = false;
    if (wxComboBox* box = GetSearchBox())
        box->ChangeValue(wxString());
    Refilter();
}

// A text equal to the one in force would give the same rows, so Search is offered only once the
// text differs. This comparison heeds case, unlike the one for the history.
bool GroupDirBaseWin::IsSearchApplicable()
{
    wxComboBox* box = GetSearchBox();
    const std::string text = box ? WxToAnsi(box->GetValue()) : std::string();
    return m_viewReady && !text.empty() && !m_view->IsEmpty() && (!m_expressionApplied || text != m_appliedText);
}

bool GroupDirBaseWin::IsClearApplicable() { return m_viewReady && m_expressionApplied && !m_view->IsEmpty(); }

void GroupDirBaseWin::UpdateButtons()
{
    EnableControl(ID_SUBSCRIBE, m_viewReady && GetRowCount() > 0);
    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    // The server controls depend only on there being servers, not on m_viewReady, so the choice of
    // servers can be changed while a build runs.
    const bool haveServers = list && list->GetItemCount() > 0;
    for (int id : {ID_SERVER_GROUP, ID_SERVERS, ID_ALL_SERVERS, ID_NO_SERVERS, ID_TOGGLE_SERVERS, ID_UPDATE_LISTS})
        EnableControl(id, haveServers);
    const bool search = IsSearchApplicable();
    const bool clear = IsClearApplicable();
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* groups = m_browser ? m_browser->GetList() : nullptr;
    // The focus moves to the group list before the button is disabled; a disabled button cannot
    // serve the keyboard.
    if (!search && focus && focus == FindControl(ID_SEARCH) && groups)
        groups->SetFocus();
    if (!clear && focus && focus == FindControl(ID_CLEAR) && groups)
        groups->SetFocus();
    EnableControl(ID_SEARCH, search);
    EnableControl(ID_CLEAR, clear);
    UpdateDefaultButton();
}

// Chooses what Enter does. A focused button keeps the role itself, so nothing is changed then.
void GroupDirBaseWin::UpdateDefaultButton()
{
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && dynamic_cast<wxButton*>(focus) && (focus == this || IsDescendant(focus)))
        return;
    int id = 0;
    wxWindow* box = GetSearchBox();
    // The focus may sit in a part of the combo box rather than the box itself. With "linux"
    // applied and unchanged, Enter clears the search; once the text is edited, Enter searches.
    if (box && focus && (focus == box || box->IsDescendant(focus))) {
        if (IsSearchApplicable())
            id = ID_SEARCH;
        else if (IsClearApplicable())
            id = ID_CLEAR;
    }
    if (id == 0)
        id = GetRowCount() > 0 ? ID_SUBSCRIBE : ID_CLOSE;
    m_defaultId = id;
    // Close belongs to the surrounding dialog, not to this panel, so the default is set there.
    if (id == ID_CLOSE) {
        if (wxWindow* dialog = GetDialogWindow())
            if (auto* panel = dynamic_cast<ControlPanel*>(dialog))
                panel->SetDefaultButton(ID_CLOSE);
    } else {
        SetDefaultButton(id);
    }
}

void GroupDirBaseWin::OnChildFocus(wxChildFocusEvent& event)
{
    // Posted, so that UpdateDefaultButton looks at the focus after the change is complete.
    wxCommandEvent update(wxEVT_MENU, CMD_DEFAULT_BUTTON);
    wxPostEvent(this, update);
    event.Skip();
}

// ---- subscribing --------------------------------------------------------------------

void GroupDirBaseWin::SubscribeButton()
{
    if (GetRowCount() <= 0)
        return;
    std::set<uint32_t> desks;
    GetBrowserSelectedDesks(desks);
    // AddGroups gets m_offeredDesks by reference, and what it leaves there is offered again next
    // time, until the selection in the browser differs from the one the offer was based on.
    if (desks != m_browseDesks) {
        m_browseDesks = desks;
        m_offeredDesks = desks;
    }
    Subscribe(false, m_offeredDesks, -1, 0);
}

void GroupDirBaseWin::Subscribe(bool dropped, std::set<uint32_t>& desks, int target, int position)
{
    if (!m_browser)
        return;
    GroupDirList* list = m_browser->GetList();
    // The model reads rows by number from the current row set. As a registered SelectionSet the
    // selection is renumbered if that set is replaced while AddGroups runs.
    SelectionSet selection(*this, m_browser->GetSelection());
    {
        // The inner block ends the freeze before the list is refreshed below.
        WindowFreezer freeze(list);
        GroupDirAddModel model(*m_view);
        AddGroups(GetDialogWindow(), model, selection, GetCheck(ID_PER_SERVER), dropped, desks, target, position);
    }
    list->Refresh(false);
}

void GroupDirBaseWin::AskAboutNewServers()
{
    if (!IsTipEnabled(groupdirwin::kNewServersTip))
        return;
    NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    // The question is worth asking only if some server is new and its group list was never
    // retrieved.
    bool anyNew = false;
    for (auto it = servers.FirstItem(); it != servers.End() && !anyNew; ++it) {
        NewsServer server = servers.GetItem(it);
        anyNew = server.IsNew() && !server.HasLastRetrievalDate();
    }
    if (!anyNew)
        return;
    const int answer = ShowTipDlg(GetDialogWindow(), TIP_KIND_QUERY, groupdirwin::kNewServersTip,
                                  groupdirwin::kNewServersTip, uint32_t(groupdirwin::kNewServersTip));
    bool changed = false;
    for (auto it = servers.FirstItem(); it != servers.End(); ++it) {
        NewsServer server = servers.GetItem(it);
        if (server.HasLastRetrievalDate())
            continue;
        // On OK the lists are fetched for every server without a retrieval date, not only the new
        // ones. With another answer the new mark is taken off, so the same servers do not raise
        // the question again.
        if (answer == ID_RESULT_OK) {
            StartGetGroups(server);
        } else if (server.IsNew()) {
            server.SetNew(false);
            changed = true;
        }
    }
    if (changed)
        NewsServerMgrX::ReplaceServers(servers);
}

// ---- the model of AddGroups ---------------------------------------------------------

std::string GroupDirAddModel::GroupName(int row) { return m_view.GetRow(row).name; }

// Takes the uid from behind the last comma of the row's key, as group names may hold commas:
// "alt.test,42" gives 42. A row out of range has an empty key and gives 0.
uint32_t GroupDirAddModel::RowServer(int row)
{
    const std::string key = m_view.RowKey(row);
    const size_t comma = key.rfind(',');
    return comma == std::string::npos ? 0 : uint32_t(std::strtoul(key.c_str() + comma + 1, nullptr, 10));
}

// Asks the directory itself, not the row set, so the window's filter plays no part.
void GroupDirAddModel::Carriers(const std::string& group, std::set<uint32_t>& uids)
{
    m_view.FindGroup(group.c_str(), &uids);
}

// Inside this method its own name hides the type NewsServers, hence the leading colons.
std::vector<AddGroupsModel::Server> GroupDirAddModel::NewsServers()
{
    std::vector<Server> out;
    ::NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    for (auto it = servers.FirstItem(); it != servers.End(); ++it) {
        NewsServer server = servers.GetItem(it);
        out.push_back({server.GetUid(), server.GetName(), server.IsEnabled()});
    }
    return out;
}

// ---- the dialog ---------------------------------------------------------------------

GroupDirDlgPanel::GroupDirDlgPanel(wxWindow* parent)
{
    Load(parent, "DLG_GROUPDIRPANEL", GroupDirDlg::kPanelHelpId);
}

GroupDirDlg::GroupDirDlg() : FDialog(PelboMainWinX::Get(), "DLG_GROUPDIR", kHelpId)
{
    // Lets the dialog's data transfer reach the panel, which is a window nested in it.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    m_panel = new GroupDirDlgPanel(this);
    wxSizer* sizer = GetSizer();
    if (!sizer) {
        sizer = new wxBoxSizer(wxVERTICAL);
        SetSizer(sizer);
    }
    // At index 0 the panel stands before whatever the resource put into the sizer, and its
    // proportion of 1 gives it the spare height.
    sizer->Insert(0, m_panel, 1, wxEXPAND);
    SetIcons(LoadResourceIconBundle("ICON_ADRSBOOK"));
    GetGroupDirWinMgr()->Add(this);
    sizer->Fit(this);
    if (m_panel->GetBrowser())
        m_panel->GetBrowser()->LayoutChildren();
    Bind(wxEVT_ACTIVATE, &GroupDirDlg::OnActivate, this);
    Bind(wxEVT_BUTTON, &GroupDirDlg::OnCloseButton, this, GroupDirBaseWin::ID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &GroupDirDlg::OnCloseWindow, this);
    Show();
    WindowPlacement placement;
    RestorePlacement(GetParamWindowPlacement(PRM_GroupDir_Position, placement), placement);
    if (m_panel->GetBrowser())
        m_panel->GetBrowser()->GetList()->SetFocus();
}

GroupDirDlg::~GroupDirDlg()
{
    // OnHidden has usually removed the window already; a second removal finds nothing and does no
    // harm.
    if (groupdirwin::g_mgr.Exists())
        groupdirwin::g_mgr->Remove(this);
}

void GroupDirDlg::OnActivate(wxActivateEvent& event)
{
    if (event.GetActive() && groupdirwin::g_mgr.Exists())
        groupdirwin::g_mgr->Activate(this);
    event.Skip();
}

// Both ways of closing end here, and m_closing turns a repeated close into nothing. The close
// event is not skipped, so the window is only hidden and OnHidden does the rest.
void GroupDirDlg::CloseWindow()
{
    if (m_closing)
        return;
    m_closing = true;
    Hide();
}

void GroupDirDlg::OnCloseButton(wxCommandEvent&) { CloseWindow(); }

void GroupDirDlg::OnCloseWindow(wxCloseEvent&) { CloseWindow(); }

void GroupDirDlg::OnHidden()
{
    // A window hidden for another reason is neither saved nor destroyed.
    if (!m_closing)
        return;
    WindowPlacement placement;
    placement.length = WindowPlacement::kLength;
    placement.showCommand = IsIconized() ? 2 : 1;
    placement.minPosition = {-1, -1};
    placement.maxPosition = {-1, -1};
    const wxRect rect = GetRect();
    // Stored as edges, not as a size: a window at (100, 50) of 800 by 600 gives 100, 50, 900, 650.
    placement.normalPosition = {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    SetParamWindowPlacement(PRM_GroupDir_Position, placement);
    CommitParams();
    // Must come before Destroy, since it reads the controls and the view's current rows.
    m_panel->TransferDataFromWindow();
    if (groupdirwin::g_mgr.Exists())
        groupdirwin::g_mgr->Remove(this);
    // Top-level windows are deleted later, from the event loop, so the object is still there when
    // this method returns.
    Destroy();
}
