/*
 * Ties the confirmation questions to their settings through a table of check boxes handed to the
 * base class, and adds a button for the safe types. That list has no row in the table, so the
 * panel keeps it in m_safeTypes: the button's dialog works on it and saving applies it after the
 * bound boxes. The MIME types page is registered here too.
 */
#include "content/ConfirmationPanel.h"

#include "content/MimeTypeDialogs.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsDlg.h"

namespace confirmationpanel {

using namespace binding;

// The constructor passes this table without a count, so the End() row has to stay last.
const ConfigPanelBinding kTable[] = {
    Check(PRM_Confirm_DeleteArticleToTrash, 7263),
    Check(PRM_Confirm_DeleteArticle, 7264),
    Check(PRM_Confirm_DeleteArticleBody, 7265),
    Check(PRM_Confirm_DeleteTrashMessages, 7280),
    Check(PRM_Confirm_EmptyTrash, 7281),
    Check(PRM_Confirm_DeleteArticleByFilter, 7277),
    Check(PRM_Confirm_DeleteGroup, 7266),
    Check(PRM_Confirm_DeleteOpenMessage, 7267),
    Check(PRM_Confirm_StopTasks, 7268),
    Check(PRM_Confirm_CloseWithTasks, 7269),
    Check(PRM_Confirm_MarkAllRead, 7271),
    Check(PRM_Confirm_MarkAllGroupsRead, 7274),
    Check(PRM_Confirm_LaunchEXE, 7272),
    Check(PRM_Confirm_SendOnClose, 7275),
    Check(PRM_Confirm_SendOnHangup, 7278),
    Check(PRM_Confirm_DeleteAttachments, 7276),
    Check(PRM_Confirm_DefaultAction, 7270),
    End(),
};

const ConfigPageRegistrar g_rows[] = {
    {configrow::CONFIRMATION, [](ConfigPageContext&) -> OptionsPanel* { return new ConfirmationPanel(); }},
    {configrow::MIME_TYPES, [](ConfigPageContext&) -> OptionsPanel* { return CreateMimeTypesPanel(); }},
};

} // namespace confirmationpanel

ConfirmationPanel::ConfirmationPanel()
    : ConfigPanel("DLG_CONFIG_CONFIRMATION", PAGE_ID, PAGE_ID, confirmationpanel::kTable),
      m_safeTypes(SafeTypesEdit::Create())
{
    Bind(wxEVT_BUTTON, &ConfirmationPanel::OnSafeTypes, this, ID_SAFE_TYPES);
}

void ConfirmationPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    m_safeTypes->Apply();
}

void ConfirmationPanel::OnSafeTypes(wxCommandEvent&)
{
    // The page counts as modified only when the dialog reports true.
    if (RunManageSafeTypesDlg(GetDialog(), *m_safeTypes))
        SetModified();
}
