// The program's list control for dialogs: columns declared in the layout, one column
// that takes the width left over, row helpers, and the Delete key turned into a
// command event for the dialog (FListDeleteKeyEvent, id = the list's).
#pragma once

#include "ui/XmlRegistrar.h"

#include <cstdint>
#include <string>
#include <wx/listctrl.h>

wxDECLARE_EVENT(FListDeleteKeyEvent, wxCommandEvent);

class FListCtrl : public wxListCtrl {
public:
    // -1 when none is selected.
    long GetFirstSelected() const;
    // Selects, focuses and shows the row: a negative row gives 0, a row past the end
    // the row count, and both do nothing.
    long SelectAndShowItem(long row);
    void SelectClamped(long row);
    // Deletes the row, then selects min(the row that was selected, last row); returns
    // it, -1 when nothing was selected or the list is empty.
    long DeleteRow(long row);
    void DeleteAllRows();
    void SelectRow(long row, bool on);
    bool IsRowSelected(long row) const;
    // 0 when none.
    long GetFocusedRow() const;
    void FocusRow(long row);
    std::string GetCellText(long row, int column) const;
    // The item data of the first selected row; 0 when none.
    wxUIntPtr GetSelectedData() const;
    // The first row with the data; else the last row without data, or 0 when every
    // row has data; -1 for an empty list.
    long FindItemData(wxUIntPtr data) const;
    void SelectItemData(wxUIntPtr data);
    // -1: the last column.
    void SetStretchColumn(int column) { m_stretchColumn = column; }
    // The stretch column takes the client width the other columns leave, when any.
    void StretchColumn();

private:
    void OnSize(wxSizeEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    int m_stretchColumn = -1;

    wxDECLARE_EVENT_TABLE();
};

class FListCtrlXmlHandler : public FXmlResourceHandler {
public:
    explicit FListCtrlXmlHandler(const XmlRegistrarBase* registrar);
    bool CanHandle(wxXmlNode* node) override;
    wxObject* DoCreateResource() override;

private:
    FListCtrl* m_list = nullptr;
    bool m_building = false;
    long m_nextColumn = 0;
};
