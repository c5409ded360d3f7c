/*
 * Adds row selection, lookup by item data and a stretching column to wxListCtrl, and builds the
 * control from XML layouts. Row changes go through SelectAndShowItem, so the chosen row is
 * selected, focused and scrolled into view together. Each size event queues StretchColumn, which
 * gives one column the width the others leave. The XML handler creates the list first, then is
 * entered again for each column node, with its member state telling the two cases apart.
 */
#include "ui/controls/ListCtrl.h"

#include "ui/WxText.h"

#include <wx/xml/xml.h>

wxDEFINE_EVENT(FListDeleteKeyEvent, wxCommandEvent);

namespace listctrl {
XmlRegistrar<FListCtrl, FListCtrlXmlHandler> g_registrar("FListCtrl");
}

wxBEGIN_EVENT_TABLE(FListCtrl, wxListCtrl)
    EVT_SIZE(FListCtrl::OnSize)
    EVT_KEY_DOWN(FListCtrl::OnKeyDown)
wxEND_EVENT_TABLE()

long FListCtrl::GetFirstSelected() const { return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// Returns 0 for a negative row and the item count for one past the end, selecting nothing in
// either case. Without wxLC_SINGLE_SEL, rows selected earlier stay selected.
long FListCtrl::SelectAndShowItem(long row)
{
    if (row < 0)
        return 0;
    if (row >= GetItemCount())
        return GetItemCount();
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
    return row;
}

void FListCtrl::SelectClamped(long row)
{
    long count = GetItemCount();
    if (count > 0)
        SelectAndShowItem(std::clamp(row, 0L, count - 1));
}

long FListCtrl::DeleteRow(long row)
{
    // Read before the deletion, which can take the selected row away. With row 4 of 5 selected and
    // deleted, next is min(4, 3) = 3; with no selection it stays -1 and nothing gets selected.
    long selected = GetFirstSelected();
    if (row >= 0 && row < GetItemCount())
        DeleteItem(row);
    long next = std::min(selected, long(GetItemCount()) - 1);
    if (next >= 0)
        SelectAndShowItem(next);
    return next;
}

void FListCtrl::DeleteAllRows()
{
    // Going from the end keeps the indices of the rows still to be deleted unchanged.
    for (long row = GetItemCount() - 1; row >= 0; --row)
        DeleteItem(row);
}

void FListCtrl::SelectRow(long row, bool on) { SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED); }

bool FListCtrl::IsRowSelected(long row) const { return GetItemState(row, wxLIST_STATE_SELECTED) != 0; }

// Gives 0 when no row has the focus, even in an empty list, so the result need not be an existing
// row.
long FListCtrl::GetFocusedRow() const { return std::max(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 0L); }

void FListCtrl::FocusRow(long row)
{
    if (row < 0 || row >= GetItemCount())
        return;
    SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
}

std::string FListCtrl::GetCellText(long row, int column) const { return WxToAnsi(GetItemText(row, column)); }

wxUIntPtr FListCtrl::GetSelectedData() const
{
    long row = GetFirstSelected();
    // 0 stands for no selection as well as for a selected row whose data is 0.
    return row < 0 ? 0 : GetItemData(row);
}

long FListCtrl::FindItemData(wxUIntPtr data) const
{
    long count = GetItemCount();
    if (count == 0)
        return -1;
    // For data 5, 0, 7, 0 a search for 9 ends at row 3, the last row with 0, while a search for 0
    // stops at row 1. Without any 0 row the fallback stays row 0.
    long fallback = 0;
    for (long row = 0; row < count; ++row) {
        wxUIntPtr rowData = GetItemData(row);
        if (rowData == data)
            return row;
        if (rowData == 0)
            fallback = row;
    }
    return fallback;
}

void FListCtrl::SelectItemData(wxUIntPtr data)
{
    long row = FindItemData(data);
    // Only an empty list gives -1; otherwise a row is selected even when none carries the data.
    if (row >= 0)
        SelectAndShowItem(row);
}

