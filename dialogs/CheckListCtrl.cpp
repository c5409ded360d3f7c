/*
 * Connects the tick boxes and keys of a report list to one notice for subscribers. A tick reaches
 * OnCheckChanged as a list event and goes out through Notify with the row number carried in the
 * pointer argument. Keys pass through OnCheckKeyDown to HandleKeyDown, whose result decides
 * whether the list's own key handling still runs.
 */
#include "dialogs/CheckListCtrl.h"

CheckListCtrl::CheckListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
{
    Create(parent, id, pos, size, style | wxLC_REPORT, validator, name);
    EnableCheckBoxes(true);
    Bind(wxEVT_KEY_DOWN, &CheckListCtrl::OnCheckKeyDown, this);
    // GetId is read after Create, so the binding holds the real id even when the caller passed
    // wxID_ANY.
    Bind(wxEVT_LIST_ITEM_CHECKED, &CheckListCtrl::OnCheckChanged, this, GetId());
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CheckListCtrl::OnCheckChanged, this, GetId());
}

long CheckListCtrl::CountChecked() const
{
    long checked = 0;
    for (long row = 0, count = GetItemCount(); row < count; ++row)
        if (IsChecked(row))
            ++checked;
    return checked;
}

long CheckListCtrl::SelectAll()
{
    const long count = GetItemCount();
    for (long row = 0; row < count; ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    return count;
}

bool CheckListCtrl::HandleKeyDown(int keyCode, int modifiers)
{
    if (keyCode == WXK_SPACE) {
        // With nothing selected the key counts as unused and goes on to the list.
        long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (row < 0)
            return false;
        // The rows are toggled one by one, each told here and once more by the
        // check's own change notice.
        for (; row >= 0; row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            CheckItem(row, !IsItemChecked(row));
            Notify(kCheckChanged, reinterpret_cast<void*>(row));
            RefreshItem(row);
        }
        return true;
    }
    // Selecting all still answers false, so OnCheckKeyDown skips the event and the default
    // handling sees Ctrl+A too.
    if ((modifiers & wxMOD_CONTROL) && (keyCode == 'A' || keyCode == 'a'))
        SelectAll();
    return false;
}

void CheckListCtrl::OnCheckKeyDown(wxKeyEvent& event)
{
    if (!HandleKeyDown(event.GetKeyCode(), event.GetModifiers()))
        event.Skip();
}

void CheckListCtrl::OnCheckChanged(wxListEvent& event)
{
    if (event.GetIndex() >= 0)
        Notify(kCheckChanged, reinterpret_cast<void*>(event.GetIndex()));
    event.Skip();
}
