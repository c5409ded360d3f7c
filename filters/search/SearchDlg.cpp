/*
 * Runs a search over message folders from a modeless dialog, in short slices of idle time.
 * StartSearch checks the expression, builds the matcher and resets the run; OnIdle then repeats
 * Step, which either opens a folder or takes one row of the open one. A hit or the end of the
 * folders leads to EndFound or EndFinished, and both go through StopSearch, which puts the
 * controls back to idle. The hits are kept by the Searcher, and m_searcher is null once the dialog
 * has let go of it. SaveAndClose is the way out that stores the settings.
 */
#include "filters/search/SearchDlg.h"

#include "articles/ArticleRow.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgHeader.h"
#include "filters/FilterLanguage.h"
#include "filters/search/SearchHistory.h"
#include "filters/ui/PasteFieldDlg.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace searchdlg {

// The values 0 to 2 are the range the constructor clamps the stored scope to; 2 is the one that
// enables the subfolder box in UpdateControls.
const EnumItem kScopes[] = {{0, 8317}, {1, 8318}, {2, 8319}};
EnumRadioBoxXmlRegistrar<SEARCHSCOPE> g_scopeRegistrar("EnumRadioBoxSearchScope", MakeEnumTable(kScopes));

SearchDlg::Clock& TheClock()
{
    // A local static is built at the first call, and the returned reference lets SetClock replace
    // it in place.
    static SearchDlg::Clock clock = [] { return std::chrono::steady_clock::now(); };
    return clock;
}

// The host's top-level window becomes the parent; without a host window, or without a top-level
// parent for it, the main window does.
wxWindow* ParentOf(Searcher& searcher)
{
    wxWindow* host = searcher.GetHost().GetSearchHostWindow();
    wxWindow* top = host ? wxGetTopLevelParent(host) : nullptr;
    return top ? top : PelboMainWinX::Get();
}

} // namespace searchdlg

// Keeps the saved corner and raises each side to at least ownSize. Saved edges 100, 50, 400, 300
// with an own size of 500 by 200 give position 100, 50, width 500 (300 raised) and height 250
// (kept). rect is untouched when the result is false.
bool SearchDialogRect(const WindowPlacement& saved, const wxSize& ownSize, wxRect& rect)
{
    const WindowRect& normal = saved.normalPosition;
    // Only a rectangle empty in both directions counts as not saved; one that is empty in a single
    // direction gets that side from ownSize below.
    if (normal.right <= normal.left && normal.bottom <= normal.top)
        return false;
    // The flags and the show state are not taken over: a dialog closed minimised
    // comes back normal.
    rect = wxRect(normal.left, normal.top, std::max(int(normal.right - normal.left), ownSize.x),
                  std::max(int(normal.bottom - normal.top), ownSize.y));
    return true;
}

// Returns the clock in use so that the caller can put it back later; an empty clock restores the
// steady one.
SearchDlg::Clock SearchDlg::SetClock(Clock clock)
{
    Clock previous = searchdlg::TheClock();
    searchdlg::TheClock() = clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); };
    return previous;
}

