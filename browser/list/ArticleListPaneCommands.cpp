// Commands of the message list on the whole selection: marking it (or the whole
// folder) read or unread, marking it for retrieval, retrieving its bodies, saving the
// attachments (into the folder's attachment directory, or into one the user chooses),
// launching them, restoring rows of the Trash to the folders they came from, joining
// the parts of a binary by hand and splitting a message of sections into rows.
#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/ComposeServices.h"
#include "articles/ReplyServices.h"
#include "articles/ui/JoinDlg.h"
#include "base/UiStrings.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/ArticleListWinView.h"
#include "browser/list/MessageListServices.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"

#include <wx/utils.h>

namespace listpanecommands {

// Local names for the command ids, used both for binding and for telling apart commands that share
// a handler.
constexpr int kSaveAttachments = CM_SAVEBINARIES;
constexpr int kSaveAttachmentsTo = CM_SAVEALL;
// Said in the status bar when the chosen rows hold nothing to save.
constexpr uint32_t kMsgNothingToSave = 21382;
constexpr int kLaunchAttachments = CM_VIEWBINARIES;
constexpr int kOpenAttachmentFolder = CM_OPENATTACHMENTFOLDER;
constexpr int kRestoreMessages = CM_UNDELETEMSG;
constexpr int kJoinParts = CM_MANUALBINARIES;
constexpr int kSplitSections = CM_SPLITSECTIONS;
constexpr int kRetrieveBodies = CM_RETRIEVEBODIES;
constexpr int kToggleRetrievalMark = CM_ARTICLEMARKFORRETRIEVAL;
// The questions before marking the whole folder, and the menu items' texts.
constexpr uint32_t kMarkAllReadQuestion = 11224;
constexpr uint32_t kMarkAllUnreadQuestion = 11225;
constexpr uint32_t kMarkAllReadText = 12231;
constexpr uint32_t kMarkAllUnreadText = 12232;

bool ShiftHeld() { return wxGetKeyState(WXK_SHIFT); }

} // namespace listpanecommands

// Binds the commands of this file that have no row in the table of BindListCommands. Most share
// one enabling rule, a list with a selection; restoring and opening the attachment folder have
// their own.
void ArticleListPane::BindSelectionCommands()
{
    Bind(wxEVT_MENU, &ArticleListPane::OnSaveAttachments, this, listpanecommands::kSaveAttachments);
    Bind(wxEVT_MENU, &ArticleListPane::OnSaveAttachments, this, listpanecommands::kSaveAttachmentsTo);
    Bind(wxEVT_MENU, &ArticleListPane::OnLaunchAttachments, this, listpanecommands::kLaunchAttachments);
    Bind(wxEVT_MENU, &ArticleListPane::OnRestoreMessages, this, listpanecommands::kRestoreMessages);
    Bind(wxEVT_MENU, &ArticleListPane::OnRetrieveBodies, this, listpanecommands::kRetrieveBodies);
    Bind(wxEVT_MENU, &ArticleListPane::OnToggleRetrievalMark, this, listpanecommands::kToggleRetrievalMark);
    Bind(wxEVT_MENU, &ArticleListPane::OnJoinParts, this, listpanecommands::kJoinParts);
    Bind(wxEVT_MENU, &ArticleListPane::OnSplitSections, this, listpanecommands::kSplitSections);
    // A command added to the shared rule must be in this list as well as bound above, otherwise no
    // handler bound here sets its enabled state.
    for (int id : {listpanecommands::kSaveAttachments, listpanecommands::kSaveAttachmentsTo,
                   listpanecommands::kLaunchAttachments, listpanecommands::kRetrieveBodies,
                   listpanecommands::kToggleRetrievalMark, listpanecommands::kJoinParts,
                   listpanecommands::kSplitSections})
        Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateSelectionCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateRestoreMessages, this, listpanecommands::kRestoreMessages);
    Bind(wxEVT_MENU, &ArticleListPane::OnOpenAttachmentFolder, this, listpanecommands::kOpenAttachmentFolder);
    Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateOpenAttachmentFolder, this,
         listpanecommands::kOpenAttachmentFolder);
}

// Serves both save commands; the id decides whether the user is asked for a directory. A missing
// list and a save that reports false end the same way, with a beep and a line in the status bar.
void ArticleListPane::OnSaveAttachments(wxCommandEvent& event)
{
    ArticleList* list = m_view->GetArticleList();
    const bool withDialog = event.GetId() == listpanecommands::kSaveAttachmentsTo;
    if (!list || !list->SaveAllAttachments(m_targets->SelectedPositions(), withDialog, listpanecommands::ShiftHeld())) {
        MessageListBeep();
        ShowStatusLine(this, Resources::GetString(listpanecommands::kMsgNothingToSave));
    }
}

