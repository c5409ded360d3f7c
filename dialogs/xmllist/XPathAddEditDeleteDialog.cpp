/*
 * Wraps an existing XPath list in a dialog and drives it through buttons. The constructor moves
 * the list in, ties the buttons to the list's own operations, lays everything out and then
 * restores the saved placement and sort state. The close box goes the other way: both are put into
 * one layout element and written out before the dialog ends or hides.
 */
#include "dialogs/xmllist/XPathAddEditDeleteDialog.h"

#include "dialogs/xmllist/XPathListCtrl.h"
#include "ui/dialogs/WindowLayoutManager.h"
#include "ui/resources/ControlPanel.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace addeditdelete {

constexpr int kGap = 5;
constexpr int kButtonGap = 10;

} // namespace addeditdelete

XPathAddEditDeleteDialog::XPathAddEditDeleteDialog(XPathListCtrl* list, const wxString& title, int helpId,
                                                   const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(list->GetParent(), wxID_ANY, title, pos, size, style, "dialog"), m_list(list), m_helpId(helpId)
{
    auto* outer = new wxFlexGridSizer(1, 1, 0, 0);
    outer->AddGrowableCol(0);
    outer->AddGrowableRow(0);
    // The base class took the list's old parent before this move; from here on the dialog is the
    // parent and destroys the list with its other children.
    m_list->Reparent(this);
    auto* listGrid = new wxFlexGridSizer(1, 1, 0, 0);
    listGrid->AddGrowableCol(0);
    listGrid->AddGrowableRow(0);
    listGrid->Add(m_list, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    const struct {
        int id;
        const char* label;
    } kButtons[] = {{ID_XMLLIST_NEW, "&Add"}, {ID_XMLLIST_EDIT, "&Edit"}, {ID_XMLLIST_DELETE, "&Delete"},
                    {wxID_HELP, "Help"},      {wxID_CANCEL, "&Close"}};
    bool first = true;
    for (const auto& button : kButtons) {
        if (!first)
            buttons->AddSpacer(addeditdelete::kButtonGap);
        first = false;
        buttons->Add(new wxButton(this, button.id, button.label));
    }
    buttons->AddStretchSpacer();
    // The list's own operations, so that a subclass's versions run.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_list->OnNew(); }, ID_XMLLIST_NEW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_list->OnEdit(); }, ID_XMLLIST_EDIT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_list->ConfirmDelete(); }, ID_XMLLIST_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(m_helpId); }, wxID_HELP);
    Bind(wxEVT_CLOSE_WINDOW, &XPathAddEditDeleteDialog::OnCloseBox, this);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(listGrid, 1, wxEXPAND | wxALL, addeditdelete::kGap);
    column->AddSpacer(addeditdelete::kGap);
    column->Add(buttons, 0, wxEXPAND);
    column->AddSpacer(addeditdelete::kGap);
    outer->Add(column, 1, wxEXPAND);
    SetSizer(outer);
    SetSizeHints(outer->GetMinSize());
    Layout();

    // Without a saved element the caller's size is used and the dialog is centred, which overrides
    // the caller's pos.
    if (xmlNodePtr element = GetWindowLayoutManager().RestoreLayout(this)) {
        m_list->LoadSortState(element);
    } else {
        SetSize(size);
        Centre(wxBOTH);
    }
}

void XPathAddEditDeleteDialog::SaveListState()
{
    if (xmlNodePtr element = GetWindowLayoutManager().SaveLayout(this)) {
        // Must come before SaveAll, or the layouts would be written without the sort state.
        m_list->SaveSortState(element);
        GetWindowLayoutManager().SaveAll();
    }
}

// The event is not skipped, so wxDialog's own close handling does not run. A modeless dialog is
// only hidden: the object and its list live on for their creator.
void XPathAddEditDeleteDialog::OnCloseBox(wxCloseEvent&)
{
    SaveListState();
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        SetReturnCode(wxID_CANCEL);
        Hide();
    }
}

wxGridCellAttr* OddEvenRowGridCellAttrProvider::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) const
{
    return wxGridCellAttrProvider::GetAttr(row, col, kind);
}