// Order matters here: stored settings and history are read first, then the controls are filled,
// and only then are the events bound. The default button is chosen after that, since it depends on
// the text, the hits and m_mode.
SearchDlg::SearchDlg(Searcher& searcher)
    : FDialog(searchdlg::ParentOf(searcher), "DLG_GLOBALSEARCH", HELP_ID), m_searcher(&searcher),
      m_countFormat(Resources::GetString(searchdlg::kCountFormat))
{
    m_baseTitle = WxToAnsi(GetTitle());
    m_usenet = GetParamBool(PRM_Search_Usenet);
    m_mail = GetParamBool(PRM_Search_Email);
    m_subfolders = GetParamBool(PRM_Search_SubFolders);
    m_mode = GetParamInt(PRM_Search_LastAction);
    // m_mode is added to ID_MODE0 to find a button, so a stored value outside 0 to 4 would name
    // some other control.
    if (m_mode < 0 || m_mode > 4)
        m_mode = 0;
    // The two skip labels are never shown; they only carry the captions that UpdateControls copies
    // onto the ID_MODE2 button.
    for (int id : {int(ID_HIDDEN1), int(ID_SKIP_IDLE_LABEL), int(ID_SKIP_SEARCHING_LABEL)}) {
        EnableControl(id, false);
        ShowControl(id, false);
    }
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_EXPRESSION))
        edit->SetMaxLength(searchdlg::kExpressionMax);
    m_history = GlobalSearchStatics::Get().GetEntries();
    m_results = FindControlOf<SearchResultList>(ID_RESULTS);
    if (m_results) {
        // The run may already have hits to list. m_updating tells OnResultSelected that a
        // selection comes from the code and not from the user.
        m_updating = true;
        m_results->BindRun(searcher);
        m_updating = false;
    }

    // Placement.
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    WindowPlacement placement;
    wxRect rect;
    // SetSizeHints above has already fitted the dialog to its controls, so GetSize is the least
    // size the saved rectangle may bring.
    if (GetParamWindowPlacement(PRM_Search_WindowPosition, placement) &&
        SearchDialogRect(placement, GetSize(), rect))
        SetSize(rect);
    else
        CentreOnScreen();

    if (!m_history.empty())
        SetControlText(ID_EXPRESSION, m_history.front());
    if (auto* scope = FindControlOf<EnumRadioBox<SEARCHSCOPE>>(ID_SCOPE))
        scope->SelectEnum(SEARCHSCOPE(std::clamp(GetParamInt(PRM_Search_Scope), 0, 2)));
    SetCheck(ID_SUBFOLDERS, m_subfolders);
    SetCheck(ID_USENET, m_usenet);
    SetCheck(ID_MAIL, m_mail);
    SetCheck(ID_FILTERED, GetParamBool(PRM_Search_FilteredMsgs));
    SetCheck(ID_AUTO_CLOSE, GetParamBool(PRM_Search_AutoClose));

    for (int id = ID_MODE0; id <= ID_MODE4; ++id)
        Bind(wxEVT_BUTTON, &SearchDlg::OnStart, this, id);
    Bind(wxEVT_BUTTON, &SearchDlg::OnStop, this, ID_STOP);
    Bind(wxEVT_BUTTON, &SearchDlg::OnGo, this, ID_GO);
    Bind(wxEVT_BUTTON, &SearchDlg::OnMark, this, ID_MARK);
    Bind(wxEVT_BUTTON, &SearchDlg::OnClearMarks, this, ID_CLEAR_MARKS);
    Bind(wxEVT_BUTTON, &SearchDlg::OnPaste, this, ID_PASTE);
    Bind(wxEVT_BUTTON, &SearchDlg::OnHistory, this, ID_HISTORY);
    Bind(wxEVT_BUTTON, &SearchDlg::OnLower, this, ID_LOWER);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAndClose(); }, ID_CLOSE);
    // The event is not skipped, so wx does no closing of its own; SaveAndClose destroys the window
    // itself.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { SaveAndClose(); });
    Bind(wxEVT_RADIOBOX, &SearchDlg::OnFlag, this, ID_SCOPE);
    for (int id : {int(ID_SUBFOLDERS), int(ID_USENET), int(ID_MAIL)})
        Bind(wxEVT_CHECKBOX, &SearchDlg::OnFlag, this, id);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateDefaultButton(); }, ID_EXPRESSION);
    Bind(wxEVT_LIST_ITEM_SELECTED, &SearchDlg::OnResultSelected, this, ID_RESULTS);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &SearchDlg::OnResultActivated, this, ID_RESULTS);

    EnableControl(ID_CLEAR_MARKS, searcher.HostHasMarks());
    m_default = 0;
    UpdateDefaultButton();
    UpdateResultButtons();
    // With hits listed and a stored mode of 3 or 4 this is ID_GO, otherwise the button of the
    // stored mode. It is skipped while disabled, as the mode buttons are when the expression is
    // empty.
    const int stored = StoredModeButton(true);
    if (ControlEnabled(stored))
        MakeDefault(stored);
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_EXPRESSION))
        edit->SelectAll();
    Show();
    UpdateControls();
    FocusControl(ID_EXPRESSION);
}

