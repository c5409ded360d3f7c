/*
 * Joins the list control, its header and a view of one folder into the message list, and carries
 * out moving, opening, marking and finding there. ShowFolder attaches the view to a folder, hands
 * it to the list control as its source of rows, and then brings the header up to date. The view
 * translates between rows on the screen and positions in the folder, and most moves end in
 * GoToRow, which ignores negative rows. Opening goes through OpenCurrent, which may first retrieve
 * bodies, and ends with a request to the browse client. The pane's sort code is what the header
 * reads, so it is stored before the header is refreshed.
 */
#include "browser/list/ArticleListPane.h"

#include "articles/ReplyServices.h"
#include "base/UiStrings.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListHeaderWin.h"
#include "browser/list/ImagePreviewer.h"
#include "browser/list/MessageListServices.h"
#include "settings/Params.h"
#include "shell/frame/BitmapStrip.h"
#include "store/GroupProps.h"
#include "ui/CommandIds.h"
#include "ui/FrameMove.h"
#include "ui/SystemMetrics.h"

#include <algorithm>
#include <utility>

wxDEFINE_EVENT(EVT_SET_PREVIEW_IMAGE, wxCommandEvent);

namespace articlelistpane {

// Commands the pane handles itself.
constexpr int kOpenCommand = CM_VIEWOPEN;
constexpr int kCancelArticle = CM_ARTICLECANCEL;
// Find: title, not-found text, help id.
constexpr uint32_t kFindTitle = 10444;
constexpr uint32_t kFindNotFound = 10445;
constexpr int kFindHelp = 100;

// Built at first use, so another file's static initialiser can fill it before this file's own
// statics exist.
ArticleListHeaderMaker& HeaderMaker()
{
    static ArticleListHeaderMaker maker;
    return maker;
}

// The order is fixed by the painting code, which picks icons by number. Each icon has two names in
// a row, and the 22 icons fall into the groups of 6, 2, 1 and 13 given to the strip; a name put in
// the middle would shift the icons after it.
const std::vector<std::string>& IconNames()
{
    static const std::vector<std::string> names = {
        "BITMAP_MARKS",    "BITMAP_MARKM",    "BITMAP_DRAFTS",   "BITMAP_DRAFTM",   "BITMAP_PENDS",
        "BITMAP_PENDM",    "BITMAP_SENDINGS", "BITMAP_SENDINGM", "BITMAP_SENTS",    "BITMAP_SENTM",
        "BITMAP_FAILS",    "BITMAP_FAILM",    "BITMAP_WATCHS",   "BITMAP_WATCHM",   "BITMAP_IGNORES",
        "BITMAP_IGNOREM",  "BITMAP_KEEPS",    "BITMAP_KEEPM",    "BITMAP_BODYS",    "BITMAP_BODYM",
        "BITMAP_LOSTS",    "BITMAP_LOSTM",    "BITMAP_DOWNS",    "BITMAP_DOWNM",    "BITMAP_BODMAILS",
        "BITMAP_BODMAILM", "BITMAP_PARTS",    "BITMAP_PARTM",    "BITMAP_BODYAS",   "BITMAP_BODYAM",
        "BITMAP_BODYASS",  "BITMAP_BODYASM",  "BITMAP_BODMAS",   "BITMAP_BODMAM",   "BITMAP_BODMASS",
        "BITMAP_BODMASM",  "BITMAP_PARTMS",   "BITMAP_PARTMM",   "BITMAP_OUTMSGS",  "BITMAP_OUTMSGM",
        "BITMAP_OUTMAILS", "BITMAP_OUTMAILM", "BITMAP_DOWNTOPS", "BITMAP_DOWNTOPM"};
    return names;
}

// True as soon as one of the wanted ids is in the list; an empty list gives false.
bool Contains(const std::vector<int>& ids, std::initializer_list<int> wanted)
{
    for (int id : wanted)
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            return true;
    return false;
}

Pane* MakeListPane(BrowseWinClient* client) { return new ArticleListPane(client); }

// The message list takes the list slot of the pane factory.
struct Registration {
    Registration()
    {
        // Putting in an empty set gives back the makers in force; just the list slot is changed
        // before they are put back, so the other panes' makers survive.
        BrowsePaneMakers makers = SetBrowsePaneMakers(BrowsePaneMakers());
        makers.list = MakeListPane;
        SetBrowsePaneMakers(makers);
    }
} g_registration;

} // namespace articlelistpane

