// Commands of the message list on the whole selection: saving the attachments (into
// the folder's attachment directory, or into one the user chooses), launching them,
// and restoring rows of the Trash to the folders they came from.
#include "articles/ArticleList.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/ArticleListWinView.h"
#include "browser/list/MessageListServices.h"
#include "settings/Params.h"

#include <wx/utils.h>

namespace listpanecommands {

constexpr int kSaveAttachments = 10143;
constexpr int kSaveAttachmentsTo = 12213;
constexpr int kLaunchAttachments = 10145;
constexpr int kRestoreMessages = 10268;

bool ShiftHeld() { return wxGetKeyState(WXK_SHIFT); }

} // namespace listpanecommands

void ArticleListPane::BindSelectionCommands()
{
    Bind(wxEVT_MENU, &ArticleListPane::OnSaveAttachments, this, listpanecommands::kSaveAttachments);
    Bind(wxEVT_MENU, &ArticleListPane::OnSaveAttachments, this, listpanecommands::kSaveAttachmentsTo);
    Bind(wxEVT_MENU, &ArticleListPane::OnLaunchAttachments, this, listpanecommands::kLaunchAttachments);
    Bind(wxEVT_MENU, &ArticleListPane::OnRestoreMessages, this, listpanecommands::kRestoreMessages);
    for (int id :
         {listpanecommands::kSaveAttachments, listpanecommands::kSaveAttachmentsTo, listpanecommands::kLaunchAttachments})
        Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateSelectionCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &ArticleListPane::OnUpdateRestoreMessages, this, listpanecommands::kRestoreMessages);
}

void ArticleListPane::OnSaveAttachments(wxCommandEvent& event)
{
    ArticleList* list = m_view->GetArticleList();
    const bool withDialog = event.GetId() == listpanecommands::kSaveAttachmentsTo;
    if (!list || !list->SaveAllAttachments(m_view->SelectedPositions(), withDialog, listpanecommands::ShiftHeld()))
        MessageListBeep();
}

void ArticleListPane::OnLaunchAttachments(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    auto& launch = GetMessageListServices().launchAttachments;
    if (!list || !launch || !launch(*list, m_view->SelectedPositions(), 1, listpanecommands::ShiftHeld()))
        MessageListBeep();
}

void ArticleListPane::OnRestoreMessages(wxCommandEvent&)
{
    ArticleList* list = m_view->GetArticleList();
    if (!list)
        return;
    list->RestoreMessages(m_view->SelectedPositions());
    if (GetParamInt(PRM_View_AutoOpenMode) != 0)
        if (BrowseWinClient* client = GetBrowseClient())
            client->OpenCurrentMessage(true);
}

void ArticleListPane::OnUpdateSelectionCommand(wxUpdateUIEvent& event)
{
    event.Enable(m_view->GetArticleList() && m_view->HasSelection());
}

void ArticleListPane::OnUpdateRestoreMessages(wxUpdateUIEvent& event)
{
    event.Enable(m_view->GetArticleList() && m_view->HasSelection() && GetFolderKind() == 1);
}