SearchDlg::~SearchDlg()
{
    // SaveAndClose has already cleared m_searcher, so the test below matters when the window is
    // destroyed another way, for instance with its parent. A searcher that has moved on to another
    // dialog is left alone.
    m_closed = true;
    if (m_searcher && m_searcher->GetDialog() == this)
        m_searcher->ForgetDialog();
}

// ---- state -------------------------------------------------------------------------

void SearchDlg::UpdateControls()
{
    // Brings the controls in line with m_searching, which callers must set first. The later lines
    // build on the earlier ones, so the order counts.
    const bool idle = !m_searching;
    ShowControl(ID_BUSY, m_searching);
    EnableControl(ID_BUSY, m_searching);
    if (idle)
        SetControlText(ID_FOLDER, "");
    EnableControl(ID_STOP, m_searching);
    for (int id : {ID_LABEL, ID_EXPRESSION, ID_FILTERED, ID_PASTE, ID_LOWER, ID_SCOPE_LABEL, ID_SCOPE, ID_USENET,
                   ID_MAIL, ID_MODE0, ID_MODE1, ID_MODE3, ID_MODE4})
        EnableControl(id, idle);
    // The loop above enabled the mode buttons without looking at the text; this call disables them
    // again when the expression is empty.
    if (idle)
        UpdateDefaultButton();
    int scope = 0;
    if (auto* box = FindControlOf<EnumRadioBox<SEARCHSCOPE>>(ID_SCOPE))
        scope = int(box->GetSelectedEnum());
    EnableControl(ID_SUBFOLDERS, idle && scope == 2);
    EnableControl(ID_HISTORY, idle && !m_history.empty());
    // ID_MODE2 has two jobs: it starts a search when idle and skips the rest of a folder while
    // searching, so its caption changes with the state.
    SetControlText(ID_MODE2, GetControlText(m_searching ? ID_SKIP_SEARCHING_LABEL : ID_SKIP_IDLE_LABEL));
    // Idle, it follows ID_MODE0, whose state was settled just above. While searching it is enabled
    // only if there is a folder left to skip to.
    EnableControl(ID_MODE2, idle ? ControlEnabled(ID_MODE0) : m_searcher && m_searcher->HasFoldersLeft());
    UpdateResultButtons();
}

void SearchDlg::UpdateResultButtons()
{
    const bool hits = m_results && m_results->GetItemCount() > 0;
    EnableControl(ID_GO, hits);
    EnableControl(ID_MARK, hits);
}

void SearchDlg::MakeDefault(int id)
{
    // The id is remembered even if no such window is found, because UpdateDefaultButton decides by
    // m_default.
    m_default = id;
    if (wxWindow* button = FindWindow(id))
        SetDefaultItem(button);
}

int SearchDlg::StoredModeButton(bool stopping) const
{
    // After a collecting mode with hits, the natural next step is to go to one: mode 3 with hits
    // gives ID_GO when stopping, but 8325 + 3 = 8328 when not stopping or when the list is empty.
    const bool hits = m_results && m_results->GetItemCount() > 0;
    if (stopping && (m_mode == 3 || m_mode == 4) && hits)
        return ID_GO;
    return ID_MODE0 + m_mode;
}

void SearchDlg::UpdateDefaultButton()
{
    // Blanks alone count as an empty expression. Nothing can be started then or during a search,
    // so the five mode buttons are disabled, and a default that is still enabled keeps its place.
    const bool empty = Trim(GetControlText(ID_EXPRESSION)).empty();
    if (m_searching || empty) {
        for (int id = ID_MODE0; id <= ID_MODE4; ++id)
            EnableControl(id, false);
        if (m_default && ControlEnabled(m_default))
            return;
        MakeDefault(m_results && m_results->GetItemCount() > 0 ? int(ID_GO) : int(ID_PASTE));
        return;
    }
    const bool wereDisabled = !ControlEnabled(ID_MODE0);
    for (int id = ID_MODE0; id <= ID_MODE4; ++id)
        EnableControl(id, true);
    // When the buttons come back to life the first mode becomes the default. If the default was
    // ID_GO or ID_MARK, it returns to the button of m_mode, so that Enter starts a search again.
    if (wereDisabled || m_default == ID_MODE1 || m_default == 0)
        MakeDefault(ID_MODE0);
    else if (m_default == ID_GO || m_default == ID_MARK)
        MakeDefault(StoredModeButton(false));
}

