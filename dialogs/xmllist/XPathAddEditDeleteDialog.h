// A resizable dialog around an XPath list with Add, Edit, Delete, Help and Close
// buttons; it reopens where the user left it, with the list's columns and sort
// order as they were. The grid attribute provider beside it answers what the
// standard provider answers.
#pragma once

#include <wx/dialog.h>
#include <wx/grid.h>

class XPathListCtrl;

class XPathAddEditDeleteDialog : public wxDialog {
public:
    // The list (made by the caller with any parent) moves into the dialog, whose
    // parent is the list's parent.
    XPathAddEditDeleteDialog(XPathListCtrl* list, const wxString& title, int helpId,
                             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                             long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    XPathListCtrl* GetList() const { return m_list; }
    // The dialog's placement, and into its element the list's columns and sort keys.
    void SaveListState();

private:
    void OnCloseBox(wxCloseEvent& event);

    XPathListCtrl* m_list;
    int m_helpId;
};

class OddEvenRowGridCellAttrProvider : public wxGridCellAttrProvider {
public:
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) const override;
};
