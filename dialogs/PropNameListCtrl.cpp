/*
 * Implements a report list that keeps only columns and a row count; texts, images and check states
 * are asked for row by row while painting. Create builds an Engine that holds the cursor row,
 * anchor, top row and selection, and shares it between the HeaderWin and the ListBrowser. Both
 * call back into the Engine, which paints through the control and turns user actions into
 * wxListEvents. m_columns is the master copy of the column widths: changes are pushed to the
 * header, and user drags are read back from it. Many methods test for a missing engine or child
 * window, so they can be called before Create.
 */
#include "dialogs/PropNameListCtrl.h"

#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListBrowser.h"
#include "ui/lists/ListIterator.h"
#include "ui/lists/ListPainter.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

namespace propnamelist {

// The painter's colour slots: window, highlight, window text, highlight text. The
// painter draws with the desktop's colours itself (GetItemDrawColours); the slots
// only serve the engine's empty area below the rows.
const uint32_t kColourSlots[4] = {0, 0, 0, 0};
// Horizontal padding in pixels. PaintCell uses half of it before the cell's content and half again
// before the text; HeadingWidth allows four times the amount.
constexpr int kCellIndent = 4;
constexpr int kBoxWidth = 16;
// Report lists show their rows in the list font at this size.
constexpr int kListPointSize = 8;

} // namespace propnamelist

// The system colours are asked for on every call and not cached, so a changed desktop theme shows
// at the next paint.
void GetItemDrawColours(bool selected, wxColour& text, wxColour& back)
{
    text = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
    back = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
}

// The list engine's three sides (rows, drawing, header) over the control's columns.
class PropNameListCtrl::Engine : public ListIterator, public ListPainter, public BrowseHeaderMsgHandler {
public:
    explicit Engine(PropNameListCtrl* owner)
        : ListPainter(propnamelist::kColourSlots, 4), BrowseHeaderMsgHandler(nullptr), m_owner(owner)
    {
        selection.ClearAll();
    }

    int CountRows() override { return int(m_owner->m_rowCount); }

    int FindRowByPrefix(const std::string& typed) override
    {
        // Only the last character typed counts: after "ab" the search is for 'b'. -1 means that no
        // row matches.
        return typed.empty() ? -1 : int(m_owner->TypeAheadRow(typed.back()));
    }

    void OnCurrentChanged() override
    {
        // The user moved the cursor row: it is the focused row from now on.
        m_owner->m_hasFocusMark = true;
        // A cursor move that leaves the new row unselected sends no event; only the focus mark
        // follows it.
        if (current >= 0 && current < m_owner->m_rowCount && selection.Test(current))
            m_owner->SendListEvent(wxEVT_LIST_ITEM_SELECTED, current);
    }

