// A report list whose rows carry a check box, for panels that let the user tick
// items. Subscribers hear code 8 with the row for every change of a row's check (a
// tick with the mouse, SetChecked, Space). Space toggles the checks of all selected
// rows at once; Ctrl+A selects every row.
#pragma once

#include "ui/controls/ListCtrl.h"
#include "ui/controls/Publisher.h"

class CheckListCtrl : public FListCtrl, public Publisher<CheckListCtrl> {
public:
    // The code of every notice.
    static constexpr int kCheckChanged = 8;

    CheckListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr);

    bool IsChecked(long row) const { return IsItemChecked(row); }
    void SetChecked(long row, bool checked) { CheckItem(row, checked); }
    // The number of rows whose box is ticked.
    long CountChecked() const;
    // Selects every row; answers the row count.
    long SelectAll();

    // The keys as the list receives them (tests drive them directly); true when the
    // key was consumed.
    bool HandleKeyDown(int keyCode, int modifiers);

private:
    void OnCheckKeyDown(wxKeyEvent& event);
    void OnCheckChanged(wxListEvent& event);
};