void SearchDlg::UpdateTitle()
{
    const std::string title =
        m_status ? Format("%s: %s", Resources::GetString(m_status).c_str(), m_baseTitle.c_str()) : m_baseTitle;
    SetTitle(AnsiToWx(title));
}

void SearchDlg::ShowCounts()
{
    // The casts fix the argument types, since the format comes from the resources and variable
    // arguments are not converted to suit it.
    const unsigned long hits = m_searcher ? (unsigned long)m_searcher->GetHits().size() : 0;
    SetControlText(ID_COUNTS, Format(m_countFormat.c_str(), hits, (unsigned long)m_tested));
}

void SearchDlg::TakeFlags()
{
    // Step reads these copies for each message instead of asking the check boxes again.
    m_usenet = GetCheck(ID_USENET);
    m_mail = GetCheck(ID_MAIL);
    m_subfolders = GetCheck(ID_SUBFOLDERS);
    m_includeFiltered = GetCheck(ID_FILTERED);
}

// ---- starting and stopping ---------------------------------------------------------

void SearchDlg::StartSearch(int mode)
{
    // The checks that can refuse a start come before m_searching is set, so after a refusal it is
    // still false; RepeatSearch relies on that.
    if (!m_searcher || m_searching)
        return;
    m_expression = GetControlText(ID_EXPRESSION);
    TakeFlags();
    if (!m_usenet && !m_mail) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, searchdlg::kNoKind);
        FocusControl(ID_USENET);
        return;
    }
    std::string error;
    if (!CheckFilterText(1, m_expression, error)) {
        // The parser's text quotes the expression: an argument, never a format.
        MessageBoxFmt(this, wxOK | wxICON_EXCLAMATION, nullptr, "%s", error.c_str());
        FocusControl(ID_EXPRESSION);
        return;
    }
    AddToSearchHistory(m_history, m_expression);
    m_matcher = std::make_unique<StoredMessageMatcher>(m_expression);
    m_searching = true;
    m_closeWhenFound = false;
    m_mode = mode;
    // With this flag set and m_rows cleared below, the first Step finds no row and opens the first
    // folder.
    m_newFolderPending = true;
    m_firstFolder = true;
    m_tested = 0;
    int scope = 0;
    if (auto* box = FindControlOf<EnumRadioBox<SEARCHSCOPE>>(ID_SCOPE))
        scope = int(box->GetSelectedEnum());
    m_searcher->Start(scope, m_subfolders, mode);
    m_rows.Clear();
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_EXPRESSION)) {
        // Remembers the user's selection for StopSearch to restore, and drops it for the duration
        // of the search.
        edit->GetSelection(&m_selectionFrom, &m_selectionTo);
        edit->SetSelection(edit->GetLastPosition(), edit->GetLastPosition());
    }
    if (m_results) {
        m_updating = true;
        m_results->Empty();
        m_updating = false;
    }
    m_status = searchdlg::kSearching;
    UpdateTitle();
    EnableControl(ID_STOP, true);
    MakeDefault(ID_STOP);
    ShowControl(ID_COUNTS, true);
    ShowCounts();
    // The focus moves before UpdateControls disables the expression and the start buttons, so that
    // it does not stay on a disabled control.
    FocusControl(ID_RESULTS);
    UpdateControls();
    // Idle events normally follow other events; this asks for one now, so that the search starts
    // without waiting for user input.
    wxWakeUpIdle();
}