void ArticleListPane::OnLaunchAttachments(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    auto& launch = GetMessageListServices().launchAttachments;
    // Evaluated from left to right, so the service is called only with a list at hand and when it
    // is installed. Its false result beeps just as a missing service does.
    if (!list || !launch || !launch(*list, m_targets->SelectedPositions(), 1, listpanecommands::ShiftHeld()))
        MessageListBeep();
}

// The current message's folder; a program that cannot start raises its error, which
// the application shows.
void ArticleListPane::OnOpenAttachmentFolder(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    // Uses the current position and not the focus or the selection, in step with the enabling test
    // below, which asks for the same position.
    const int32_t current = m_targets->CurrentPosition();
    if (!list || current < 0 || !list->OpenAttachmentFolder(current))
        MessageListBeep();
}

void ArticleListPane::OnUpdateOpenAttachmentFolder(wxUpdateUIEvent& event)
{
    event.Enable(m_view->GetArticleList() && m_targets->CurrentPosition() >= 0 && GetArticleOpener());
}

void ArticleListPane::OnRestoreMessages(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    if (!list)
        return;
    // Restoring takes rows out of the list, so the current message may be another one afterwards;
    // with the automatic opening switched on, that one is opened next, as after a deletion.
    list->RestoreMessages(m_targets->SelectedPositions());
    if (GetParamInt(PRM_View_AutoOpenMode) != 0)
        if (BrowseWinClient* client = GetBrowseClient())
            client->OpenCurrentMessage(true);
}

void ArticleListPane::OnJoinParts(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    if (!list)
        return;
    // Set by the dialog to the position of the joined message. It starts at -1 so that a dialog
    // that joined nothing is recognised even when its result is not kNone.
    int32_t joined = -1;
    const int result = RunJoinDlg(*list, m_targets->SelectedPositions(), joined);
    if (result == JoinDlg::kNone || joined < 0)
        return;
    // The joined message becomes current; its attachments are saved or opened next
    // when the user asked for that.
    int row = -1;
    // The dialog gives a position, but GoToRow needs a row. RevealPosition makes the message
    // visible and supplies that row, so it must come first.
    m_view->RevealPosition(joined, row, true);
    GoToRow(row, true, true, -1);
    // A selection of just the joined message. The rows selected before the join are not used
    // again, as they named the separate parts.
    BitSet message;
    message.Set(joined);
    // Saving goes to the folder's attachment directory without a dialog. Any result other than
    // kSave and kLaunch leaves the joined message current and does no more.
    if (result == JoinDlg::kSave) {
        if (!list->SaveAllAttachments(message, false, listpanecommands::ShiftHeld()))
            MessageListBeep();
    } else if (result == JoinDlg::kLaunch) {
        auto& launch = GetMessageListServices().launchAttachments;
        if (!launch || !launch(*list, message, 1, listpanecommands::ShiftHeld()))
            MessageListBeep();
    }
}

void ArticleListPane::OnSplitSections(wxCommandEvent&)
{
    if (ArticleList* list = m_view->GetArticleList())
        list->SplitSections(m_targets->SelectedPositions());
}

void ArticleListPane::OnRetrieveBodies(wxCommandEvent&)
{
    // Shift puts the bodies ahead of those already queued.
    if (ArticleList* list = m_view->GetArticleList())
        list->RetrieveBodies(m_targets->SelectedPositions(), true, 0, listpanecommands::ShiftHeld());
}

void ArticleListPane::OnToggleRetrievalMark(wxCommandEvent&) { ToggleRetrievalMark(true); }

void ArticleListPane::OnMarkRead(wxCommandEvent&)
{
    // Marking works on positions from the targets, so under RunForMessage it marks the message
    // given there and not the list's selection.
    if (ArticleList* list = m_view->GetArticleList())
        list->SetReadRows(m_targets->SelectedPositions(), true);
}

void ArticleListPane::OnMarkUnread(wxCommandEvent&)
{
    if (ArticleList* list = m_view->GetArticleList())
        list->SetReadRows(m_targets->SelectedPositions(), false);
}

void ArticleListPane::OnToggleRead(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    const int32_t focus = m_targets->FocusPosition();
    // The focus message decides for all: its unread flag is passed as the new read state. If it is
    // unread, true is passed and the whole selection becomes read; if it is read, false is passed
    // and everything becomes unread, whatever the other rows were.
    if (list && focus >= 0)
        list->SetReadRows(m_targets->SelectedPositions(), list->GetRow(focus, false).unread);
}