    bool OnRowAction(int action, int, int row, const wxPoint& point) override
    {
        switch (action) {
        case LIST_ACTION_PRESS:
            // The clickable strip is x 0 to 17. It matches PaintCell, which starts the box 2
            // pixels into the first column and makes it 16 wide.
            if (m_owner->m_checkBoxes && row >= 0 && row < m_owner->m_rowCount && point.x >= 0 &&
                point.x < propnamelist::kBoxWidth + 2) {
                // No check state changes here. The event is the same for a ticked and an unticked
                // row, and the new state shows only once IsItemChecked answers differently.
                m_owner->SendListEvent(wxEVT_LIST_ITEM_CHECKED, row, 0, point);
                return true;
            }
            return false;
        case LIST_ACTION_DOUBLECLICK:
            if (row >= 0 && row < m_owner->m_rowCount)
                m_owner->SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, row, -1, point);
            // A double click below the last row sends nothing but still counts as handled.
            return true;
        case LIST_ACTION_ENTER:
            // The row comes from GetFocusedRow, so handlers get -1 when no row carries the focus
            // mark.
            m_owner->SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, m_owner->GetFocusedRow());
            return true;
        case LIST_ACTION_RIGHT:
            // The event names the focused row, not the row passed in. The point is moved from the
            // list window to this control: under a header 20 pixels high, y 5 becomes y 25.
            m_owner->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, m_owner->GetFocusedRow(), -1,
                                   m_owner->ScreenToClient(m_owner->m_list->ClientToScreen(point)));
            return true;
        default:
            return false;
        }
    }

    wxFont GetFont(int kind) override
    {
        // The size is set on a local wxFont; wxFont copies its shared data before a change, so the
        // painter's own font keeps its size.
        wxFont font = ListPainter::GetFont(kind);
        if (font.IsOk())
            font.SetPointSize(propnamelist::kListPointSize);
        return font;
    }

    // A font row 14 pixels high becomes 18, and one of 20 becomes 22.
    void AdjustRowSize(wxDC&, ListRowSize& size, int, int) override
    {
        // Room for a 16-pixel image or check box and a line around it.
        size.height = std::max(size.height + 2, 18);
    }

    // Gives the row as one line, with the cells in column order: texts "a" and "b" become "a | b".
    std::string GetRowText(int row) override
    {
        std::string text;
        for (int c = 0; c < m_owner->GetColumnCount(); ++c) {
            if (c)
                text += " | ";
            text += m_owner->OnGetItemText(row, c).ToStdString();
        }
        return text;
    }

    void PaintRow(wxDC& dc, int row, bool isCurrent, bool isSelected, bool, bool, bool active,
                  const wxRect& rect, const wxRect&) override
    {
        wxColour text, back;
        GetItemDrawColours(isSelected, text, back);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(back));
        // The background covers the whole row first, because cells draw only their content and the
        // space right of the last column has no cell.
        dc.DrawRectangle(rect);
        dc.SetTextForeground(text);
        dc.SetTextBackground(back);
        if (GetNormalFont().IsOk())
            dc.SetFont(GetNormalFont());
        m_owner->PaintCells(dc, row, rect, isSelected, isCurrent, active);
        // The engine has a current row even when nothing is focused, so the mark decides whether
        // the dotted frame appears. It is drawn last to lie on top of the cells.
        if (isCurrent && m_owner->m_hasFocusMark) {
            dc.SetPen(wxPen(text, 1, wxPENSTYLE_DOT));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(rect);
        }
    }

    void OnColumnClick(wxMouseEvent&, int column, int, bool right) override
    {
        // The upper limit also shuts out the filler column that PushColumnsToHeader adds, which
        // has no entry in m_columns.
        if (!right && column >= 0 && column < m_owner->GetColumnCount())
            m_owner->SendListEvent(wxEVT_LIST_COL_CLICK, -1, column);
    }

    void OnColumnsResized() override
    {
        // The widths must be read back before the repaint, since PaintCells lays out the cells
        // from m_columns.
        m_owner->ReadColumnsFromHeader();
        m_owner->m_list->Refresh(false);
    }

private:
    PropNameListCtrl* m_owner;
};

wxIMPLEMENT_DYNAMIC_CLASS(PropNameListCtrl, wxControl);

PropNameListCtrl::PropNameListCtrl() = default;

PropNameListCtrl::PropNameListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
{
    Create(parent, id, pos, size, style);
}

PropNameListCtrl::~PropNameListCtrl()
{
    // The children go before the engine they read from.
    DestroyChildren();
    m_header = nullptr;
    m_list = nullptr;
}

bool PropNameListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    // Whatever border the caller asked for is replaced by the sunken one; the other style bits are
    // kept. On failure the engine stays null.
    if (!wxControl::Create(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_SUNKEN, wxDefaultValidator,
                           "listCtrl"))
        return false;
    // The engine comes first because the header and the list both take pointers to it. The header
    // is made before the list and learns of it through SetList.
    m_engine = std::make_unique<Engine>(this);
    m_header = new HeaderWin(this, nullptr, m_engine.get(), 0, 1, true, false);
    m_header->SetActive(true);
    m_list = new ListBrowser(this, wxBORDER_NONE, m_engine.get(), m_engine.get(), false, false, true);
    m_header->SetList(m_list);
    m_list->Relayout();
    PushColumnsToHeader();
    LayoutChildren();
    Bind(wxEVT_SIZE, &PropNameListCtrl::OnOwnSize, this);
    return true;
}