bool SearchDlg::RepeatSearch(bool closeWhenFound)
{
    // A running search is left as it is, and closeWhenFound has no effect on it.
    if (m_searching)
        return true;
    if (Trim(GetControlText(ID_EXPRESSION)).empty())
        return false;
    // From after the message the window shows: the hit found last, when it still is.
    StartSearch(1);
    // Set after StartSearch, which clears it. The start may also have been refused, hence the test
    // of m_searching.
    m_closeWhenFound = m_searching && closeWhenFound;
    return m_searching;
}

void SearchDlg::StopSearch(uint32_t status)
{
    // A status of 0 leaves the title without a prefix. m_searching has to be false before the
    // button and control updates below, since they read it.
    m_status = status;
    UpdateTitle();
    ShowCounts();
    m_searching = false;
    m_rows.Clear();
    m_listView.CloseList();
    m_matcher.reset();
    const int stored = StoredModeButton(true);
    UpdateDefaultButton();
    EnableControl(stored, true);
    MakeDefault(stored);
    UpdateControls();
    // Restored only now that UpdateControls has enabled the field again.
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_EXPRESSION))
        edit->SetSelection(m_selectionFrom, m_selectionTo);
    // The focus is set only in the active window, so a search that ends in the background does not
    // disturb the user's work elsewhere.
    if (IsActive())
        FocusControl(m_results && m_results->GetItemCount() > 0 ? int(ID_RESULTS) : int(ID_EXPRESSION));
}

void SearchDlg::EndFound()
{
    // The bell tells a user who is working in another window. The auto-close box counts only while
    // the host is not active, whereas m_closeWhenFound closes the dialog in either case.
    if (!IsActive())
        wxBell();
    if ((GetCheck(ID_AUTO_CLOSE) && m_searcher && !m_searcher->IsHostActive()) || m_closeWhenFound) {
        StopSearch(searchdlg::kFound);
        SaveAndClose();
        return;
    }
    // The next start goes on after this hit.
    if (m_mode == 0)
        m_mode = 1;
    StopSearch(searchdlg::kFound);
}

void SearchDlg::EndFinished()
{
    // Unlike in EndFound, the bell rings here even when the dialog is active.
    StopSearch(searchdlg::kFinished);
    wxBell();
}

// ---- the idle step -----------------------------------------------------------------

bool SearchDlg::OnIdle()
{
    // Destroying the window is deferred, so an idle call can still arrive after SaveAndClose;
    // m_closed stops it here.
    if (m_closed || !m_searcher)
        return false;
    const bool marks = m_searcher->HostHasMarks();
    if (!marks) {
        // Moves the focus off the button before it is disabled below, but only if the button
        // belongs to this dialog.
        wxWindow* focus = wxWindow::FindFocus();
        if (focus && focus->GetId() == ID_CLEAR_MARKS && focus->GetParent() && IsDescendant(focus))
            FocusControl(ID_MODE3);
    }
    EnableControl(ID_CLEAR_MARKS, marks);
    if (!m_searching)
        return false;
    // Messages until the slice is used, at least one; each step keeps the order and
    // every stop of the search.
    const auto deadline = searchdlg::TheClock()() + searchdlg::kIdleSlice;
    while (Step()) {
        // A step can end in SaveAndClose, by way of EndFound; nothing more may be done with the
        // run then.
        if (m_closed)
            return false;
        if (searchdlg::TheClock()() >= deadline)
            break;
    }
    if (m_closed)
        return false;
    if (m_searching)
        ShowCounts();
    return m_searching;
}