// The painting code takes these by index: background, read text and unread text, each as a plain
// and a selected colour.
const uint32_t ArticleListPane::kColourIds[6] = {34, 35, 36, 37, 38, 39};

// The first rows stand in column order and give each column its label and sort menu. The last
// three have label 0, because the header uses them just for the menus of its buttons and of the
// Trash date.
const ArticleListPane::ColumnEntry ArticleListPane::kColumns[8] = {
    {10453, "SPEEDMENU_SORTSTATUS"}, {10454, "SPEEDMENU_SORTSIZE"},   {10455, "SPEEDMENU_SORTSUBJECT"},
    {10456, "SPEEDMENU_SORTAUTHOR"}, {10457, "SPEEDMENU_SORTDATE"},   {0, "SPEEDMENU_VIEWMESSAGES"},
    {0, "SPEEDMENU_SORTDATETRASH"},  {0, "SPEEDMENU_THREADBUTTON"},
};

// Returns the maker that was in force. The pane asks for it while it is being built, so a change
// affects panes made later.
ArticleListHeaderMaker SetArticleListHeaderMaker(ArticleListHeaderMaker maker)
{
    return std::exchange(articlelistpane::HeaderMaker(), std::move(maker));
}

// ---- the list control ---------------------------------------------------------------------

ArticleListBrowser::ArticleListBrowser(ArticleListPane* pane, ArticleListWinView* view)
    : ListBrowser(pane, 0x200000 | wxBORDER_NONE, view, pane, true, true, false, true), m_pane(pane)
{
    // A key handled here is not skipped, so wxWidgets sends no character event for it. The plus
    // key of the number pad therefore does not expand a thread twice.
    Bind(wxEVT_KEY_DOWN, &ArticleListBrowser::OnThreadKeyDown, this);
    Bind(wxEVT_CHAR, &ArticleListBrowser::OnThreadChar, this);
}

// Handles the arrow and number pad keys and returns true when the key is used up. With Shift they
// act on the whole list, otherwise on the current thread.
bool ArticleListBrowser::HandleThreadKey(int key, bool shift)
{
    ArticleListWinView* view = m_pane->GetView();
    switch (key) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_SUBTRACT:
        // Collapsing takes rows away, perhaps the current one, so both calls return the row to go
        // to afterwards.
        if (shift)
            m_pane->GoToRow(view->CollapseAll(), false, true, -1);
        else
            m_pane->GoToRow(view->CollapseThread(GetCurrentRow()), false, true, -1);
        return true;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_ADD:
        if (shift)
            view->ExpandAll();
        else
            view->ExpandThread(GetCurrentRow(), false);
        return true;
    default: return false;
    }
}

// Catches plus and minus as typed characters, which reach the list whichever key of the layout
// produces them.
bool ArticleListBrowser::HandleThreadChar(int code)
{
    ArticleListWinView* view = m_pane->GetView();
    if (code == '+')
        view->ExpandThread(GetCurrentRow(), false);
    else if (code == '-')
        m_pane->GoToRow(view->CollapseThread(GetCurrentRow()), false, true, -1);
    else
        return false;
    return true;
}

void ArticleListBrowser::OnThreadKeyDown(wxKeyEvent& event)
{
    // Keys not used for threads go on to the list's own handling, such as moving up and down.
    if (!HandleThreadKey(event.GetKeyCode(), event.ShiftDown()))
        event.Skip();
}

void ArticleListBrowser::OnThreadChar(wxKeyEvent& event)
{
    if (!HandleThreadChar(event.GetKeyCode()))
        event.Skip();
}

// ---- what the commands act on -------------------------------------------------------------

BitSet ListCommandTargets::SelectedPositions()
{
    // A negative message means that commands act on the list's selection. A message set here
    // stands in for selection, current row and focus alike, so the same command code serves both
    // cases.
    if (message < 0)
        return m_view.SelectedPositions();
    BitSet rows;
    rows.Set(message);
    return rows;
}