void FListCtrl::StretchColumn()
{
    int count = GetColumnCount();
    // A negative setting means the last column; with no columns this gives -1 and the check below
    // returns.
    int column = m_stretchColumn < 0 ? count - 1 : m_stretchColumn;
    if (column < 0 || column >= count)
        return;
    int others = 0;
    for (int c = 0; c < count; ++c)
        if (c != column)
            others += GetColumnWidth(c);
    // The rows' window is the client area that columns fill (without its scroll bar).
    wxWindow* rows = GetTargetWindow();
    int client = rows ? rows->GetClientSize().x : GetClientSize().x;
    int rest = client - others;
    // With a client width of 400 and other columns of 100 and 80, the column gets 220. When
    // nothing is left over, it keeps its width.
    if (rest > 0)
        SetColumnWidth(column, rest);
}

void FListCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();  // the list lays out its header and rows first
    // Deferred until this event has been handled, so the client width measured is the one after
    // the layout.
    CallAfter([this] { StretchColumn(); });
}

void FListCtrl::OnKeyDown(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && !event.AltDown() && !event.MetaDown()) {
        // The list deletes nothing itself: the command event carries its id and travels up to the
        // parents, whose handler decides. The key is consumed either way, also with Ctrl or Shift
        // held.
        wxCommandEvent notice(FListDeleteKeyEvent, GetId());
        notice.SetEventObject(this);
        GetEventHandler()->ProcessEvent(notice);
        return;
    }
    event.Skip();
}

// ---- FListCtrlXmlHandler -----------------------------------------------------------

FListCtrlXmlHandler::FListCtrlXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    // GetStyle can only translate style names that were registered here.
    XRC_ADD_STYLE(wxLC_LIST);
    XRC_ADD_STYLE(wxLC_REPORT);
    XRC_ADD_STYLE(wxLC_ICON);
    XRC_ADD_STYLE(wxLC_SMALL_ICON);
    XRC_ADD_STYLE(wxLC_ALIGN_TOP);
    XRC_ADD_STYLE(wxLC_ALIGN_LEFT);
    XRC_ADD_STYLE(wxLC_AUTOARRANGE);
    XRC_ADD_STYLE(wxLC_USER_TEXT);
    XRC_ADD_STYLE(wxLC_EDIT_LABELS);
    XRC_ADD_STYLE(wxLC_NO_HEADER);
    XRC_ADD_STYLE(wxLC_SINGLE_SEL);
    XRC_ADD_STYLE(wxLC_SORT_ASCENDING);
    XRC_ADD_STYLE(wxLC_SORT_DESCENDING);
    XRC_ADD_STYLE(wxLC_VIRTUAL);
    AddWindowStyles();
}

bool FListCtrlXmlHandler::CanHandle(wxXmlNode* node)
{
    // An "item" node is accepted only while a list's columns are being built.
    return FXmlResourceHandler::CanHandle(node) || (m_building && node->GetName() == "item");
}

wxObject* FListCtrlXmlHandler::DoCreateResource()
{
    if (m_building && m_node->GetName() == "item") {
        // Numbers read best right-aligned: <align>right</align>.
        wxListColumnFormat format = GetText("align") == "right" ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT;
        // Columns are inserted in the order of their nodes; one without a width is sized
        // automatically.
        m_list->InsertColumn(m_nextColumn++, GetText("heading"), format,
                             GetDimension("width", wxLIST_AUTOSIZE, m_list));
        // A column is not an object of its own, so there is nothing to return.
        return nullptr;
    }
    auto* list = dynamic_cast<FListCtrl*>(CreateInstance());
    wxCHECK_MSG(list, nullptr, "an FListCtrl layout object needs an FListCtrl");
    list->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle(), wxDefaultValidator, GetName());
    SetupWindow(list);
    list->SetStretchColumn(int(GetLong("dyncol", -1)));
    if (wxXmlNode* columns = GetParamNode("columns")) {
        FListCtrl* outer = m_list;  // a list inside a list's columns is not a layout
        m_list = list;
        m_building = true;
        m_nextColumn = 0;
        // Calls back into this method through CanHandle for each "item" node, so m_list,
        // m_building and m_nextColumn must be set before.
        CreateChildrenPrivately(list, columns);
        m_building = false;
        m_list = outer;
    }
    return list;
}
