// Commands of the message list beyond marking and attachments: reading on to the next
// unread message (and on to the next folder at the end of the list), moving through
// rows and threads, watching, ignoring and keeping threads, deleting, copying and
// moving to the favourite folders or any other, junk and routing, bookmarks, and the
// commands whose dialogs live in later subsystems (each disabled until its owner
// installs it in MessageListServices).
#include "articles/ArticleList.h"
#include "articles/sort/SortOrder.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "browser/FolderMenus.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/BrowserServices.h"
#include "browser/list/ArticleListHeaderWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/ArticleListWinView.h"
#include "browser/list/MessageListServices.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"

#include <wx/utils.h>
#include <wx/wupdlock.h>

namespace listpaneactions {

// Resource string ids: one question asked before attachments are deleted, and the menu texts that
// the update handlers load through Resources::GetString.
constexpr uint32_t kDeleteAttachmentsQuestion = 11130;
constexpr uint32_t kAddBookmarkText = 12311;
constexpr uint32_t kSenderKnownText = 13165;
constexpr uint32_t kSenderUnknownText = 13166;
// The command id doubles as the pane's id: CM_MSGWINCLOSE passes it to ActivatePaneById to give
// the focus to that pane.
constexpr int kFolderPaneId = CM_VIEWCABINETPANE;
// The Copy to Folder and Move to Folder submenus of the menus (their items are the
// favourites and the other-folder command).
constexpr int kCopySubmenu = 20500;
constexpr int kMoveSubmenu = 20501;
constexpr int kJunkRole = 3;

// Reads the keyboard at the moment of the call, not when the command was issued, so callers ask
// for it right where they pass it on.
bool ShiftHeld() { return wxGetKeyState(WXK_SHIFT); }

// How a command of the pane's own table is enabled.
enum Rule {
    // Always needs no list at all, while each other rule also fails when the pane has no article
    // list. Selection and Single look at the command targets, so they follow a message set by
    // RunForMessage; the row rules look at the browser's current row.
    Always,
    Selection,
    Single,
    NotLastRow,
    NotFirstRow,
    InThread,
    ThreadedSelection,
    // The current row, in a threaded order: a collapsed thread, a row of an
    // expanded thread, a thread with rows not shown.
    CollapsedThread,
    ExpandedThread,
    ThreadNotAllShown,
    // A selected row queued for its body.
    QueuedSelection,
};

// One row of the command table. The same id is bound to both OnListCommand and
// OnUpdateListCommand, so a new command needs a row here, a case in OnListCommand and, if no
// present rule fits, a new Rule with its case in OnUpdateListCommand.
struct ListCommand {
    int id;
    Rule rule;
    // The service the command needs (null: none).
    bool (*installed)();
};

// Turns a pointer to a service member into a plain function, so the table can hold the test as a
// constant. The services are looked at on each call, so a service installed after the table was
// built enables its command at the next update.
template <auto Member>
bool Has()
{
    return bool(GetMessageListServices().*Member);
}

// Ids must be unique here: Find returns the first match, and BindListCommands binds every row, so
// a second row with the same id would be bound again but its rule would be ignored.
const ListCommand kCommands[] = {
    {CM_ARTICLENEXT, NotLastRow, nullptr},
    {CM_ARTICLEPREVIOUS, NotFirstRow, nullptr},
    {CM_SKIPNEXTNEWTHREAD, InThread, nullptr},
    {CM_ARTICLENEXTTHREAD, InThread, nullptr},
    {CM_EXPAND, CollapsedThread, nullptr},
    {CM_EXPANDALL, ThreadedSelection, nullptr},
    {CM_COLLAPSE, ExpandedThread, nullptr},
    {CM_COLLAPSEALL, ThreadedSelection, nullptr},
    {CM_SHOWFULLTHREAD, ThreadNotAllShown, nullptr},
    {CM_MSGWINCLOSE, Always, nullptr},
    {CM_ARTICLEWATCH, Selection, nullptr},
    {CM_ARTICLEIGNORE, Selection, nullptr},
    {CM_ARTICLEKEEP, Selection, nullptr},
    {CM_ARTICLEMAKEAVAILABLE, Selection, nullptr},
    {CM_CANCELBODIES, QueuedSelection, nullptr},
    {CM_DELETEBINARIES, Selection, nullptr},
    {CM_DELETEBODIES, Selection, nullptr},
    {CM_ARTICLEDELETE, Selection, nullptr},
    {CM_FILEPRINT, Selection, &Has<&MessageListServices::printMessages>},
    {CM_FILEEXPORT, Selection, &Has<&MessageListServices::saveToMbox>},
    {CM_EXPORTNZBFILE, Selection, &Has<&MessageListServices::exportNzb>},
    {CM_ADDTOADDRESSBOOK, Single, &Has<&MessageListServices::addSender>},
    {CM_ADDKILLMSGFILTER, Single, &Has<&MessageListServices::addFilter>},
    {CM_ADDWATCHMSGFILTER, Single, &Has<&MessageListServices::addFilter>},
    {CM_LAUNCHMSG, Always, &Has<&MessageListServices::openHtmlPart>},
    {ArticleListHeaderWin::kViewsCommand, Always, nullptr},
    {kCopySubmenu, Selection, nullptr},
    {kMoveSubmenu, Selection, nullptr},
};

// Returns null for an id outside the table. OnUpdateListCommand greys such a command, whereas
// IsMessageCommand takes it as one handled by another part of the pane and accepts it.
const ListCommand* Find(int id)
{
    for (const ListCommand& command : kCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

} // namespace listpaneactions

// Tells whether a command makes sense for one given message, apart from the list's own rows and
// selection. It works by exclusion: listed ids and the row and thread rules give false, and
// whatever is left gives true, including ids that are not in the table. A new command that moves
// through the list or acts on the whole folder must therefore be excluded here, or RunForMessage
// will run it.
bool ArticleListPane::IsMessageCommand(int id)
{
    using namespace listpaneactions;
    switch (id) {
    // Reading on, the whole folder, finding in the list, opening its current row,
    // Escape and the message views.
    case CM_ARTICLENEXTNEWARTICLE:
    case CM_VIEWNEWARTICLE:
    case CM_SKIPNEWARTICLEBODY:
    case CM_VIEWNEWARTICLEBODY:
    case CM_SINGLEKEYREAD:
    case CM_SKIPNEWGROUP:
    case CM_MARKALLREAD:
    case CM_MARKALLUNREAD:
    case CM_EDITFIND:
    case CM_EDITFINDNEXT:
    case CM_FILTERS:
    case CM_VIEWOPEN:
    case CM_MSGWINCLOSE:
    case ArticleListHeaderWin::kViewsCommand: return false;
    default: break;
    }
    // For example, CM_ARTICLENEXT has the rule NotLastRow and gives false, CM_ARTICLEDELETE has
    // Selection and gives true, and CM_SAVEBINARIES is not in the table and gives true at once.
    const ListCommand* command = listpaneactions::Find(id);
    if (!command)
        return true;
    // Moving through the rows and the threads.
    switch (command->rule) {
    case NotLastRow:
    case NotFirstRow:
    case InThread:
    case ThreadedSelection:
    case CollapsedThread:
    case ExpandedThread:
    case ThreadNotAllShown: return false;
    default: return true;
    }
}

// Runs a menu command, or its enabling test, for the message at a position instead of the list's
// selection. The handlers need no special case, because they ask m_targets, which answers for that
// message meanwhile. Returns false without touching the targets when the event is of another type,
// the list is not the one this pane shows, the position is outside 0 to GetRowCount() - 1, or the
// command is not one for a message.
bool ArticleListPane::RunForMessage(wxEvent& event, ArticleList* list, int32_t position)
{
    const wxEventType type = event.GetEventType();
    if ((type != wxEVT_MENU && type != wxEVT_UPDATE_UI) || !list || list != m_view->GetArticleList() || position < 0 ||
        position >= list->GetRowCount() || !IsMessageCommand(event.GetId()))
        return false;
    // The targets go back to the list's own rows however the command ends.
    struct Restore {
        // Keeps the value found on entry rather than resetting to a fixed one, so a run nested
        // inside another gives the outer run its message back. The destructor does it, so an
        // exception from a handler restores it too.
        ListCommandTargets& targets;
        int32_t outer;
        ~Restore() { targets.message = outer; }
    } restore{*m_targets, m_targets->message};
    m_targets->message = position;
    // Here alone: the event does not go on up from the list.
    return ProcessEventLocally(event);
}

// Binds both handlers for each table row; they tell the commands apart by the event's id.
void ArticleListPane::BindListCommands()
{
    for (const listpaneactions::ListCommand& command : listpaneactions::kCommands) {
        Bind(wxEVT_MENU, &ArticleListPane::OnListCommand, this, command.id);
        Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateListCommand, this, command.id);
    }
}

// ---- reading on ------------------------------------------------------------------------------

void ArticleListPane::NextUnread(bool open, bool skipThread, bool requireBody, bool ask)
{
    // Without a list there is nothing to search, and the command does not go on to another folder
    // either.
    if (!m_view->GetArticleList())
        return;
    // Filled in by FindNextUnread; only the row is used here, since GoToRow works in rows and not
    // in positions.
    int row = -1;
    int32_t position = -1;
    // The two conditions narrow the search: skipThread leaves the current thread out, and
    // requireBody takes only messages whose body is there. When nothing is found, the same open
    // and requireBody go on to AtEndOfList, so the next folder is read in the same way.
    if (m_view->FindNextUnread(false, skipThread, requireBody, open, row, position)) {
        // The row has to become current first, because OpenCurrent takes no row and opens
        // whichever is current.
        GoToRow(row, !open, true, -1);
        if (open)
            OpenCurrent(false, false, -1);
        return;
    }
    AtEndOfList(ask, false, open, requireBody);
}

// Leaves the folder for the next one, after a question if ask is set. Yes marks the whole folder
// read and goes on, No goes on and leaves the marks alone, and any other answer, such as closing
// the question, stays here.
void ArticleListPane::AtEndOfList(bool ask, bool force, bool open, bool requireBody)
{
    if (ask) {
        const int answer = ConfirmSkipMarksRead();
        if (answer == ID_RESULT_YES) {
            if (ArticleList* list = m_view->GetArticleList())
                list->SetReadAll(true);
        } else if (answer != ID_RESULT_NO) {
            return;
        }
    }
    if (BrowseWinClient* client = GetBrowseClient())
        client->GoToNextFolder(force, open, requireBody);
}

// The four variants differ in two flags: the View ones open the message found, and the Restricted
// ones accept only messages with a body. None of them asks before leaving the folder; OnSkipFolder
// does, and it skips the search and forces the step to the next folder.
void ArticleListPane::OnNextUnread(wxCommandEvent&) { NextUnread(false, false, false, false); }
void ArticleListPane::OnViewNextUnread(wxCommandEvent&) { NextUnread(true, false, false, false); }
void ArticleListPane::OnNextUnreadRestricted(wxCommandEvent&) { NextUnread(false, false, true, false); }
void ArticleListPane::OnViewNextUnreadRestricted(wxCommandEvent&) { NextUnread(true, false, true, false); }
void ArticleListPane::OnSkipFolder(wxCommandEvent&) { AtEndOfList(true, true, false, false); }
// These stay enabled even when no unread message is left, since the command then moves on to the
// next folder.
void ArticleListPane::OnUpdateNextUnread(wxUpdateUIEvent& event) { event.Enable(true); }
void ArticleListPane::OnUpdateViewNextUnread(wxUpdateUIEvent& event) { event.Enable(true); }
void ArticleListPane::OnUpdateNextUnreadRestricted(wxUpdateUIEvent& event) { event.Enable(true); }
void ArticleListPane::OnUpdateViewNextUnreadRestricted(wxUpdateUIEvent& event) { event.Enable(true); }
void ArticleListPane::OnUpdateSkipFolder(wxUpdateUIEvent& event) { event.Enable(true); }

// ---- the pane's own table --------------------------------------------------------------------

void ArticleListPane::OnUpdateListCommand(wxUpdateUIEvent& event)
{
    using namespace listpaneactions;
    const ListCommand* command = listpaneactions::Find(event.GetId());
    ArticleList* list = m_view->GetArticleList();
    // A command without its service is greyed before its rule is looked at, and its menu text is
    // left as it is.
    if (!command || (command->installed && !command->installed())) {
        event.Enable(false);
        return;
    }
    // The row is negative when there is no current row. With 10 rows, NotLastRow then enables rows
    // 0 to 8 and NotFirstRow rows 1 to 9.
    const int row = m_browser->GetCurrentRow();
    const int rows = m_view->CountRows();
    bool enabled = false;
    switch (command->rule) {
    case Always: enabled = true; break;
    case Selection: enabled = list && m_targets->HasSelection(); break;
    case Single: enabled = list && m_targets->HasSingleSelection(); break;
    case NotLastRow: enabled = list && row >= 0 && row < rows - 1; break;
    case NotFirstRow: enabled = list && row > 0; break;
    // There must be something further in the thread: either it is collapsed, or the row below
    // belongs to the same expanded thread. The bound on row + 1 keeps the last row from asking for
    // a kind past the end; with 10 rows, row 9 passes only if it is collapsed.
    case InThread:
        enabled = list && row >= 0 &&
                  (m_view->RowKind(row) == ThreadDisplayState::KindCollapsed ||
                   (row + 1 < rows && m_view->RowKind(row + 1) == ThreadDisplayState::KindMoreExpanded));
        break;
    // Asks the view rather than the targets, because expanding and collapsing everything concerns
    // the rows of the list and not a message set by RunForMessage.
    case ThreadedSelection:
        enabled = list && m_view->HasSelection() && SortOrder(GetFolderSortCode()).IsThreaded();
        break;
    case CollapsedThread:
    case ExpandedThread:
    case ThreadNotAllShown:
        // The row the command acts on, as a thread: each is greyed where it would do nothing.
        enabled = list && row >= 0 && row < rows && SortOrder(GetFolderSortCode()).IsThreaded();
        // The test for an expanded thread relies on the order of the kinds: the rows of an
        // expanded thread must come at KindFirstExpanded or above it.
        if (enabled && command->rule == CollapsedThread)
            enabled = m_view->RowKind(row) == ThreadDisplayState::KindCollapsed;
        else if (enabled && command->rule == ExpandedThread)
            enabled = m_view->RowKind(row) >= ThreadDisplayState::KindFirstExpanded;
        else if (enabled)
            enabled = m_view->CanExpandThreadFully(row);
        break;
    case QueuedSelection:
        // Nothing queued in the folder is the usual case: the selection is read only
        // when something is.
        enabled = list && m_targets->HasSelection() && list->HasQueuedRows(nullptr);
        if (enabled) {
            const BitSet selection = m_targets->SelectedPositions();
            enabled = list->HasQueuedRows(&selection);
        }
        break;
    }
    // The list can be used without a test here, as the Single rule has already required it for
    // enabled to be true.
    if (enabled && event.GetId() == CM_ADDTOADDRESSBOOK) {
        // The user's own Usenet posts have no sender to add.
        const ArticleRow focused = list->GetRow(m_targets->FocusPosition(), false);
        enabled = !focused.outgoing || focused.mail;
    }
    event.Enable(enabled);
    if (event.GetId() == CM_ADDTOADDRESSBOOK) {
        // The text changes with whether the sender is known already. The order of the tests
        // matters: enabled vouches for the list, and known may be empty, in which case the sender
        // counts as unknown.
        auto& known = GetMessageListServices().senderKnown;
        const bool isKnown = enabled && known && known(*list, m_targets->FocusPosition());
        event.SetText(AnsiToWx(
            Resources::GetString(isKnown ? listpaneactions::kSenderKnownText : listpaneactions::kSenderUnknownText)));
    }
}

// Runs the table's commands in two steps: those that work without a list come first, then the list
// is required for the rest. Conditions are tested again here although the update handler greys the
// commands, because a command can arrive without its menu item having been updated.
void ArticleListPane::OnListCommand(wxCommandEvent& event)
{
    ArticleList* list = m_view->GetArticleList();
    MessageListServices& services = GetMessageListServices();
    const int row = m_browser->GetCurrentRow();
    wxWindow* owner = GetProgressOwner();
    switch (event.GetId()) {
    case CM_MSGWINCLOSE: ActivatePaneById(listpaneactions::kFolderPaneId); return;
    case ArticleListHeaderWin::kViewsCommand:
        m_view->ApplyMessageView(CM_MSGVIEWSELECT, true);
        if (auto* header = dynamic_cast<ArticleListHeaderWin*>(m_header))
            header->RefreshFromPane();
        return;
    default: break;
    }
    if (!list)
        return;
    switch (event.GetId()) {
    // Next and previous stop at the ends of the list without a sound or a change of folder; going
    // on past the end belongs to NextUnread.
    case CM_ARTICLENEXT:
        if (row >= 0 && row < m_view->CountRows() - 1)
            GoToRow(row + 1, true, true, -1);
        return;
    case CM_ARTICLEPREVIOUS:
        if (row > 0)
            GoToRow(row - 1, true, true, -1);
        return;
    case CM_SKIPNEXTNEWTHREAD:
    case CM_ARTICLENEXTTHREAD: {
        int next = -1;
        // Searches within the thread only. When nothing is left there it beeps and stays, whereas
        // NextUnread would go on to the next folder.
        if (!m_view->FindNextUnreadInThread(next)) {
            MessageListBeep();
            return;
        }
        const bool open = event.GetId() == CM_ARTICLENEXTTHREAD;
        GoToRow(next, !open, true, -1);
        if (open)
            OpenCurrent(false, false, -1);
        return;
    }
    case CM_EXPAND: m_view->ExpandThread(row, false); return;
    case CM_EXPANDALL: m_view->ExpandAll(); return;
    // Collapsing and expanding change the row numbers, so the view returns the row to go to and
    // the row read at the top is no longer used.
    case CM_COLLAPSE: GoToRow(m_view->CollapseThread(row), false, true, -1); return;
    case CM_COLLAPSEALL: GoToRow(m_view->CollapseAll(), false, true, -1); return;
    case CM_SHOWFULLTHREAD: GoToRow(m_view->ExpandThreadFully(), false, true, -1); return;
    case CM_ARTICLEWATCH: ToggleWatch(false); return;
    case CM_ARTICLEIGNORE: ToggleWatch(true); return;
    // The focus message decides for the whole selection, so that mixed rows end up alike: if it is
    // kept, the mark is cleared on all of them, otherwise it is set on all of them.
    case CM_ARTICLEKEEP: {
        const int32_t focus = m_targets->FocusPosition();
        if (focus >= 0)
            list->SetKeep(m_targets->SelectedPositions(), !list->GetRow(focus, false).kept);
        return;
    }
    case CM_ARTICLEMAKEAVAILABLE: list->ClearUnavailable(m_targets->SelectedPositions()); return;
    case CM_CANCELBODIES: list->CancelRetrieval(m_targets->SelectedPositions()); return;
    case CM_DELETEBINARIES:
        if (ConfirmIfEnabled(PRM_Confirm_DeleteAttachments, listpaneactions::kDeleteAttachmentsQuestion))
            list->DeleteSavedFiles(m_targets->SelectedPositions());
        return;
    case CM_DELETEBODIES: list->DeleteBodies(m_targets->SelectedPositions()); return;
    case CM_ARTICLEDELETE: {
        // Taken once before the deletion, which changes the rows that the selection speaks of.
        const BitSet selection = m_targets->SelectedPositions();
        if (selection.IsEmpty())
            return;
        {
            wxWindowUpdateLocker frozen(this);
            // Shift deletes the other way: for good where the Trash would take them,
            // into the Trash where they would go for good.
            list->DeleteMessages(selection, true, listpaneactions::ShiftHeld(), false, true, 0, GetUndoList());
        }
        // Opens the message that is current after the deletion. This stands outside the block
        // above, so the pane is already thawed and draws itself again when the message is opened.
        if (GetParamInt(PRM_View_AutoOpenMode) != 0)
            if (BrowseWinClient* client = GetBrowseClient())
                client->OpenCurrentMessage(true);
        return;
    }
    case CM_FILEPRINT:
        if (services.printMessages)
            services.printMessages(*list, m_targets->SelectedPositions(), owner);
        return;
    case CM_FILEEXPORT:
        if (services.saveToMbox)
            services.saveToMbox(*list, m_targets->SelectedPositions(), owner);
        return;
    case CM_EXPORTNZBFILE:
        if (services.exportNzb)
            services.exportNzb(*list, m_targets->SelectedPositions(), owner);
        return;
    // This and the filter commands act on the focus message alone, not on the selection, so they
    // need a focus position of 0 or more.
    case CM_ADDTOADDRESSBOOK:
        if (services.addSender && m_targets->FocusPosition() >= 0)
            services.addSender(*list, m_targets->FocusPosition(), owner);
        return;
    case CM_ADDKILLMSGFILTER:
    case CM_ADDWATCHMSGFILTER:
        if (services.addFilter && m_targets->FocusPosition() >= 0)
            services.addFilter(*list, m_targets->FocusPosition(), event.GetId() == CM_ADDKILLMSGFILTER ? 1 : 0, owner);
        return;
    case CM_LAUNCHMSG:
        // The service is called only if it is installed and there is a focus message; any of the
        // three failing, its own false result included, ends in the beep.
        if (!services.openHtmlPart || m_targets->FocusPosition() < 0 ||
            !services.openHtmlPart(*list, m_targets->FocusPosition(), owner))
            MessageListBeep();
        return;
    default: return;
    }
}

// Watch (or ignore) the threads of the selection, or clear the mark when the focus
// message carries it already; setting it may read on past the thread.
void ArticleListPane::ToggleWatch(bool ignore)
{
    ArticleList* list = m_view->GetArticleList();
    const int32_t focus = m_targets->FocusPosition();
    if (!list || focus < 0)
        return;
    const int kind = ignore ? 2 : 1;
    // Read before SetWatch changes it, because the old mark decides both what SetWatch does and
    // whether to read on. The kinds are 1 for watching and 2 for ignoring: a focus message with
    // mark 2 given the ignore command has its mark cleared.
    const int before = list->GetRow(focus, false).mark;
    list->SetWatch(m_targets->SelectedPositions(), before, kind, listpaneactions::ShiftHeld());
    if (ignore) {
        // An old mark of 2 means that the ignoring was just taken back, so the reader stays. For
        // watching, the row is fetched anew instead, since the test concerns its state after
        // SetWatch; the search then also skips the rest of the watched thread. Both ask before
        // leaving the folder.
        if (before != 2 && GetParamBool(PRM_Browser_MarkSkipsToNextUnread))
            NextUnread(false, false, false, true);
    } else if (GetParamBool(PRM_Browser_WatchSkipsToNextUnread) && list->GetRow(focus, false).retrievalMarked) {
        NextUnread(false, true, false, true);
    }
}

// ---- copying and moving ----------------------------------------------------------------------

void ArticleListPane::CopyOrMove(int id, bool move)
{
    ArticleList* list = m_view->GetArticleList();
    if (!list || !m_targets->HasSelection())
        return;
    // The command id stands for a folder, which the menu manager looks up with the list's own
    // folder in hand. A result of 0 means no target, and nothing is transferred.
    const FolderId target = CopyMenuMgrX::Get().FolderForCommand(id, list->GetFolder(), false);
    auto& transfer = GetMessageListServices().moveMessages;
    if (target && transfer)
        // From the pane, so that the move finds the browse window's undo list.
        transfer(*list, m_targets->SelectedPositions(), target, move, this);
}

void ArticleListPane::OnCopyToFolder(wxCommandEvent& event) { CopyOrMove(event.GetId(), false); }

void ArticleListPane::OnMoveToFolder(wxCommandEvent& event) { CopyOrMove(event.GetId(), true); }

void ArticleListPane::OnUpdateCopyMoveToFolder(wxUpdateUIEvent& event)
{
    ArticleList* list = m_view->GetArticleList();
    event.Enable(list && m_targets->HasSelection() &&
                 CopyMenuMgrX::Get().FolderForCommand(event.GetId(), list->GetFolder(), true) != 0);
}

// ---- junk and routing ------------------------------------------------------------------------

void ArticleListPane::OnMoveToJunk(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    const FolderId junk = GetFolderMgr()->GetSpecialFolder(listpaneactions::kJunkRole);
    auto& transfer = GetMessageListServices().moveMessages;
    // Does nothing when there is no Junk folder or when the list already shows it, so messages are
    // never moved onto their own folder.
    if (list && junk && list->GetFolder() != junk && m_targets->HasSelection() && transfer)
        transfer(*list, m_targets->SelectedPositions(), junk, true, this);
}

void ArticleListPane::OnExplainFilterAndRouting(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    auto& explain = GetMessageListServices().explainRouting;
    if (list && explain && m_targets->FocusPosition() >= 0)
        explain(*list, m_targets->FocusPosition(), GetProgressOwner());
}

void ArticleListPane::OnTrainJunk(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    auto& train = GetMessageListServices().trainJunk;
    if (list && train && m_targets->HasSelection())
        train(*list, m_targets->SelectedPositions(), GetProgressOwner());
}

void ArticleListPane::OnTrainArticle(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    auto& train = GetMessageListServices().trainMessages;
    if (list && train && m_targets->HasSelection())
        train(*list, m_targets->SelectedPositions(), GetProgressOwner());
}

// Explaining and training the junk filter are for single incoming mail (training
// needs its owner installed); Move to Junk and training options take any selection.
void ArticleListPane::OnUpdateExplain(wxUpdateUIEvent& event)
{
    // Filled by GetFocusRowData inside the condition below, so the tests of mail and outgoing must
    // stay after that call.
    ArticleRow row;
    const MessageListServices& services = GetMessageListServices();
    const bool installed = event.GetId() == CM_ARTICLEANALYZE ? bool(services.explainRouting)
                                                              : bool(services.trainJunk);
    event.Enable(installed && m_view->GetArticleList() && m_targets->HasSingleSelection() &&
                 m_targets->GetFocusRowData(row, false) && row.mail && !row.outgoing);
}

void ArticleListPane::OnUpdateTrainArticle(wxUpdateUIEvent& event)
{
    // Moving to Junk needs only the move; the training options need their owner.
    const bool installed = event.GetId() == CM_ARTICLEJUNK || bool(GetMessageListServices().trainMessages);
    event.Enable(installed && m_view->GetArticleList() && m_targets->HasSelection());
}

// ---- bookmarks and the message index ---------------------------------------------------------

void ArticleListPane::OnAddBookmark(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    BrowseWinClient* client = GetBrowseClient();
    ArticleRow row;
    const int32_t focus = m_targets->FocusPosition();
    // Passes true to GetFocusRowData, where the enabling tests pass false, as the subject is read
    // from row.header below; a row that cannot be fetched ends the command before that.
    if (!list || !client || focus < 0 || !m_targets->GetFocusRowData(row, true))
        return;
    const DocKey key = list->GetDocKey();
    client->AddBookmarkForMessage(row.header->GetSubject(), key[1], key[2], list->GetMsgIdText(focus));
}

void ArticleListPane::OnUpdateAddBookmark(wxUpdateUIEvent& event)
{
    event.Enable(m_view->GetArticleList() && m_targets->HasSelection() && GetBrowserServices().addBookmark);
    if (event.GetId() == CM_BOOKMARKITEM)
        event.SetText(AnsiToWx(Resources::GetString(listpaneactions::kAddBookmarkText)));
}

void ArticleListPane::OnMessageIndex(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    auto& choose = GetMessageListServices().chooseMessagePart;
    const int32_t focus = m_targets->FocusPosition();
    if (!list || !choose || focus < 0)
        return;
    const int part = choose(*list, focus, GetProgressOwner());
    // Part 0 is a valid choice and only a negative result means that none was chosen. Elsewhere in
    // the pane OpenCurrent gets -1, which names no particular part.
    if (part >= 0)
        OpenCurrent(false, false, part);
}

void ArticleListPane::OnUpdateMessageIndex(wxUpdateUIEvent& event)
{
    ArticleRow row;
    event.Enable(GetMessageListServices().chooseMessagePart && m_view->GetArticleList() &&
                 m_targets->HasSingleSelection() && m_targets->GetFocusRowData(row, false) && row.HasBody());
}