bool ListCommandTargets::HasSelection() { return message >= 0 || m_view.HasSelection(); }

bool ListCommandTargets::HasSingleSelection() { return message >= 0 || m_view.HasSingleSelection(); }

int32_t ListCommandTargets::CurrentPosition() { return message >= 0 ? message : m_view.CurrentPosition(); }

int32_t ListCommandTargets::FocusPosition() { return message >= 0 ? message : m_view.FocusPosition(); }

// A fixed message is read from the list by its position and need not be a visible row. The result
// is false when no list is attached or the list has no such row.
bool ListCommandTargets::GetCurrentRowData(ArticleRow& row, bool withHeader)
{
    if (message < 0)
        return m_view.GetCurrentRowData(row, withHeader);
    ArticleList* list = m_view.GetArticleList();
    if (!list)
        return false;
    row = list->GetRow(message, withHeader);
    return row.rowState != ARS_NoRow;
}

bool ListCommandTargets::GetFocusRowData(ArticleRow& row, bool withHeader)
{
    return message < 0 ? m_view.GetFocusRowData(row, withHeader) : GetCurrentRowData(row, withHeader);
}

// ---- the pane ----------------------------------------------------------------------------

ArticleListPane::ArticleListPane(BrowseWinClient* client)
    : Pane(client, "ArticleList"), ListPainter(kColourIds, 6), BrowseHeaderMsgHandler(nullptr)
{
    ReloadColours();
    m_frameWidth = GetFrameBorderX(this);
    m_iconStrip = std::make_unique<BitmapStrip>(std::vector<int>{6, 2, 1, 13}, articlelistpane::IconNames(), false);
    m_glyphStrip = std::make_unique<BitmapStrip>(
        std::vector<int>{2},
        std::vector<std::string>{"BITMAP_COLTHRDS", "BITMAP_COLTHRDM", "BITMAP_EXPTHRDS", "BITMAP_EXPTHRDM"}, false);
    // The order matters: the targets and the list control are built on the view, and the view is
    // given its control afterwards.
    m_view = std::make_unique<ArticleListWinView>(this);
    m_targets = std::make_unique<ListCommandTargets>(*m_view);
    m_browser = new ArticleListBrowser(this, m_view.get());
    m_view->SetBrowser(m_browser);
    SetList(m_browser);
    if (auto& maker = articlelistpane::HeaderMaker())
        m_header = maker(this, m_browser);
    // Used when no maker is registered or when it returned null, so the pane has a header in
    // either case.
    if (!m_header)
        m_header = new HeaderWin(this, m_browser, this, 0, ColumnCount, true, true);
    m_browser->Relayout();
    for (int i = 0; i < ColumnCount; ++i)
        m_header->SetColumnLabel(i, Resources::GetString(kColumns[i].labelId));
    ReadColumnLayouts();
    SetChildren(m_browser, m_header);

    Bind(PELBO_EVT_PARAMS_CHANGED, &ArticleListPane::OnParamsChanged, this);
    Bind(EVT_SET_PREVIEW_IMAGE, &ArticleListPane::OnPreviewEvent, this);
    Bind(PELBO_EVT_FRAME_MOVE, &ArticleListPane::OnFrameMove, this);
    Bind(wxEVT_SIZE, &ArticleListPane::OnPaneSize, this);
    Bind(wxEVT_MENU, &ArticleListPane::OnOpen, this, articlelistpane::kOpenCommand);
    Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateOpen, this, articlelistpane::kOpenCommand);
    Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateCancelArticle, this, articlelistpane::kCancelArticle);
    Bind(wxEVT_MENU, &ArticleListPane::OnCancelArticle, this, articlelistpane::kCancelArticle);
    BindSelectionCommands();
    BindListCommands();
}

ArticleListPane::~ArticleListPane()
{
    // The previewer must let go of this pane before it is gone, or it would keep a pointer to a
    // destroyed window.
    ImagePreviewer::ForgetOwner(this);
    // The header and the list read the view while they go; they go first.
    if (m_header)
        m_header->Destroy();
    if (m_browser)
        m_browser->Destroy();
}

// ---- showing folders -------------------------------------------------------------------------