void PropNameListCtrl::OnOwnSize(wxSizeEvent& event)
{
    LayoutChildren();
    event.Skip();
}

wxSize PropNameListCtrl::DoGetBestSize() const { return wxSize(200, 120); }

void PropNameListCtrl::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    // The children are placed right after the resize, without waiting for the size event.
    wxControl::DoSetSize(x, y, width, height, sizeFlags);
    LayoutChildren();
}

void PropNameListCtrl::LayoutChildren()
{
    // A size can be set before Create has made both children; there is nothing to place then.
    if (!m_header || !m_list)
        return;
    const wxSize client = GetClientSize();
    // The header keeps its own height and the list gets the rest. In a client area of 200 by 120
    // with a header of 20, the list is 200 by 100 at y 20; in a control lower than its header it
    // gets height 0.
    const int headerHeight = m_header->GetSize().y;
    m_header->SetSize(0, 0, client.x, headerHeight);
    m_list->SetSize(0, headerHeight, client.x, std::max(0, client.y - headerHeight));
}

// ---- column records -------------------------------------------------------------------

PropNameColumn* PropNameListCtrl::GetColumnRecord(int column)
{
    // The pointer leads into m_records itself, so it must not be kept across a layout load, which
    // clears the records and inserts new ones.
    if (column < 0 || column >= int(m_records.size()))
        return nullptr;
    return &m_records[size_t(column)];
}

// ---- columns --------------------------------------------------------------------------

void PropNameListCtrl::PushColumnsToHeader()
{
    if (!m_header)
        return;
    // One filler column after the last keeps the last column at its own width.
    const int n = GetColumnCount();
    if (m_header->GetColumnCount() != n + 1)
        m_header->SetColumnCount(n + 1);
    m_header->SetImageList(m_smallImages);
    // Holds the running right edges, which are also the starts of the following columns: widths 50
    // and 80 give 50 and 130, and the filler begins at 130. The sum is kept in pixels and
    // converted entry by entry, so rounding does not build up.
    std::vector<int> starts;
    int x = 0;
    for (int c = 0; c < n; ++c) {
        m_header->SetColumnLabel(c, m_columns[size_t(c)].heading.ToStdString(wxConvUTF8));
        m_header->SetColumnImage(c, m_columns[size_t(c)].image);
        x += m_columns[size_t(c)].width;
        starts.push_back(m_header->PixelsToUnits(x));
    }
    m_header->SetColumnLabel(n, std::string());
    m_header->SetColumnImage(n, -1);
    if (!starts.empty())
        m_header->SetColumnPositions(starts.data());
    m_header->Refresh(false);
}

void PropNameListCtrl::ReadColumnsFromHeader()
{
    const int n = GetColumnCount();
    // The extra entry is the start of the filler column, which closes the last real one. Starts 0,
    // 50 and 130 give widths 50 and 80.
    std::vector<int> pixels(size_t(n + 1));
    m_header->GetColumnPixels(pixels.data());
    for (int c = 0; c < n; ++c)
        m_columns[size_t(c)].width = std::max(0, pixels[size_t(c + 1)] - pixels[size_t(c)]);
}

std::vector<int> PropNameListCtrl::GetColumnStarts() const
{
    // Has one entry more than there are columns, the last being the total width: widths 50 and 80
    // give 0, 50, 130. Without columns the result is a single 0.
    std::vector<int> starts;
    int x = 0;
    for (const ColumnInfo& column : m_columns) {
        starts.push_back(x);
        x += column.width;
    }
    starts.push_back(x);
    return starts;
}