bool SearchDlg::Step()
{
    if (!m_searching || !m_searcher)
        return false;
    // Rows come from m_rows until it is used up; End then means that a folder must be opened or
    // the search ended. False tells OnIdle to leave its loop, which also happens after opening a
    // folder.
    const int row = m_rows.PopNext();
    if (row == ListSet::End) {
        // Mode 4 passes here only for its first folder, while the flag is still set; once those
        // rows are used up it goes to the ending below. The other modes go on to the next folder.
        if (m_newFolderPending || m_mode != 4) {
            const FolderId folder = m_searcher->NextFolder();
            // Folder 0 means none is left. Modes 0 to 2 have already stopped at their first hit,
            // so only mode 3 can arrive here with hits.
            if (folder == 0) {
                if (m_mode == 3 && !m_searcher->GetHits().empty())
                    EndFound();
                else
                    EndFinished();
                return false;
            }
            const DocKey key = ArticleList::MakeKey(folder);
            m_listView.AttachList(key, true);
            ArticleList* list = m_listView.GetArticleList();
            FolderMgrX* folders = GetFolderMgr();
            SetControlText(ID_FOLDER, folders ? folders->GetFolderPath(folder) : std::string());
            // Only mode 1 in its first folder starts part way through; the later folders are
            // searched from their start. The flag is cleared after this reading.
            const bool fromStart = !(m_mode == 1 && m_firstFolder);
            m_firstFolder = false;
            if (list)
                m_rows.Attach(key, m_searcher->RowsToSearch(*list, fromStart, m_includeFiltered));
            else
                m_rows.Clear();
            m_newFolderPending = false;
            // A folder opened is a step of its own: a big one takes the whole call.
            return false;
        }
        if (m_searcher->GetHits().empty()) {
            EndFinished();
            return false;
        }
        if (!m_searcher->IsHostActive()) {
            // GetFirstSelected gives -1 when nothing is selected, which becomes the first hit.
            const long selected = m_results ? m_results->GetFirstSelected() : 0;
            m_searcher->MarkFolderHits(int(std::max(0L, selected)), m_expression);
        }
        EndFound();
        return false;
    }
    ArticleList* list = m_listView.GetArticleList();
    // The row numbers were collected when the folder was opened, so the list may have become
    // shorter or gone since; such a row is passed over and not counted.
    if (!list || row >= list->GetRowCount())
        return true;
    // Counted before the kind is checked, so messages of an unwanted kind are part of the number
    // shown.
    ++m_tested;
    ListRowSearch message(*list, row);
    if (!(message.IsMail() ? m_mail : m_usenet) || !m_matcher || !m_matcher->Matches(message))
        return true;
    // Checked before adding: hit 1048576 is still listed, and the next match ends the search.
    if (m_searcher->GetHits().size() >= searchdlg::kMaxHits) {
        // Stopped before the box appears, so that idle calls made while it is open find no search
        // running.
        StopSearch(0);
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, searchdlg::kTooManyHits, unsigned(searchdlg::kMaxHits));
        return false;
    }
    m_searcher->AddHit(row);
    if (m_results) {
        m_updating = true;
        m_results->SyncCount();
        // Only the first hit is selected, so later ones do not move the user's selection.
        // OnResultSelected ignores the event because of m_updating, so the current hit is set
        // directly.
        if (m_searcher->GetHits().size() == 1) {
            m_results->SelectAndShowItem(0);
            m_searcher->SetCurrentHit(0);
        }
        m_updating = false;
    }
    UpdateResultButtons();
    if (m_mode <= 2) {
        // Search Next asked for the hit: it is shown wherever the user is.
        if (!m_searcher->IsHostActive() || m_closeWhenFound) {
            const long selected = m_results ? std::max(0L, m_results->GetFirstSelected()) : 0;
            m_searcher->GoToHit(int(selected), GetCheck(ID_AUTO_CLOSE));
        }
        EndFound();
        return false;
    }
    return true;
}

// ---- the controls ------------------------------------------------------------------

void SearchDlg::OnStart(wxCommandEvent& event)
{
    // The ids are consecutive, so 8327 - 8325 gives mode 2.
    const int mode = event.GetId() - ID_MODE0;
    if (m_searching) {
        // Skips the rest of the folder.
        if (event.GetId() == ID_MODE2)
            m_rows.Clear();
        return;
    }
    StartSearch(mode);
}

void SearchDlg::OnStop(wxCommandEvent&)
{
    if (m_searching)
        StopSearch(0);
}