bool ArticleListPane::ShowFolder(const DocKey& key, bool gotoUnread, bool openIt, bool requireBody, bool restoreState)
{
    // When the folder cannot be attached, the list control, the sort code and the header are left
    // as they are.
    if (!m_view->Attach(key, gotoUnread, restoreState))
        return false;
    m_browser->SetIterator(m_view.get());
    int row = -1;
    int32_t position = -1;
    // A hit yields the row to go to; requireBody and openIt are passed on to the search, and
    // openIt also opens the message found.
    if (gotoUnread && m_view->FindNextUnread(true, false, requireBody, openIt, row, position)) {
        GoToRow(row, true, true, -1);
        if (openIt)
            OpenCurrent(true, false, -1);
    }
    // Must be set before RefreshFromPane, which reads the order from the pane; otherwise the arrow
    // would show the last folder's order.
    m_sortCode = GetFolderSortCode();
    // The header may be the plain one, which has no sort code or view label to take over and just
    // needs a repaint.
    if (auto* header = dynamic_cast<ArticleListHeaderWin*>(m_header))
        header->RefreshFromPane();
    else if (m_header)
        m_header->Refresh();
    return true;
}

bool ArticleListPane::OpenFolderAt(const DocKey& key, int32_t position, int topRow)
{
    const bool attached = ShowFolder(key, false, false, false, false);
    if (position >= 0) {
        int row = -1;
        // The row stays -1 when the message cannot be shown, and the current row is then left
        // alone.
        m_view->RevealPosition(position, row, true);
        if (row >= 0)
            GoToRow(row, false, true, topRow);
    }
    return attached;
}

void ArticleListPane::GoToPosition(const DocKey& key, int32_t position)
{
    ArticleList* list = m_view->GetArticleList();
    // Requests for another folder than the one shown are ignored, since a position means something
    // just within its own list.
    if (!list || !(list->GetDocKey() == key) || position < 0)
        return;
    int row = -1;
    // With the setting on, the threads around the message are opened as far as needed to show it;
    // otherwise the row is looked up without changing what is shown.
    if (GetParamBool(PRM_Browser_ExpandFromBody))
        m_view->RevealPosition(position, row, true);
    else
        row = m_view->RowOfPosition(position);
    if (row >= 0)
        GoToRow(row, false, true, -1);
}

void ArticleListPane::GoToPositionAndAct(int action, const DocKey& key, int32_t position)
{
    // The actions work on the current row, so the message is made current first.
    GoToPosition(key, position);
    switch (action) {
    case 0: m_view->ExpandThread(m_browser->GetCurrentRow(), false); break;
    case 1: m_view->ExpandAll(); break;
    // The collapsing actions return the row to go to and are finished with it. The expanding ones
    // move rows about, so they go on to the end and look for the message again.
    case 2: GoToRow(m_view->CollapseThread(m_browser->GetCurrentRow()), false, true, -1); return;
    case 3: GoToRow(m_view->CollapseAll(), false, true, -1); return;
    case 4: m_view->ExpandThreadFully(); break;
    default: return;
    }
    GoToPosition(key, position);
}

void ArticleListPane::GoToRow(int row, bool notify, bool scroll, int top)
{
    // Lets callers pass on the result of a collapse or a search without testing it for "no row".
    if (row < 0)
        return;
    m_browser->SetCurrentRow(row, notify, false, scroll, top);
    // A silent move tells no one that the current row changed, so what depends on it is brought up
    // to date here.
    if (!notify) {
        m_view->SetSmartView(false);
        m_view->RefreshPreview();
    }
}

void ArticleListPane::OnListChanged(int kind, int arg, const RowMap* map)
{
    if (kind == 1)
        ++m_rowsChanged;
    m_browser->OnListChanged(m_view.get(), kind, arg, map);
    // A new order of the folder (chosen in a sort menu) re-sorts the list: the
    // header's arrow and date label follow it.
    const int code = GetFolderSortCode();
    // Stored before the header refreshes, as in ShowFolder. The comparison keeps the header from
    // reading everything again on each change of the list.
    if (code != m_sortCode && m_view->GetArticleList()) {
        m_sortCode = code;
        if (auto* header = dynamic_cast<ArticleListHeaderWin*>(m_header))
            header->RefreshFromPane();
    }
    if (m_header)
        m_header->Refresh();
}