int PropNameListCtrl::ColumnAt(int x) const
{
    int left = 0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        // The left edge belongs to the column and the right edge to the next one: with widths 50
        // and 80, x 50 is column 1. A column of width 0 is never hit, and x 130 answers -1.
        if (x >= left && x < left + m_columns[c].width)
            return int(c);
        left += m_columns[c].width;
    }
    return -1;
}

int PropNameListCtrl::HeadingWidth(int column) const
{
    if (column < 0 || column >= GetColumnCount() || !m_header)
        return 0;
    wxClientDC dc(m_header);
    dc.SetFont(m_header->GetFont());
    // The text gets 16 pixels of padding and a header image 18 more, so a heading 40 pixels wide
    // needs 56, or 74 with an image.
    int width = dc.GetTextExtent(m_columns[size_t(column)].heading).x + 4 * propnamelist::kCellIndent;
    if (m_columns[size_t(column)].image >= 0)
        width += 18;
    return width;
}

int PropNameListCtrl::InsertColumn(int column, const wxString& heading, int format, int width)
{
    // An index out of range goes to the nearest end, and the caller gets the real position back.
    column = std::clamp(column, 0, GetColumnCount());
    ColumnInfo info;
    info.heading = heading;
    info.format = format;
    m_columns.insert(m_columns.begin() + column, info);
    // This call also updates the header and repaints. It must follow the insertion, because a
    // negative width is measured from the stored heading.
    SetColumnWidth(column, width);
    return column;
}

bool PropNameListCtrl::DeleteColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    // Only the column goes. m_records is not touched, so whoever keeps records parallel to the
    // columns must erase the matching one too.
    m_columns.erase(m_columns.begin() + column);
    PushColumnsToHeader();
    RefreshAll();
    return true;
}

void PropNameListCtrl::DeleteAllColumns()
{
    m_columns.clear();
    PushColumnsToHeader();
    RefreshAll();
}

wxString PropNameListCtrl::GetColumnHeading(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[size_t(column)].heading : wxString();
}

int PropNameListCtrl::GetColumnFormat(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[size_t(column)].format : 0;
}

int PropNameListCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[size_t(column)].width : 0;
}

void PropNameListCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    // Any negative width means "fit the heading". Before Create there is no header to measure
    // with, so the result is 0. A width of 0 is kept and leaves the column unpainted.
    if (width < 0)
        width = HeadingWidth(column);
    m_columns[size_t(column)].width = width;
    PushColumnsToHeader();
    RefreshAll();
}

void PropNameListCtrl::SetColumnImage(int column, int image)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    // A width fitted earlier is not worked out again; set the image first and then a negative
    // width to make room for it.
    m_columns[size_t(column)].image = image;
    if (m_header)
        m_header->SetColumnImage(column, image);
}

int PropNameListCtrl::GetColumnImage(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[size_t(column)].image : -1;
}

void PropNameListCtrl::SetImageLists(wxImageList* normal, wxImageList* small)
{
    // Only the pointers are kept and the destructor does not free them, so the lists must live as
    // long as the control uses them.
    m_normalImages = normal;
    m_smallImages = small;
    if (m_header)
        m_header->SetImageList(small);
    RefreshAll();
}

void PropNameListCtrl::EnableCheckBoxes(bool on)
{
    m_checkBoxes = on;
    RefreshAll();
}

void PropNameListCtrl::RefreshAll()
{
    if (m_list)
        m_list->Refresh(false);
}

// ---- rows -----------------------------------------------------------------------------

