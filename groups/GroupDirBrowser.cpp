/*
 * Shows the group directory as a three-column list under a resizable header, and keeps the column
 * layout in a parameter. Column widths are held in the header's units, while painting uses pixel
 * starts read back from the header, so each change of columns must end by refreshing those starts.
 * Sizing runs from the stored layout or the measured labels through SizeColumns to the header; a
 * column drag goes the other way through SaveLayout. Rows and the subscribe action come from the
 * owning panel. The list also handles Tab and Ctrl+A itself.
 */
#include "groups/GroupDirBrowser.h"

#include "base/UiStrings.h"
#include "groups/GroupDirWin.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/lists/ColumnShares.h"

#include <algorithm>
#include <functional>
#include <vector>
#include <wx/dc.h>
#include <wx/dcclient.h>

namespace groupdirbrowser {

// Background, selected background, text, selected and active text.
const uint32_t kColourSlots[4] = {57, 58, 59, 60};
// The servers column is shortened in the middle when it does not fit.
constexpr int kServersFitMode = 3;
// The initial size of the control, in dialog units.
const wxSize kInitialSize(400, 180);
constexpr const char* kIncompleteMark = " +";

} // namespace groupdirbrowser

// ---- sizing arithmetic --------------------------------------------------------------

void GroupDirColumnSizer::Size(int total, const int measured[3], bool valid, int widths[3], int shares[3])
{
    columnshares::Size(total, measured, GroupDirBrowser::kFlexible, GroupDirBrowser::kColumns, valid, widths, shares);
}

void GroupDirColumnSizer::Shares(const int widths[3], int shares[3])
{
    columnshares::Shares(widths, GroupDirBrowser::kFlexible, GroupDirBrowser::kColumns, shares);
}

// ---- header and list ----------------------------------------------------------------

GroupDirHeaderWin::GroupDirHeaderWin(wxWindow* parent, HeaderMsgHandler* handler)
    : HeaderWin(parent, nullptr, handler, 0, GroupDirBrowser::kColumns, true, false)
{
}

GroupDirList::GroupDirList(GroupDirBaseWin* panel, GroupDirBrowser* browser, GroupDirHeaderWin* header)
    : ListBrowser(panel, wxBORDER_NONE, browser, browser, true), m_panel(panel), m_header(header)
{
    // Tab is caught in both events. A key-down handled without Skip produces no character event,
    // so one press moves the focus once.
    Bind(wxEVT_KEY_DOWN, &GroupDirList::OnGroupListKeyDown, this);
    Bind(wxEVT_CHAR, &GroupDirList::OnGroupListChar, this);
}

// Returns true when the panel took the navigation event or the focus was moved here; on false the
// callers skip the event and normal key handling goes on.
bool GroupDirList::HandleTab(bool shift, bool ctrl)
{
    wxNavigationKeyEvent event;
    event.SetDirection(!shift);
    event.SetWindowChange(ctrl);
    event.SetFromTab(true);
    event.SetEventObject(this);
    event.SetCurrentFocus(this);
    if (m_panel->GetEventHandler()->ProcessEvent(event))
        return true;
    // GTK moves the focus itself and sends no navigation event to the panel: the
    // focus goes to the next or previous control that takes it, in the dialog's
    // order.
    std::vector<wxWindow*> order;
    // Walks the window tree depth first, parents before their children. A hidden or top-level
    // child is left out with everything below it; a disabled one is only left out itself, and its
    // children are still visited.
    std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            if (child->IsEnabled() && child->AcceptsFocus())
                order.push_back(child);
            collect(child);
        }
    };
    collect(wxGetTopLevelParent(this));
    auto at = std::find(order.begin(), order.end(), static_cast<wxWindow*>(this));
    // With this list as the sole candidate there is nowhere to go.
    if (at == order.end() || order.size() < 2)
        return false;
    size_t index = size_t(at - order.begin());
    // Wraps at both ends: among 5 controls, Shift+Tab from index 0 gives (0 + 4) % 5 = 4, and Tab
    // from 4 gives 0. Adding the size before taking 1 away keeps the unsigned index from
    // underflowing.
    index = shift ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
    order[index]->SetFocus();
    return true;
}