// ---- opening ---------------------------------------------------------------------------------

void ArticleListPane::OpenCurrent(bool openMode, bool fromKey, int part)
{
    ArticleList* list = m_view->GetArticleList();
    // Opening by hand ends a smart view still waiting for a message, even when there is no list.
    m_view->SetSmartView(false);
    if (!list)
        return;
    const int autoView = GetParamInt(PRM_Online_AutoView);
    // With the setting at 0 a missing body may be fetched at any time; with other values, just
    // while online.
    const bool allowed = autoView == 0 || MessageListIsOnline();
    ArticleRow row;
    if (!m_view->GetCurrentRowData(row, false))
        return;
    MessageListServices& services = GetMessageListServices();
    // Attachments are launched just for an open command from the user, and then if the service
    // agrees for this list.
    const bool launch = fromKey && services.launchesOnOpen && services.launchesOnOpen(*list);
    const bool shiftHeld = wxGetKeyState(WXK_SHIFT);
    const int state = row.GetBodyState();
    // No body is there yet: it has to be fetched, or the row marked for it, before there is
    // something to show.
    if (state == 0 || state == ARS_Marked) {
        if (!allowed) {
            // Offline with the setting at 1, the command marks the message for later retrieval
            // instead; openMode decides whether to go on to the next unread one.
            if (autoView == 1)
                ToggleRetrievalMark(openMode);
            return;
        }
        const BitSet selection = m_view->SelectedPositions();
        if (launch && GetParamBool(PRM_Browser_ViewLaunchesOnRetrieve)) {
            if (services.launchAttachments)
                services.launchAttachments(*list, selection, 0, shiftHeld);
            return;
        }
        // Fetches the whole selection, though just the current message is shown below.
        list->RetrieveBodies(selection, true, 0, shiftHeld);
        // The smart view takes over from here, so the message is not shown at once.
        if (fromKey && GetParamBool(PRM_Browser_SmartView)) {
            m_view->SetSmartView(true);
            return;
        }
    }
    // The copy read above was taken before the retrieval, which may have changed the body's state,
    // so the row is read again.
    if (!m_view->GetCurrentRowData(row, false))
        return;
    // A result of true means that the attachments were launched and the message need not be shown;
    // on false it is shown as usual.
    if (row.HasBody() && launch && services.launchAttachments &&
        services.launchAttachments(*list, m_view->SelectedPositions(), 1, shiftHeld))
        return;
    switch (row.GetBodyState()) {
    // A lost body leaves nothing to show, so the message is just marked as read.
    case 2: list->SetRead(m_view->CurrentPosition(), true); return;
    // The body is still missing or partial; it is shown just when fetching is allowed now.
    case 0:
    case 3:
    case ARS_Marked:
        if (!allowed)
            return;
        break;
    default: break;
    }
    ShowMessageRequest(m_view->MakeOpenRequest(false), part);
}

void ArticleListPane::ToggleRetrievalMark(bool skipToNext)
{
    ArticleList* list = m_view->GetArticleList();
    const int32_t focus = m_view->FocusPosition();
    if (!list || focus < 0)
        return;
    // The selection is marked, or the focused row when nothing is selected.
    BitSet rows = m_view->SelectedPositions();
    if (rows.IsEmpty())
        rows.Set(focus);
    // The focused row decides for all. If it is marked and two other selected rows are not, all
    // three end up unmarked, so a mixed selection comes out even.
    const bool mark = !list->GetRow(focus, false).retrievalMarked;
    list->MarkRows(rows, mark, false, nullptr);
    // Only rows without a body take the mark: a message that has one is left alone,
    // and then there is nothing to skip past.
    if (!mark || !skipToNext || !GetParamBool(PRM_Browser_MarkSkipsToNextUnread) ||
        !list->GetRow(focus, false).retrievalMarked)
        return;
    NextUnread(false, false, false, true);
}

void ArticleListPane::RunOpenCommand()
{
    ArticleList* list = m_view->GetArticleList();
    ArticleRow row;
    // An outgoing message that can still be edited goes to the editor and is not opened for
    // reading, even when no edit service is set.
    if (list && m_view->GetCurrentRowData(row, false) && row.IsEditableOutgoing()) {
        if (auto& edit = GetMessageListServices().openOutgoingForEdit)
            edit(*list, m_view->CurrentPosition());
        return;
    }
    OpenCurrent(false, true, -1);
}