void PropNameListCtrl::SetItemCount(long count)
{
    count = std::max(0L, count);
    m_rowCount = count;
    // Before Create only the count is kept; the engine asks for it later through CountRows.
    if (!m_engine)
        return;
    ListIterator& it = *m_engine;
    it.cachedCount = int(count);
    if (count == 0) {
        // The focus mark is left alone. GetFocusedRow answers -1 while the list is empty, and row
        // 0 once rows return if the mark was set.
        it.current = it.anchor = it.top = 0;
        it.selection.ClearAll();
    } else {
        // Cursor, anchor and top row are pulled back into range: going from 100 rows to 10, a
        // current row of 50 becomes 9.
        it.current = std::min(it.current, int(count) - 1);
        it.anchor = std::min(it.anchor, int(count) - 1);
        it.top = std::min(it.top, int(count) - 1);
        it.selection.Truncate(int(count));
        // Clears any bits still held past the new count, so that rows added later do not appear
        // already selected.
        for (int r = int(count); r < it.selection.Size(); ++r)
            it.selection.Clear(r);
    }
    it.pendingRestore = false;
    m_list->UpdateRowMetrics();
    m_list->Refresh(false);
}

int PropNameListCtrl::GetCountPerPage() const { return m_list ? m_list->GetPageRows() : 0; }

bool PropNameListCtrl::IsRowSelected(long row) const
{
    return m_engine && row >= 0 && row < m_rowCount && m_engine->selection.Test(int(row));
}

void PropNameListCtrl::SetRowSelected(long row, bool on)
{
    // Setting a row to the state it already has ends here, so it brings neither a repaint nor an
    // event.
    if (!m_engine || row < 0 || row >= m_rowCount || IsRowSelected(row) == on)
        return;
    m_list->BeginUpdate();
    m_engine->selection.Assign(int(row), on);
    m_list->EndUpdate(false, false, false);
    // Sent after EndUpdate, so a handler sees the finished selection. Deselecting sends nothing.
    if (on)
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, row);
}

void PropNameListCtrl::ClearSelection()
{
    if (!m_engine)
        return;
    m_list->BeginUpdate();
    m_engine->selection.ClearAll();
    m_list->EndUpdate(false, false, false);
}

void PropNameListCtrl::SelectAllRows()
{
    if (!m_engine || m_rowCount <= 0)
        return;
    m_list->BeginUpdate();
    // Sends no selected events, unlike SetRowSelected; callers that depend on them must react
    // themselves.
    m_engine->selection.SetAll(int(m_rowCount));
    m_list->EndUpdate(false, false, false);
}

void PropNameListCtrl::SetSelectedRows(const std::vector<long>& rows)
{
    if (!m_engine)
        return;
    m_list->BeginUpdate();
    // The new set replaces the old one. Rows outside the list are ignored, a repeated row has no
    // further effect, and no events are sent.
    m_engine->selection.ClearAll();
    for (long row : rows)
        if (row >= 0 && row < m_rowCount)
            m_engine->selection.Set(int(row));
    m_list->EndUpdate(false, false, false);
}