void SearchDlg::AfterGo(int button)
{
    // The dialog stays open while a search runs or Shift is held, and then comes back to the
    // front, since going to a hit may have raised another window.
    if (!m_searching && !wxGetKeyState(WXK_SHIFT)) {
        SaveAndClose();
        return;
    }
    MakeDefault(button);
    FocusControl(ID_RESULTS);
    Raise();
}

void SearchDlg::OnGo(wxCommandEvent&)
{
    if (!m_searcher || !m_results)
        return;
    const long selected = m_results->GetFirstSelected();
    if (selected < 0)
        return;
    // Ctrl turns going to the hit into marking the hits of its folder.
    if (wxGetKeyState(WXK_CONTROL))
        m_searcher->MarkFolderHits(int(selected), m_expression);
    else
        m_searcher->GoToHit(int(selected), true);
    AfterGo(ID_GO);
}

void SearchDlg::OnMark(wxCommandEvent&)
{
    if (!m_searcher || !m_results)
        return;
    const long selected = m_results->GetFirstSelected();
    if (selected < 0)
        return;
    // m_expression is empty until this dialog has started a search, though the list may show hits
    // of an earlier run; the text in the field stands in then. Otherwise the expression that found
    // the hits is used, even if the field has been edited since.
    m_searcher->MarkFolderHits(int(selected), m_expression.empty() ? GetControlText(ID_EXPRESSION) : m_expression);
    AfterGo(ID_MARK);
}

void SearchDlg::OnClearMarks(wxCommandEvent&)
{
    if (m_searcher)
        m_searcher->ClearHostMarks();
}

void SearchDlg::OnResultSelected(wxListEvent& event)
{
    // Skipped so that the list's own handling still takes place. Selections made by the code end
    // at the next test, which keeps a running search from moving the host window.
    event.Skip();
    if (m_updating || !m_searcher)
        return;
    m_searcher->SetCurrentHit(int(event.GetIndex()));
    m_searcher->GoToHit(int(event.GetIndex()), false);
}

void SearchDlg::OnResultActivated(wxListEvent&)
{
    // Goes through OnGo, so Ctrl and Shift work for a double click as they do for the button.
    wxCommandEvent go(wxEVT_BUTTON, ID_GO);
    OnGo(go);
}

void SearchDlg::OnPaste(wxCommandEvent&)
{
    if (!m_searcher)
        return;
    MsgFields fields;
    std::unique_ptr<Message> message;
    FolderId folder = 0;
    int32_t row = -1;
    if (m_searcher->GetHost().GetCurrentMessage(folder, row)) {
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        if (ArticleList* list = view.GetArticleList(); list && row < list->GetRowCount()) {
            const ArticleRow record = list->GetRow(row, true);
            if (record.HasBody())
                message = list->GetMessage(row);
            // Without a stored message, the subject and author of the header record have to do.
            // Resetting message makes the dialog below take fields, which stays empty when there
            // is no current message.
            if (!message || !message->IsStored()) {
                message.reset();
                if (record.header) {
                    fields.Set(MsgField::Subject, record.header->GetSubject());
                    fields.Set(MsgField::From, record.header->GetAuthor());
                }
            }
        }
    }
    PasteFieldDlg dialog(this, message ? message->GetFields() : fields, PRM_Search_LastPasteField);
    if (dialog.RunModal() == ID_RESULT_OK && !dialog.GetText().empty()) {
        if (auto* edit = FindControlOf<wxTextCtrl>(ID_EXPRESSION)) {
            long from = 0, to = 0;
            edit->GetSelection(&from, &to);
            // With nothing selected the text goes to the end, not to the caret: pasting "xy" into
            // "abc" gives "abcxy" with 3 to 5 selected.
            if (from == to)
                from = to = edit->GetLastPosition();
            edit->Replace(from, to, AnsiToWx(dialog.GetText()));
            // The length is taken after conversion, because in a multi-byte code page the bytes
            // can outnumber the characters.
            edit->SetSelection(from, from + long(AnsiToWx(dialog.GetText()).length()));
        }
    }
    UpdateDefaultButton();
    FocusControl(ID_EXPRESSION);
}