void ArticleListPane::ShowMessageRequest(const MessageOpenRequest& request, int)
{
    if (BrowseWinClient* client = GetBrowseClient())
        client->ShowMessage(request.key, request.position);
}

void ArticleListPane::OnCurrentMessageChanged()
{
    if (BrowseWinClient* client = GetBrowseClient())
        client->OpenCurrentMessage(false);
    // Queued rather than handled at once, so the preview is refreshed after the present event is
    // finished. wxWidgets takes over the event object and deletes it.
    wxQueueEvent(this, new wxCommandEvent(EVT_SET_PREVIEW_IMAGE));
}

void ArticleListPane::SingleKeyView()
{
    // Builds the event that the menu would send, so key and menu share one handler.
    wxCommandEvent event(wxEVT_MENU, CM_SINGLEKEYREAD);
    OnSingleKeyView(event);
}

void ArticleListPane::ActivateInWindow()
{
    if (BrowseWinClient* client = GetBrowseClient())
        client->ActivatePane(this);
}

void ArticleListPane::ActivatePaneById(int id)
{
    if (BrowseWinClient* client = GetBrowseClient())
        if (PaneBase* pane = client->GetPaneById(id))
            client->ActivatePane(pane);
}

wxWindow* ArticleListPane::GetProgressOwner() { return wxGetTopLevelParent(this); }

bool ArticleListPane::HitsGlyph(int, int x) const
{
    // Starts from the same left edge at which PaintContents draws the glyph; the two must change
    // together, or clicks would miss it.
    return m_glyphStrip->HitTest(m_columnPixels[ColSize] + m_frameWidth, x) == 0;
}

bool ArticleListPane::OnRowClick(int row, int x, bool)
{
    // False leaves the click to the list. Within the glyph's area the click is used up, even in a
    // row that shows no glyph.
    if (!HitsGlyph(row, x))
        return false;
    switch (m_view->RowKind(row)) {
    case ThreadDisplayState::KindCollapsed:
        // The replies appear below the row, so its number still holds after expanding; collapsing
        // returns the row to go to.
        m_view->ExpandThread(row, false);
        GoToRow(row, false, true, -1);
        break;
    case ThreadDisplayState::KindFirstExpanded: GoToRow(m_view->CollapseThread(row), false, true, -1); break;
    default: break;
    }
    return true;
}

void ArticleListPane::OnOpen(wxCommandEvent&) { RunOpenCommand(); }

void ArticleListPane::OnUpdateOpen(wxUpdateUIEvent& event) { event.Enable(m_view->GetCurrentRow() >= 0); }

void ArticleListPane::OnUpdateCancelArticle(wxUpdateUIEvent& event)
{
    ArticleRow row;
    // The tests run from left to right, and row.mail is read after GetFocusRowData has filled the
    // row. Just a single message that is not mail can be cancelled.
    event.Enable(GetReplyServices().openComposition && m_targets->HasSingleSelection() &&
                 m_targets->GetFocusRowData(row, false) && !row.mail);
}

void ArticleListPane::OnPreviewEvent(wxCommandEvent&)
{
    // Claims the previewer if no pane has it yet; a pane that already owns it keeps it.
    ImagePreviewer::TakeIfUnowned(this);
    m_view->RefreshPreview();
}

void ArticleListPane::OnFrameMove(FrameMoveEvent& event)
{
    // A following previewer moves with the list.
    m_view->RefreshPreview();
    // Lets other handlers see the move as well.
    event.Skip();
}

// ---- settings ----------------------------------------------------------------------------------