int PropNameListCtrl::GetSelectedCount() const
{
    if (!m_engine || m_rowCount <= 0)
        return 0;
    int n = 0;
    for (long row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
        ++n;
    return n;
}

long PropNameListCtrl::GetNextSelected(long after) const
{
    // Start with -1 and pass each answer back in until -1 returns, as GetSelectedCount does. The
    // scan stops at the smaller of the row count and the size of the bit set, so it tests no bit
    // outside either.
    if (!m_engine)
        return -1;
    const BitSet& selection = m_engine->selection;
    const long end = std::min<long>(m_rowCount, selection.Size());
    for (long row = std::max(0L, after + 1); row < end; ++row)
        if (selection.Test(int(row)))
            return row;
    return -1;
}

long PropNameListCtrl::GetFocusedRow() const
{
    // The engine's current row is an index even when nothing is focused, so without the mark the
    // answer has to be -1.
    if (!m_engine || m_rowCount <= 0 || !m_hasFocusMark)
        return -1;
    return m_engine->current;
}

void PropNameListCtrl::SetFocusedRow(long row)
{
    if (!m_engine)
        return;
    // A row outside the list takes the mark away but leaves the engine's current row as it was;
    // the repaint removes the dotted frame.
    if (row < 0 || row >= m_rowCount) {
        if (m_hasFocusMark) {
            m_hasFocusMark = false;
            RefreshRow(m_engine->current);
        }
        return;
    }
    m_list->BeginUpdate();
    m_hasFocusMark = true;
    m_engine->current = int(row);
    // The anchor moves along with the cursor, so the two do not drift apart. The selection stays
    // as it is and no event is sent.
    m_engine->anchor = int(row);
    // Asked for explicitly because the current row may be the same as before, with only the mark
    // newly set.
    m_list->InvalidateRow(int(row));
    m_list->EndUpdate(false, false, false);
}

void PropNameListCtrl::EnsureVisible(long row)
{
    if (!m_engine || row < 0 || row >= m_rowCount)
        return;
    ListIterator& it = *m_engine;
    // Counts as at least one row, so that a list too low for a full row still gets a usable top.
    const int page = std::max(1, m_list->GetPageRows());
    int top = it.top;
    // Scrolls no further than needed. With 10 rows to a page and top 0, row 15 gives top 6,
    // showing rows 6 to 15; row 3 then gives top 3.
    if (row < top)
        top = int(row);
    else if (row >= top + page)
        top = int(row) - page + 1;
    if (top == it.top)
        return;
    m_list->BeginUpdate();
    it.top = std::max(0, top);
    m_list->EndUpdate(false, false, false);
}

long PropNameListCtrl::GetTopItem() const { return m_engine ? m_engine->top : 0; }

void PropNameListCtrl::RefreshRow(long row)
{
    const wxRect rect = GetRowRect(row);
    // GetRowRect answers an empty rectangle when there is no list window, so this test also guards
    // the use of m_list.
    if (!rect.IsEmpty())
        m_list->RefreshRect(rect, false);
}

wxRect PropNameListCtrl::GetRowRect(long row) const
{
    if (!m_list || row < 0 || row >= m_rowCount)
        return wxRect();
    return m_list->GetRowRect(int(row));
}

// The answers here and below describe a blank row: no text, no image, not ticked, and no match for
// a typed character.
wxString PropNameListCtrl::OnGetItemText(long, long) const { return wxString(); }
int PropNameListCtrl::OnGetItemImage(long) const { return -1; }
bool PropNameListCtrl::IsItemChecked(long) const { return false; }
long PropNameListCtrl::TypeAheadRow(char) { return -1; }

void PropNameListCtrl::SendListEvent(wxEventType type, long row, int column, const wxPoint& point)
{
    wxListEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_itemIndex = row;
    event.m_col = column;
    event.m_pointDrag = point;
    event.m_item.m_itemId = row;
    // The event itself keeps -1 for "no column", while its item gets column 0 in that case.
    event.m_item.m_col = std::max(0, column);
    // Handlers run before this returns and may change the list, so callers should not rely on row
    // numbers they held before.
    GetEventHandler()->ProcessEvent(event);
}

// ---- painting -------------------------------------------------------------------------

void PropNameListCtrl::PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool current, bool active)
{
    PropNameCell cell;
    cell.row = row;
    cell.rowRect = rect;
    cell.selected = selected;
    cell.current = current;
    cell.active = active;
    int left = rect.x;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const int right = left + m_columns[c].width;
        // GetRight is the last pixel inside the rectangle, hence the + 1: in a row from 0 to 99, a
        // column starting at 100 is left out. Columns without width are skipped as well.
        if (right > left && left < rect.GetRight() + 1) {
            cell.column = int(c);
            cell.cell = wxRect(left, rect.y, m_columns[c].width, rect.height);
            // Clips to this column only, so long text cannot run into the next one; the clip ends
            // with each pass of the loop.
            wxDCClipper clip(dc, cell.cell);
            PaintCell(dc, cell);
        }
        left = right;
    }
}