void SearchDlg::OnHistory(wxCommandEvent&)
{
    SearchHistoryDlg dialog(this, m_history);
    if (dialog.RunModal() == ID_RESULT_OK && !dialog.GetText().empty()) {
        SetControlText(ID_EXPRESSION, dialog.GetText());
        UpdateDefaultButton();
    }
    FocusControl(ID_EXPRESSION);
}

void SearchDlg::OnLower(wxCommandEvent&)
{
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_EXPRESSION)) {
        long from = 0, to = 0;
        edit->GetSelection(&from, &to);
        // Without a selection the whole expression is lowered. A filter word with a capital is
        // compared with case, so "Foo" lowered to "foo" also finds "FOO".
        if (from == to) {
            from = 0;
            to = edit->GetLastPosition();
        }
        const std::string part = WxToAnsi(edit->GetRange(from, to));
        const wxString lowered = AnsiToWx(platform::CodePage::Active().Lower(part));
        edit->Replace(from, to, lowered);
        edit->SetSelection(from, from + long(lowered.length()));
    }
    FocusControl(ID_EXPRESSION);
}

void SearchDlg::OnFlag(wxCommandEvent& event)
{
    event.Skip();
    // Takes the new choices first, then lets UpdateControls enable or disable the subfolder box
    // for the scope now selected.
    TakeFlags();
    UpdateControls();
}

// ---- showing and closing -----------------------------------------------------------

void SearchDlg::Bring()
{
    // Restored first, since showing and raising alone would leave the window an icon.
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
    if (m_results && m_results->GetItemCount() > 0)
        FocusControl(ID_RESULTS);
}

void SearchDlg::SaveAndClose()
{
    // Several paths lead here, and a second call must not save or destroy again. m_closed also
    // ends the loop in OnIdle.
    if (m_closed)
        return;
    m_closed = true;
    if (m_searching) {
        m_searching = false;
        m_listView.CloseList();
    }
    if (m_results)
        m_results->UnbindRun();
    WindowPlacement placement;
    placement.length = WindowPlacement::kLength;
    placement.showCommand = IsIconized() ? 2 : 1;
    const wxRect rect = GetRect();
    // The saved form holds edges, not sizes: a window at 100, 50 of 500 by 300 is stored as 100,
    // 50, 600, 350.
    placement.normalPosition = WindowRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    SetParamWindowPlacement(PRM_Search_WindowPosition, placement);
    int scope = 0;
    if (auto* box = FindControlOf<EnumRadioBox<SEARCHSCOPE>>(ID_SCOPE))
        scope = int(box->GetSelectedEnum());
    // These are the settings the constructor reads, so a new one has to be added in both places.
    SetParamInt(PRM_Search_Scope, scope);
    SetParamBool(PRM_Search_SubFolders, GetCheck(ID_SUBFOLDERS));
    SetParamBool(PRM_Search_Usenet, GetCheck(ID_USENET));
    SetParamBool(PRM_Search_Email, GetCheck(ID_MAIL));
    SetParamBool(PRM_Search_FilteredMsgs, GetCheck(ID_FILTERED));
    SetParamInt(PRM_Search_LastAction, m_mode);
    SetParamBool(PRM_Search_AutoClose, GetCheck(ID_AUTO_CLOSE));
    GlobalSearchStatics::Get().SetEntries(m_history);
    if (m_searcher) {
        m_searcher->ForgetDialog();
        // Cleared so that the destructor, which runs later, does not turn to a searcher that may
        // be gone by then.
        m_searcher = nullptr;
    }
    // wx deletes a top-level window only later, in idle time; hiding makes it vanish at once.
    Hide();
    Destroy();
}

void SearchDlg::Abandon()
{
    m_searching = false;
    m_listView.CloseList();
    if (m_results)
        m_results->UnbindRun();
    // Cleared before SaveAndClose, which would otherwise call ForgetDialog on the run that is
    // ending. The settings and the history are still stored.
    m_searcher = nullptr;
    SaveAndClose();
}