void ArticleListPane::OnParamsChanged(ParamsChangedEvent& event)
{
    // Gathers the changed settings that matter here into a plain list, so that OnParamsChangedIds
    // works without the event.
    std::vector<int> ids;
    for (int id : {int(PRM_Browser_FollowUpIndent), int(PRM_Browser_MaxNestLevel), int(PRM_Browser_NormalFont),
                   int(PRM_Article_ShowFullAddress), int(PRM_Notify_FolderProperties),
                   int(PRM_Notify_MessageLocales), int(PRM_Notify_Fonts), int(PRM_Notify_MessageViews),
                   int(PRM_View_HeaderFont), int(PRM_Notify_SystemSettings), int(PRM_Notify_SystemTime),
                   int(PRM_Browser_MinSubjectFilenameWidth), int(PRM_Preview_Show), int(PRM_Preview_Show) + 1,
                   int(PRM_Preview_TrackFocus), int(PRM_Preview_ShowMode), int(PRM_Preview_ShowFolders),
                   int(PRM_Preview_ShowMessages), int(PRM_Preview_ShowBody)})
        if (event.IsChanged(ParamId(id)))
            ids.push_back(id);
    OnParamsChangedIds(ids);
    event.Skip();
}

void ArticleListPane::OnParamsChangedIds(const std::vector<int>& ids)
{
    using articlelistpane::Contains;
    bool repaint = false;
    if (Contains(ids, {PRM_Browser_FollowUpIndent, PRM_Browser_MaxNestLevel, PRM_Browser_NormalFont,
                       PRM_Article_ShowFullAddress, PRM_Notify_FolderProperties, PRM_Notify_MessageLocales,
                       PRM_Notify_Fonts})) {
        // Makes PaintContents work out the indent anew at the next row. The row height depends on
        // the font, so the control measures its rows again too.
        m_indentStep = -1;
        m_browser->UpdateRowMetrics();
        repaint = true;
    }
    if (Contains(ids, {PRM_Notify_MessageViews}) && !m_view->IsFilterActive() && m_view->GetArticleList()) {
        m_view->ClearFilter();
        m_header->Refresh();
    }
    if (Contains(ids, {PRM_View_HeaderFont, PRM_Browser_NormalFont, PRM_Notify_SystemSettings,
                       PRM_Notify_MessageLocales}))
        LayoutColumns(true);
    if (Contains(ids, {PRM_Notify_SystemSettings, PRM_Notify_SystemTime, PRM_Notify_FolderProperties,
                       PRM_Browser_MinSubjectFilenameWidth}))
        repaint = true;
    // The view takes over the new settings before the repaint is asked for, so the rows are drawn
    // from its new state.
    m_view->OnParamsChanged(ids);
    if (repaint) {
        Refresh();
        m_browser->Refresh();
    }
}

// ---- ListPaneRole --------------------------------------------------------------------------------

void ArticleListPane::ShowFolder(FolderId folder, bool firstUnread, bool open, bool requireBody, bool restoreState)
{
    if (folder == 0)
        return;
    ShowFolder(ArticleList::MakeKey(folder), firstUnread, open, requireBody, restoreState);
}

void ArticleListPane::ShowHitRows(FolderId folder, const BitSet& positions, const std::string& title)
{
    if (folder == 0)
        return;
    // The positions belong to this folder's list, so the folder must be shown before they are used
    // as a filter. Showing it may fail, hence the second test for a list.
    if (!m_view->GetArticleList() || m_view->GetArticleList()->GetFolder() != folder)
        ShowFolder(ArticleList::MakeKey(folder), false, false, false, false);
    if (m_view->GetArticleList())
        m_view->ShowFilter(positions, title);
}

bool ArticleListPane::HasHitRows() { return m_view->GetArticleList() && m_view->IsFilterActive(); }

void ArticleListPane::ClearHitRows()
{
    if (m_view->IsFilterActive())
        m_view->ClearFilter();
}

bool ArticleListPane::OpenFolderAt(FolderId folder, const DocKey& key, int32_t topRow)
{
    if (folder == 0)
        return false;
    // A key that starts with 0 names no message and gives -1, which opens the folder without
    // moving to a row. Otherwise element 6 holds the position.
    const int32_t position = key[0] == 0 ? -1 : int32_t(key[6]);
    OpenFolderAt(ArticleList::MakeKey(folder), position, topRow);
    return m_view->GetArticleList() != nullptr;
}

int32_t ArticleListPane::GetTopRow() { return m_view->GetArticleList() ? m_browser->GetTopRow() : -1; }