void GroupDirList::OnGroupListKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_TAB && HandleTab(event.ShiftDown(), event.ControlDown()))
        return;
    // The dialog has no menu that would turn Ctrl+A into the list's select-all
    // command: the list gives it that command itself.
    if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'A' || event.GetKeyCode() == 'a')) {
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+A passes on as an ordinary key.
        wxCommandEvent selectAll(wxEVT_MENU, ID_LIST_SELECT_ALL);
        selectAll.SetEventObject(this);
        GetEventHandler()->ProcessEvent(selectAll);
        return;
    }
    event.Skip();
}

void GroupDirList::OnGroupListChar(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_TAB && HandleTab(event.ShiftDown(), event.ControlDown()))
        return;
    event.Skip();
}

void AddGroupDragDropInfo::Drop(int target, int position)
{
    std::set<uint32_t> desks;
    if (m_window)
        m_window->Subscribe(true, desks, target, position);
}

// ---- GroupDirBrowser ----------------------------------------------------------------

GroupDirBrowser::GroupDirBrowser(GroupDirBaseWin* panel)
    : ListPainter(groupdirbrowser::kColourSlots, 4), BrowseHeaderMsgHandler(nullptr), m_panel(panel)
{
    Create(panel, kId, wxDefaultPosition, panel->ConvertDialogToPixels(groupdirbrowser::kInitialSize),
           wxBORDER_SUNKEN);
    // Needed before ReadLayout, whose least column width is derived from it.
    m_frameWidth = GetFrameBorderX(this);
    ReloadColours();
    // Header and list are children of the panel, not of this control, so they are its siblings and
    // LayoutChildren has to place them in panel coordinates.
    m_header = new GroupDirHeaderWin(panel, this);
    m_header->SetActive(true);
    m_list = new GroupDirList(panel, this, m_header);
    m_header->SetList(m_list);
    SetList(m_list);
    m_list->Relayout();
    for (int c = 0; c < kColumns; ++c)
        m_header->SetColumnLabel(c, Resources::GetString(kLabels[c]));
    m_list->Relayout();
    // Comes after the header is created, because MinimumWidth returns 0 without one and stored
    // widths would then have no real lower bound.
    ReadLayout();
    // Bound once header and list exist, since the handlers use them. Sizes set earlier went
    // unhandled, hence the explicit LayoutChildren at the end.
    Bind(wxEVT_SIZE, &GroupDirBrowser::OnSize, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &GroupDirBrowser::OnParamsChanged, this);
    LayoutChildren();
}

GroupDirBrowser::~GroupDirBrowser() = default;

// The parameter holds a flag, three widths and then one share for each flexible column. For
// example 1, 200, 80, 300, 400, 600 gives widths 200, 80 and 300, with shares 400 for column 0 and
// 600 for column 2. A short list or a zero flag leaves the layout invalid, and SizeColumns then
// works from the measured labels.
void GroupDirBrowser::ReadLayout()
{
    int32_t values[6] = {};
    layoutValid = false;
    if (GetParamIntList(PRM_GroupDir_Cols, values, 6) == 6 && values[0] != 0) {
        layoutValid = true;
        const int least = MinimumWidth();
        for (int c = 0; c < kColumns; ++c)
            widths[c] = std::max(int(values[1 + c]), least);
        int next = 4;
        for (int c = 0; c < kColumns; ++c)
            if (kFlexible[c])
                shares[c] = std::clamp(int(values[next++]), 0, 1000);
    }
    savedLayoutValid = layoutValid;
}

int GroupDirBrowser::MinimumWidth() { return m_header ? m_header->PixelsToUnits(2 * m_frameWidth) : 0; }

// The natural width is the header label plus its indent on both sides: a 60 pixel label with
// indent 6 needs 72 pixels, converted to units. Column 1, the servers, gets double that.
int GroupDirBrowser::MeasuredWidth(int column)
{
    int indent = 0, height = 0;
    std::string label;
    m_header->GetColumnExtent(column, indent, height, label);
    wxClientDC dc(m_header);
    dc.SetFont(m_header->GetFont());
    const int pixels = dc.GetTextExtent(AnsiToWx(label)).x + 2 * indent;
    const int units = m_header->PixelsToUnits(pixels);
    return column == 1 ? 2 * units : units;
}

