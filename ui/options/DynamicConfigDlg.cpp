/*
 * Carries the user's rename and delete requests from the buttons and the tree to the page
 * concerned, which decides whether they take effect. Renaming has two stages: OnRename opens the
 * label editor, and OnEndLabelEdit hands the finished text to the page.
 */
#include "ui/options/DynamicConfigDlg.h"

#include "ui/WxText.h"

wxBEGIN_EVENT_TABLE(DynamicConfigDlg, ConfigDlgBase)
    EVT_BUTTON(OptionsDlg::ID_EDIT_RENAME, DynamicConfigDlg::OnRename)
    EVT_BUTTON(OptionsDlg::ID_EDIT_DELETE, DynamicConfigDlg::OnDelete)
    EVT_TREE_END_LABEL_EDIT(OptionsDlg::ID_TREE, DynamicConfigDlg::OnEndLabelEdit)
wxEND_EVENT_TABLE()

DynamicConfigDlg::DynamicConfigDlg(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam,
                                   ParamId positionParam, ParamId sizeParam)
    : ConfigDlgBase(parent, layoutName, helpId, stateParam, positionParam, sizeParam, true, std::string())
{
}

void DynamicConfigDlg::OnPageShown(OptionsPanel* page)
{
    EnableControl(ID_EDIT_RENAME, (page->GetAbilities() & OptionsPanel::CAN_RENAME) != 0);
    EnableControl(ID_EDIT_DELETE, (page->GetAbilities() & OptionsPanel::CAN_DELETE) != 0);
}

void DynamicConfigDlg::OnRename(wxCommandEvent&)
{
    OptionsPanel* page = GetCurrentPage();
    if (page && page->CanRename())
        EditSelectedLabel();
}

void DynamicConfigDlg::OnEndLabelEdit(wxTreeEvent& event)
{
    if (event.IsEditCancelled())
        return;
    // Taken from the edited item rather than from the current page, so the name goes to the page
    // whose label changed.
    OptionsPanel* page = GetPage(event.GetItem());
    // A veto makes the tree keep the old label, so tree and page still agree after a refusal.
    if (page && !page->Rename(WxToAnsi(event.GetLabel())))
        event.Veto();
}

void DynamicConfigDlg::OnDelete(wxCommandEvent&)
{
    OptionsPanel* page = GetCurrentPage();
    // The page deletes its own data first; a false answer leaves it in the tree.
    if (page && page->Delete())
        DeletePage(page);
}