void PropNameListCtrl::PaintCell(wxDC& dc, const PropNameCell& cell)
{
    const ColumnInfo& column = m_columns[size_t(cell.column)];
    const wxRect& rect = cell.rowRect;
    const int textTop = rect.y + m_engine->GetTextTop(0);
    const int right = cell.cell.GetRight() + 1;
    int x = cell.cell.x + propnamelist::kCellIndent / 2;
    if (cell.column == 0) {
        if (m_checkBoxes) {
            DrawCheckBox(dc, x, rect.y + (rect.height - propnamelist::kBoxWidth) / 2, IsItemChecked(cell.row));
            // Must stay in step with the strip that OnRowAction takes as a click on the box.
            x += propnamelist::kBoxWidth + 2;
        }
        if (m_smallImages) {
            const int image = OnGetItemImage(cell.row);
            if (image >= 0 && image < m_smallImages->GetImageCount())
                m_smallImages->Draw(image, dc, x, rect.y + (rect.height - 16) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
            // The space is taken even when the row has no image, so that the texts of all rows
            // line up.
            x += 18;
        }
    }
    const wxString text = OnGetItemText(cell.row, cell.column);
    if (text.empty())
        return;
    // For a cell at 0 that is 100 wide, without box or image, x is 2 and room is 94. Text 40 wide
    // then starts at 4 when left aligned, at 56 when right aligned and at 29 when centred.
    const int room = right - x - propnamelist::kCellIndent;
    int textX = x + propnamelist::kCellIndent / 2;
    if (column.format != 0) {
        const int width = dc.GetTextExtent(text).x;
        // Text too wide for the cell falls back to the left position, so its beginning stays
        // readable and its end is clipped.
        textX = column.format == 1 ? std::max(textX, right - propnamelist::kCellIndent - width)
                                   : std::max(textX, x + (room - width) / 2);
    }
    dc.DrawText(text, textX, textTop);
}

wxFont PropNameListCtrl::GetListFont(bool bold) const
{
    if (!m_engine)
        return wxFont();
    return bold ? m_engine->GetSecondFont() : m_engine->GetNormalFont();
}

void PropNameListCtrl::DrawCheckBox(wxDC& dc, int x, int y, bool checked)
{
    // Image 0 is the empty box and image 2 the ticked one, so a list with fewer than three images
    // is not used and the box is drawn by hand.
    if (m_checkImages && m_checkImages->GetImageCount() > 2) {
        m_checkImages->Draw(checked ? 2 : 0, dc, x, y, wxIMAGELIST_DRAW_TRANSPARENT);
        return;
    }
    // An 11-pixel box from (2, 2) of the 16-pixel square, ticked when checked.
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(x + 2, y + 2, 11, 11);
    if (checked) {
        // DrawLine leaves out its end point, so the second stroke starts where the first one ends
        // and closes the corner of the tick.
        dc.DrawLine(x + 4, y + 7, x + 6, y + 9);
        dc.DrawLine(x + 6, y + 9, x + 11, y + 4);
    }
}

// Only the pointer is kept, so the list must outlive its use here. No repaint is asked for; the
// images appear when the rows are next drawn.
void PropNameListCtrl::SetCheckImages(wxImageList* images) { m_checkImages = images; }

void PropNameListCtrl::PaintRowsTo(wxDC& dc, int firstRow, int rows, int firstTop)
{
    if (!m_engine)
        return;
    // Draws rows onto any device context with the same PaintRow as the screen, using the list's
    // row height and client width. At height 18 and firstTop 10 the third row lands at y 46. It
    // stops at the last row even if more are asked for.
    const int height = m_list->GetRowHeight();
    const int width = m_list->GetClientSize().x;
    for (int i = 0; i < rows && firstRow + i < m_rowCount; ++i) {
        const int row = firstRow + i;
        m_engine->PaintRow(dc, row, row == m_engine->current, IsRowSelected(row), false, false, true,
                           wxRect(0, firstTop + i * height, width, height),
                           wxRect(0, firstTop, width, rows * height));
    }
}