// Lays header and list over this control's area, which keeps only the border visible. As
// overlapping siblings they have to be raised above it. The height is held at zero or more for a
// control lower than its header.
void GroupDirBrowser::LayoutChildren()
{
    if (!m_header || !m_list)
        return;
    const wxPoint at = GetPosition();
    const wxSize client = GetClientSize();
    const int headerHeight = m_header->GetSize().y;
    m_header->SetSize(at.x + 2, at.y + 1, client.x, headerHeight);
    m_list->SetSize(at.x + 2, at.y + 1 + headerHeight, client.x, std::max(0, client.y - headerHeight) + 1);
    m_header->Raise();
    m_list->Raise();
    SizeColumns(false);
}

// Applies the current layout to the header. Without a client width nothing is changed; a later
// size event comes through here again.
void GroupDirBrowser::SizeColumns(bool restore)
{
    const int clientWidth = m_list->GetClientSize().x;
    if (clientWidth <= 0)
        return;
    if (restore)
        layoutValid = savedLayoutValid;
    const int total = m_header->PixelsToUnits(clientWidth);
    int measured[kColumns];
    for (int c = 0; c < kColumns; ++c)
        measured[c] = MeasuredWidth(c);
    // Widths are recomputed when there is no stored layout or automatic sizing is on; otherwise
    // the stored widths are applied as they are.
    if (!layoutValid || GetParamBool(PRM_Browser_AutoSizeColumns)) {
        GroupDirColumnSizer::Size(total, measured, layoutValid, widths, shares);
        int starts[kColumns - 1];
        int sum = 0;
        // Column positions are running sums: widths 200, 80 and 300 give 200 and 280. The last
        // column has no position of its own and runs to the edge.
        for (int c = 0; c < kColumns - 1; ++c)
            starts[c] = sum += widths[c];
        m_header->SetColumnPositions(starts);
        m_list->Refresh(false);
    } else {
        int starts[kColumns - 1];
        int sum = 0;
        for (int c = 0; c < kColumns - 1; ++c)
            starts[c] = sum += widths[c];
        m_header->SetColumnPositions(starts);
    }
    for (int c = 0; c < kColumns; ++c)
        m_header->SetColumnMinWidth(c, 2 * m_frameWidth);
    // Has to follow the new positions, or the rows would be painted at the old column places.
    ReadPixelStarts();
    m_header->Refresh(false);
}

void GroupDirBrowser::ReadPixelStarts() { m_header->GetColumnPixels(pixelStarts); }

// Turns the header's positions back into widths by differences: positions 200 and 280 with the end
// at 580 give 200, 80 and 300. If the end lies left of the last position, the last column gets
// width 0 rather than a negative one.
void GroupDirBrowser::SaveLayout()
{
    ReadPixelStarts();
    int starts[kColumns - 1];
    m_header->GetColumnPositions(starts);
    const int end = m_header->PixelsToUnits(m_list->GetClientSize().x);
    int previous = 0;
    for (int c = 0; c < kColumns; ++c) {
        const int next = c < kColumns - 1 ? starts[c] : std::max(end, previous);
        widths[c] = next - previous;
        previous = next;
    }
    // The shares are derived from the new widths, so both halves of the stored value describe the
    // same layout.
    GroupDirColumnSizer::Shares(widths, shares);
    layoutValid = savedLayoutValid = true;
    int32_t values[6] = {1, widths[0], widths[1], widths[2], shares[0], shares[2]};
    SetParamIntList(PRM_GroupDir_Cols, values, 6);
    m_list->Refresh(false);
}

void GroupDirBrowser::OnColumnsResized() { SaveLayout(); }

void GroupDirBrowser::OnSize(wxSizeEvent& event)
{
    LayoutChildren();
    event.Skip();
}