void ArticleListPane::GetItemCounts(long& current, long& total)
{
    // Counts the rows on show, not the folder's messages. The current row is counted from 1, so
    // the first of 20 gives 1 and 20, and an empty list gives 0 and 0.
    const int count = m_view->GetArticleList() ? m_browser->GetRowCount() : 0;
    total = count;
    current = count > 0 ? m_browser->GetCurrentRow() + 1 : 0;
}

DocKey ArticleListPane::GetCurrentMessage(int32_t& position)
{
    // Key and position are taken from the same request, so they belong to the same message.
    const MessageOpenRequest request = m_view->MakeOpenRequest(false);
    position = request.position;
    return request.key;
}

void ArticleListPane::SelectMessage(const DocKey& key, int32_t position)
{
    ArticleList* list = m_view->GetArticleList();
    // Element 2 of the key is the folder. The list's own key is passed on because GoToPosition
    // compares whole keys, and the message's key also holds its position.
    if (list && key[2] == list->GetFolder())
        GoToPosition(list->GetDocKey(), position);
}

void ArticleListPane::OnLayoutChanged(int)
{
    LayoutColumns(false);
    // The active pane decides whether the preview shows.
    ImagePreviewer::TakeIfUnowned(this);
    m_view->RefreshPreview();
}

void ArticleListPane::RefreshRows() { m_browser->Refresh(); }

// ---- Pane ------------------------------------------------------------------------------------------

FolderId ArticleListPane::GetFolder()
{
    ArticleList* list = m_view->GetArticleList();
    return list ? list->GetFolder() : 0;
}

bool ArticleListPane::GetFilterFolder(FolderId& folder)
{
    // The folder is filled in even when the answer is false, which it is for a mail message or
    // when there is no current row.
    folder = GetFolder();
    ArticleRow row;
    return folder != 0 && m_view->GetCurrentRowData(row, false) && !row.mail;
}

// Goes by the rows on show, so a filter that leaves none also turns finding off.
bool ArticleListPane::CanFind() { return m_view->GetArticleList() && m_view->CountRows() > 0; }

bool ArticleListPane::DoFind(bool fromStart, const std::string& text, FindMonitor* monitor)
{
    ArticleList* list = m_view->GetArticleList();
    if (!list)
        return false;
    int32_t start = 0;
    // With no current row (-1) the search starts at row 0. If a collapsed thread covers positions
    // 10 to 14 and the next row is position 15, the search starts at 15.
    if (!fromStart) {
        // The row after the current one (past a collapsed thread's hidden members),
        // or past the end.
        const int next = m_browser->GetCurrentRow() + 1;
        start = next < m_view->CountRows() ? m_view->PositionOfRow(next) : list->GetRowCount();
    }
    const ThreadDisplayState& rows = m_view->GetRowMap();
    int32_t found = -1;
    bool hit = false;
    {
        // The list's data is read under this lock. The block ends before RevealPosition, so the
        // lock is not held while rows are opened and the display changes.
        ArticleListLock lock(*list);
        ArticleListData* data = list->GetData();
        if (!data)
            return false;
        // The first callback passes over positions that the row map does not show, such as those a
        // filter leaves out. The second lets the monitor stop the search; without a monitor it
        // runs to its end.
        hit = data->FindText(
            text, start, [&rows](int32_t position) { return rows.IsRowShown(position); },
            [monitor] { return monitor && monitor->IsCancelled(); }, found);
    }
    if (!hit)
        return false;
    int row = -1;
    // The hit may lie inside a collapsed thread, which is opened here to give it a row.
    m_view->RevealPosition(found, row, true);
    if (row < 0)
        return false;
    m_browser->SetCurrentRow(row, true, false, false, -1);
    return true;
}

void ArticleListPane::GetFindParams(uint32_t& titleId, uint32_t& notFoundId, int& helpId)
{
    titleId = articlelistpane::kFindTitle;
    notFoundId = articlelistpane::kFindNotFound;
    helpId = articlelistpane::kFindHelp;
}

bool ArticleListPane::TransferDataFromWindow()
{
    // Saves the list's state and reports success in any case, so saving does not hold up the
    // caller.
    m_view->SaveList();
    return true;
}

void ArticleListPane::SetFocusState(PaneBase* current, bool zoomed) { PaneBase::SetFocusState(current, zoomed); }