void ArticleListPane::MarkAll(bool read)
{
    ArticleList* list = m_view->GetArticleList();
    // The list is tested first, so no question appears when there is nothing to mark. Both
    // directions share one confirmation setting but ask different questions.
    if (list && ConfirmIfEnabled(PRM_Confirm_MarkAllRead, read ? listpanecommands::kMarkAllReadQuestion
                                                               : listpanecommands::kMarkAllUnreadQuestion))
        list->SetReadAll(read);
}

void ArticleListPane::OnMarkAllRead(wxCommandEvent&) { MarkAll(true); }

void ArticleListPane::OnMarkAllUnread(wxCommandEvent&) { MarkAll(false); }

void ArticleListPane::UpdateMarkAll(wxUpdateUIEvent& event, bool read)
{
    // Needs a list but no selection, since the command covers the whole folder. The text is set
    // even while the item is greyed.
    event.Enable(m_view->GetArticleList() != nullptr);
    event.SetText(AnsiToWx(Resources::GetString(read ? listpanecommands::kMarkAllReadText
                                                     : listpanecommands::kMarkAllUnreadText)));
}

void ArticleListPane::OnUpdateMarkAllRead(wxUpdateUIEvent& event) { UpdateMarkAll(event, true); }

void ArticleListPane::OnUpdateMarkAllUnread(wxUpdateUIEvent& event) { UpdateMarkAll(event, false); }

void ArticleListPane::OnUpdateMarkRead(wxUpdateUIEvent& event) { OnUpdateSelectionCommand(event); }

void ArticleListPane::OnChooseLocale(wxCommandEvent&)
{
    if (ArticleList* list = m_view->GetArticleList())
        list->ChooseLocale(m_targets->SelectedPositions());
}

void ArticleListPane::OnUpdateChooseLocale(wxUpdateUIEvent& event) { OnUpdateSelectionCommand(event); }

void ArticleListPane::OnUpdateMarkUnread(wxUpdateUIEvent& event) { OnUpdateSelectionCommand(event); }

void ArticleListPane::OnNewMessage(wxCommandEvent& event)
{
    // Handles the command only when there is a list and a composer is installed. Otherwise Skip
    // lets the event go on to the next handler, so another window can start the message; the
    // update handler makes the same choice, which keeps the two in agreement.
    if (m_view->GetArticleList() && GetReplyServices().openComposition)
        m_view->GetArticleList()->NewArticle();
    else
        event.Skip();
}

void ArticleListPane::OnUpdateNewMessage(wxUpdateUIEvent& event)
{
    if (m_view->GetArticleList() && GetReplyServices().openComposition)
        event.Enable(true);
    else
        event.Skip();
}

namespace listpanecommands {

// The current row when it is the only one chosen and outgoing.
bool SingleOutgoing(ListCommandTargets& targets, ArticleRow& row)
{
    // GetCurrentRowData fills the caller's row, so outgoing can only be tested after it. The
    // caller may read the other fields once this has returned true.
    if (!targets.GetArticleList() || !targets.GetCurrentRowData(row, false) || !row.outgoing)
        return false;
    const BitSet selected = targets.SelectedPositions();
    // A count of 0 passes too: the current row is then taken by itself. Two or more selected rows
    // fail, even if the current one is outgoing.
    return selected.Count() <= 1;
}

} // namespace listpanecommands

void ArticleListPane::OnEditOutgoing(wxCommandEvent&)
{
    ArticleRow row;
    auto& edit = GetMessageListServices().openOutgoingForEdit;
    // SingleOutgoing has already required a list on the targets and a current row, which is why
    // neither is tested again here.
    if (edit && listpanecommands::SingleOutgoing(*m_targets, row))
        edit(*m_view->GetArticleList(), m_targets->CurrentPosition());
}

void ArticleListPane::OnUpdateEditOutgoing(wxUpdateUIEvent& event)
{
    ArticleRow row;
    const bool outgoing = listpanecommands::SingleOutgoing(*m_targets, row);
    UpdateEditOutgoing(event, bool(GetMessageListServices().openOutgoingForEdit), outgoing, row.mail);
}

void ArticleListPane::OnUpdateSelectionCommand(wxUpdateUIEvent& event)
{
    event.Enable(m_view->GetArticleList() && m_targets->HasSelection());
}

void ArticleListPane::OnUpdateRestoreMessages(wxUpdateUIEvent& event)
{
    // Beyond the shared rule, the folder must be of kind 1, because only rows of the Trash have a
    // folder to be restored to.
    event.Enable(m_view->GetArticleList() && m_targets->HasSelection() && GetFolderKind() == 1);
}