void GroupDirBrowser::OnParamsChanged(ParamsChangedEvent& event)
{
    // Row heights follow the font, so the metrics are updated before the repaint.
    if (event.IsChanged(PRM_Browser_NormalFont)) {
        m_list->UpdateRowMetrics();
        m_list->Refresh(false);
    }
    // Header label widths depend on the font, so the columns are sized again from the saved state.
    if (event.IsChanged(PRM_View_HeaderFont) || event.IsChanged(PRM_Browser_NormalFont))
        SizeColumns(true);
    event.Skip();
}

// Painting asks the folder manager whether each group is subscribed, so a folder change needs a
// repaint but no new rows.
void GroupDirBrowser::OnDocChange(int32_t hint, int32_t, intptr_t)
{
    if ((hint == FMH_FolderListChanged || hint == FMH_NodeChanged) && m_list)
        m_list->Refresh(false);
}

int GroupDirBrowser::GetRowCount() { return m_panel->GetRowCount(); }

int GroupDirBrowser::CountRows() { return m_panel->GetRowCount(); }

// Enter on an empty list closes the dialog instead of subscribing; if the panel sits in another
// kind of window, it does nothing.
bool GroupDirBrowser::OnRowAction(int action, int, int, const wxPoint&)
{
    if (action == LIST_ACTION_DOUBLECLICK) {
        m_panel->SubscribeButton();
    } else if (action == LIST_ACTION_ENTER) {
        if (m_panel->GetRowCount() > 0)
            m_panel->SubscribeButton();
        else if (auto* dialog = dynamic_cast<GroupDirDlg*>(wxGetTopLevelParent(m_panel)))
            dialog->CloseWindow();
    }
    return false;
}

DragDropInfo* GroupDirBrowser::CreateDragDropInfo(int) { return new AddGroupDragDropInfo(m_panel); }

std::string GroupDirBrowser::GetRowText(int row)
{
    const GroupDirRowText text = m_panel->GetView().GetRow(row);
    return text.name + " | " + text.servers + " | " + text.description;
}

void GroupDirBrowser::PaintContents(wxDC& dc, int row, bool, bool isSelected, bool active, const wxRect& rect,
                                    const wxRect&)
{
    const GroupDirRowText text = m_panel->GetView().GetRow(row);
    // The highlighted text colour needs both selection and an active list; a selected row in an
    // inactive list keeps the normal one.
    dc.SetTextForeground(GetColour(isSelected && active ? 3 : 2));
    const int textTop = rect.y + GetTextTop(0);
    for (int c = 0; c < kColumns; ++c) {
        const int left = rect.x + pixelStarts[c];
        // GetRight names the last pixel inside the row, so 1 is added to get an exclusive edge: a
        // row at x 0 of width 100 ends at 100, not 99.
        const int right = c + 1 < kColumns ? rect.x + pixelStarts[c + 1] : rect.GetRight() + 1;
        // A column dragged shut has no cell to draw in.
        if (right <= left)
            continue;
        const wxRect cell(left, rect.y, right - left, rect.height);
        std::string shown;
        wxString wide;  // the description, in the characters it stands for
        // Chosen afresh for each column, so the second font of a subscribed group stays with its
        // name.
        const wxFont* font = &GetNormalFont();
        switch (c) {
        case 0:
            shown = text.name;
            // A folder of that name exists: the group is subscribed.
            if (GetFolderMgr()->FolderByName(text.name) != 0)
                font = &GetSecondFont();
            break;
        case 1:
            // An incomplete row skips the fitting: its servers are drawn in full with the mark
            // behind them, and the clipper cuts the excess. Fitted text gets 4 pixels less than
            // the cell, because drawing starts 2 pixels in.
            if (text.incomplete)
                shown = text.servers + groupdirbrowser::kIncompleteMark;
            else
                shown = FitTextToWidth(dc, font, cell.width - 4, groupdirbrowser::kServersFitMode, text.servers);
            break;
        default:
            wide = WideToWx(GroupDescriptionText(text.description));
            break;
        }
        if (font->IsOk())
            dc.SetFont(*font);
        // Lives for one pass of the loop, so each cell's clipping ends before the next column sets
        // its own.
        wxDCClipper clip(dc, cell);
        dc.DrawText(c == 2 ? wide : AnsiToWx(shown), left + 2, textTop);
    }
}
