#include "ui/lists/ListBrowser.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "ui/Accessible.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"
#include "ui/lists/ListDragDrop.h"
#include "ui/resources/Dialog.h"

#include <algorithm>
#include <utility>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace listbrowser {

// The list's two timers report to the list itself under these ids.
constexpr int kAutoScrollTimer = 1;
constexpr int kDropScrollTimer = 2;
constexpr int kAccessibleTimer = 3;
// The accessible description lists the first rows only: a list can hold millions.
constexpr int kAccessibleRows = 5000;
constexpr int kAccessibleDelayMs = 150;

// Sets [lo, hi] of the set to value word by word: a range over a million rows must
// not grow the set one word at a time.
void AssignRange(BitSet& set, int lo, int hi, bool value)
{
    if (lo > hi)
        return;
    BitSet range;
    range.SetAll(hi + 1);
    if (lo > 0) {
        BitSet below;
        below.SetAll(lo);
        range.Subtract(below);
    }
    if (value)
        set = BitSetOr(set, range);
    else
        set.Subtract(range);
}

} // namespace listbrowser

wxBEGIN_EVENT_TABLE(ListBrowser, wxControl)
    EVT_SIZE(ListBrowser::OnSize)
    EVT_PAINT(ListBrowser::OnPaint)
    EVT_ERASE_BACKGROUND(ListBrowser::OnEraseBackground)
    EVT_SCROLLWIN(ListBrowser::OnScroll)
    EVT_PARAMS_CHANGED(ListBrowser::OnParamsChanged)
    EVT_KEY_DOWN(ListBrowser::OnKeyDown)
    EVT_KEY_UP(ListBrowser::OnKeyUp)
    EVT_CHAR(ListBrowser::OnChar)
    EVT_LEFT_DOWN(ListBrowser::OnLeftDown)
    EVT_LEFT_UP(ListBrowser::OnLeftUp)
    EVT_LEFT_DCLICK(ListBrowser::OnLeftDClick)
    EVT_RIGHT_DOWN(ListBrowser::OnRightDown)
    EVT_RIGHT_UP(ListBrowser::OnRightUp)
    EVT_RIGHT_DCLICK(ListBrowser::OnRightDClick)
    EVT_MIDDLE_DOWN(ListBrowser::OnMiddleDown)
    EVT_MIDDLE_UP(ListBrowser::OnMiddleUp)
    EVT_MOTION(ListBrowser::OnMotion)
    EVT_MOUSEWHEEL(ListBrowser::OnWheel)
    EVT_CONTEXT_MENU(ListBrowser::OnContextMenu)
    EVT_SET_FOCUS(ListBrowser::OnSetFocus)
    EVT_KILL_FOCUS(ListBrowser::OnKillFocus)
    EVT_MOUSE_CAPTURE_LOST(ListBrowser::OnCaptureLost)
    EVT_MENU(ID_LIST_SELECT_ALL, ListBrowser::OnSelectAll)
    EVT_MENU(ID_CMD_CANCEL, ListBrowser::OnCancelCommand)
    EVT_UPDATE_UI(ID_LIST_SELECT_ALL, ListBrowser::OnUpdateSelectAll)
wxEND_EVENT_TABLE()

ListBrowser::ListBrowser(wxWindow* parent, long style, ListIterator* iterator,
                         ListPainter* painter, bool dragSource, bool allowCopy,
                         bool typeAhead, bool spaceAction)
    : m_iterator(iterator), m_painter(painter), m_dragSource(dragSource),
      m_allowCopy(allowCopy), m_typeAhead(typeAhead), m_spaceAction(spaceAction)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                      style | wxVSCROLL | wxALWAYS_SHOW_SB | wxWANTS_CHARS,
                      wxDefaultValidator, wxControlNameStr);
    m_scrollLock = GetParamBool(PRM_Browser_ScrollLock);
    m_autoScroll.SetOwner(this, listbrowser::kAutoScrollTimer);
    Bind(wxEVT_TIMER, &ListBrowser::OnAutoScrollTimer, this, listbrowser::kAutoScrollTimer);
    m_dropScroll.SetOwner(this, listbrowser::kDropScrollTimer);
    Bind(wxEVT_TIMER, &ListBrowser::OnDropScrollTimer, this, listbrowser::kDropScrollTimer);
    m_accessibleTimer.SetOwner(this, listbrowser::kAccessibleTimer);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateAccessibleText(); }, listbrowser::kAccessibleTimer);
    KeepThemeLook();
    // The desktop's colours or scale changed: drawn rows may look different now.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        KeepThemeLook();
        ForgetKeptRows();
        event.Skip();
    });
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) { ForgetKeptRows(); event.Skip(); });
    Bind(EVT_LIST_DRAG_OVER, &ListBrowser::OnDragOver, this);
    Bind(EVT_LIST_DRAG_LEAVE, &ListBrowser::OnDragLeave, this);
    Bind(EVT_LIST_DRAG_END, &ListBrowser::OnDragEnd, this);
    Bind(EVT_LIST_DROP, &ListBrowser::OnDrop, this);
    ListDragCursors::AddUser();
    UpdateScrollBar();
}

ListBrowser::~ListBrowser()
{
    m_autoScroll.Stop();
    m_dropScroll.Stop();
    m_accessibleTimer.Stop();
    // Targets keep marks and scroll positions until they hear the drag ended.
    if (m_dragInfo)
        EndDrag();
    if (HasCapture())
        ReleaseMouse();
    ListDragCursors::Release();
}

void ListBrowser::SetActiveLook(bool on)
{
    if (m_activeLook == on)
        return;
    m_activeLook = on;
    RepaintSelection();
}

// ---- geometry -------------------------------------------------------------------------

void ListBrowser::UpdateRowMetrics()
{
    wxClientDC dc(this);
    ListRowSize size = m_painter->MeasureRowSize(dc);
    // A painter answering 0 would make every row division divide by zero.
    m_rowHeight = std::max(1, size.height);
    m_charWidth = size.charWidth;
    // New fonts or a new height: no kept row looks as it would be drawn now.
    ForgetKeptRows();
    RecomputePage(GetClientSize().y);
}

void ListBrowser::SetIterator(ListIterator* iterator)
{
    ResetTypeAhead();
    m_iterator = iterator;
    UpdateRowMetrics();
    Refresh(false);
    m_iterator->OnCurrentChanged();
}

void ListBrowser::OnListChanged(ListIterator* iterator, int kind, int arg, const RowMap* map)
{
    iterator->OnRowsChanged(kind, map, m_pageRows);
    if (iterator != m_iterator)
        return;
    switch (kind) {
    case 0:
        BeginUpdate();
        InvalidateRow(arg);
        EndUpdate(false, false, true);
        break;
    case 1:
        Refresh(false);
        RecomputePage(GetClientSize().y);
        NotifyCurrentChanged();
        break;
    case 2:
        Refresh(false);
        break;
    default:
        break;
    }
}

wxRect ListBrowser::GetRowRect(int row)
{
    int top = m_iterator->top;
    if (row < top || row >= top + m_visibleRows || row >= GetRowCount())
        return wxRect();
    return wxRect(0, (row - top) * m_rowHeight, GetClientSize().x, m_rowHeight);
}

void ListBrowser::RecomputePage(int height)
{
    if (!m_metricsValid)
        return;
    height = std::max(0, height);
    m_visibleRows = (height + m_rowHeight - 1) / m_rowHeight;
    m_pageRows = std::max(1, height / m_rowHeight);
    int count = GetRowCount();
    if (count < m_iterator->top + m_pageRows) {
        BeginUpdate();
        m_iterator->top = std::max(0, count - m_pageRows);
        EndUpdate(false, false, true);
    }
    UpdateScrollBar();
}

void ListBrowser::UpdateScrollBar()
{
    // The range is the row count (positions 0 to count - 1); a list that fits shows the
    // bar disabled (wxALWAYS_SHOW_SB) rather than hiding it.
    SetScrollbar(wxVERTICAL, m_iterator->top, m_pageRows, std::max(0, GetRowCount()), true);
}

void ListBrowser::OnSize(wxSizeEvent&)
{
    m_metricsValid = true;
    int offset = m_iterator->current - m_iterator->top;
    bool wasVisible = m_visibleRows == 0 ? offset >= 0 : offset >= 0 && offset < m_visibleRows;
    RecomputePage(GetClientSize().y);
    if (wasVisible) {
        EnsureCurrentVisible(false);
        UpdateScrollBar();
    }
    offset = m_iterator->current - m_iterator->top;
    if (offset >= 0 && offset < m_visibleRows)
        Refresh(false);
    NotifyScrolled();
}

void ListBrowser::ScrollBy(int n)
{
    int top = m_iterator->top;
    if (n < 0)
        n = std::max(n, -top);
    else
        n = std::max(0, std::min(n, GetRowCount() - m_pageRows - top));
    m_iterator->top = top + n;
}

void ListBrowser::EnsureCurrentVisible(bool keepMargin)
{
    if (!m_metricsValid)
        return;
    ListIterator& it = *m_iterator;
    int count = GetRowCount();
    int margin = GetParamInt(PRM_Browser_ScrollMargin);
    if (margin < 0 || m_pageRows < 2 * margin + 1)
        margin = 0;
    if (keepMargin) {
        if (it.current < it.top + margin)
            it.top = std::max(0, it.current - margin);
        else if (it.current >= it.top + m_pageRows - margin)
            it.top = std::max(0, std::min(it.current + margin - m_pageRows + 1,
                                          count - m_pageRows));
    } else if (it.current < it.top || it.current >= it.top + m_pageRows) {
        it.top = std::max(0, std::min(it.current - m_pageRows / 2, count - m_pageRows));
    }
}

void ListBrowser::OnScroll(wxScrollWinEvent& event)
{
    if (event.GetOrientation() != wxVERTICAL)
        return;
    HandleScrollEvent(event.GetEventType(), event.GetPosition());
}

void ListBrowser::HandleScrollEvent(wxEventType type, int position)
{
    m_wheelRest = 0;
    BeginUpdate();
    if (type == wxEVT_SCROLLWIN_LINEUP)
        ScrollBy(-1);
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        ScrollBy(1);
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        ScrollBy(1 - m_pageRows);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        ScrollBy(m_pageRows - 1);
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK)
        ScrollBy(position - m_iterator->top);
    EndUpdate(false, true, true);
}

// ---- update bracket -------------------------------------------------------------------

void ListBrowser::BeginUpdate()
{
    m_savedTop = m_iterator->top;
    m_savedCurrent = m_iterator->current;
    m_snapshot = m_iterator->selection;  // shares the words until one side writes
}

void ListBrowser::InvalidateRow(int row)
{
    int count = GetRowCount();
    if (count <= 0)
        return;
    row = std::clamp(row, 0, count - 1);
    m_snapshot.Assign(row, !m_iterator->selection.Test(row));
    // The walk at the end repaints only rows in view: a row just scrolled out may come
    // back before the next paint and must not come back as it was kept.
    ForgetKeptRows(row, row);
}

void ListBrowser::EndUpdate(bool currentChanged, bool updateNow, bool resetTypeAhead)
{
    ListIterator& it = *m_iterator;
    m_snapshot = BitSetXor(m_snapshot, it.selection);
    // A selection the user moved ends what the last command said in the status bar.
    if (currentChanged && (it.current != m_savedCurrent || !m_snapshot.IsEmpty()))
        EndStatusLine();
    if (it.current != m_savedCurrent) {
        if (m_savedCurrent >= 0)
            m_snapshot.Set(m_savedCurrent);
        if (it.current >= 0)
            m_snapshot.Set(it.current);
        if (resetTypeAhead)
            ResetTypeAhead();
    }
    int top = it.top;
    bool walk = true;
    wxSize client = GetClientSize();
    if (top != m_savedTop) {
        int d = top - m_savedTop;
        if (std::abs(d) < m_visibleRows) {
            ScrollWindow(0, -d * m_rowHeight);
            // The scroll exposes these rows and repaints them anyway.
            int first = d > 0 ? top + m_visibleRows - d : top;
            int last = d > 0 ? top + m_visibleRows - 1 : top - d - 1;
            for (int r = first; r <= last; ++r)
                m_snapshot.Clear(r);
        } else {
            Refresh(false);
            walk = false;
        }
    }
    // After a scroll one paint takes the rows that came into view and the changed runs
    // together: the rows between them are copied from the kept pixels.
    const bool paintRunsAlone = updateNow && top == m_savedTop;
    if (walk) {
        for (int i = 0; i < m_visibleRows;) {
            if (!m_snapshot.Test(top + i)) {
                ++i;
                continue;
            }
            int start = i;
            while (i < m_visibleRows && m_snapshot.Test(top + i))
                ++i;
            // These rows changed their look only (content changes went through
            // InvalidateRow): the kept pixels of a row remember the look they show.
            m_lookRefresh = true;
            RefreshRect(wxRect(0, start * m_rowHeight, client.x, (i - start) * m_rowHeight),
                        false);
            m_lookRefresh = false;
            // Otherwise each run is painted on its own: the paint handler works on the
            // bounding box of what is invalid, which would take in the rows between runs.
            if (paintRunsAlone)
                Update();
        }
    }
    if (updateNow && top != m_savedTop)
        Update();
    if (top != m_savedTop)
        UpdateScrollBar();
    if (currentChanged)
        NotifyCurrentChanged();
    else if (m_savedTop + m_savedCurrent != top + it.current)
        NotifyScrolled();
}

// ---- painting -------------------------------------------------------------------------

void ListBrowser::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxRect box = GetUpdateRegion().GetBox();
    const wxSize client = GetClientSize();
    const int rows = std::clamp(GetRowCount() - m_iterator->top, 0, m_visibleRows);
    if (rows > 0) {
        const int first = std::max(0, box.y / m_rowHeight);
        const int last = std::min(rows - 1, box.GetBottom() / m_rowHeight);
        if (first <= last)
            PaintRows(dc, box.x, box.width, first, last);
    }
    const int below = rows * m_rowHeight;
    if (below < client.y) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(m_painter->GetColour(0)));
        dc.DrawRectangle(0, below, client.x, client.y - below);
    }
    ScheduleAccessibleText();
}

void ListBrowser::PaintRows(wxDC& dc, int x, int width, int first, int last)
{
    const int slots = m_visibleRows;
    const wxSize size(GetClientSize().x, slots * m_rowHeight);
    if (size.x <= 0 || slots <= 0)
        return;
    if (!m_keptRows.IsOk() || m_keptSize != size || int(m_slotRow.size()) != slots) {
        m_keptRows = wxBitmap();
        m_keptRows.Create(size.x, size.y, dc);
        m_keptSize = size;
        m_slotRow.assign(size_t(slots), -1);
        m_slotLook.assign(size_t(slots), 0);
    }
    wxMemoryDC kept(m_keptRows);
    // What a window's own paint starts with.
    kept.SetFont(GetFont());
    kept.SetTextForeground(GetForegroundColour());
    kept.SetTextBackground(GetBackgroundColour());

    ListIterator& it = *m_iterator;
    const int count = GetRowCount();
    const bool active = m_focused || m_activeLook;
    const int focusRow = it.GetFocusRow();
    const bool dropAfterLast = m_dropRow == count;
    for (int i = first; i <= last; ++i) {
        const int row = it.top + i;
        const bool current = row == focusRow;
        const bool selected = it.selection.Test(row);
        const bool drop = row == m_dropRow || (dropAfterLast && row == count - 1);
        // The focus changes the colours of selected rows only, the end mark only a
        // drop row.
        const uint8_t look = uint8_t((current ? 1 : 0) | (selected ? 2 : 0) | (drop ? 4 : 0) |
                                     (drop && dropAfterLast ? 8 : 0) | (selected && active ? 16 : 0));
        const size_t slot = size_t(row % slots);
        if (m_slotRow[slot] == row && m_slotLook[slot] == look)
            continue;
        const wxRect rect(0, int(slot) * m_rowHeight, size.x, m_rowHeight);
        {
            // Slots of rows far apart lie side by side: nothing of a row may reach
            // the next slot (text taller than the row would).
            wxDCClipper clip(kept, rect);
            m_painter->PaintRow(kept, row, current, selected, drop, dropAfterLast, active, rect, rect);
        }
        m_slotRow[slot] = row;
        m_slotLook[slot] = look;
    }
    // The page's rows lie in at most two runs of slots (the ring wraps once).
    for (int i = first; i <= last;) {
        const int slot = (it.top + i) % slots;
        const int run = std::min(last - i + 1, slots - slot);
        dc.Blit(x, i * m_rowHeight, width, run * m_rowHeight, &kept, x, slot * m_rowHeight);
        i += run;
    }
}

void ListBrowser::Refresh(bool eraseBackground, const wxRect* rect)
{
    // Rows above the window (a row that just scrolled out) count as negative offsets.
    auto offset = [this](int y) { return y >= 0 ? y / m_rowHeight : -((m_rowHeight - 1 - y) / m_rowHeight); };
    if (!m_lookRefresh && !rect)
        ForgetKeptRows();
    else if (!m_lookRefresh && !rect->IsEmpty())
        ForgetKeptRows(m_iterator->top + offset(rect->y), m_iterator->top + offset(rect->GetBottom()));
    wxControl::Refresh(eraseBackground, rect);
}

// A window without a font or colours of its own asks the toolkit's style for the
// theme's at every paint (each DC made on it asks), which costs more than drawing the
// rows that scrolled in: the list keeps them, as its own would be kept, without making
// them its own (its children do not inherit them, and a change of the desktop's look
// takes the new ones).
void ListBrowser::KeepThemeLook()
{
    // What was set on the list since is its own.
    if (m_themeFont && !m_hasFont)
        m_font = wxNullFont;
    if (m_themeForeground && !m_hasFgCol)
        m_foregroundColour = wxNullColour;
    if (m_themeBackground && !m_hasBgCol)
        m_backgroundColour = wxNullColour;
    m_themeFont = !m_font.IsOk();
    m_themeForeground = !m_foregroundColour.IsOk();
    m_themeBackground = !m_backgroundColour.IsOk();
    if (m_themeFont)
        m_font = GetFont();
    if (m_themeForeground)
        m_foregroundColour = GetForegroundColour();
    if (m_themeBackground)
        m_backgroundColour = GetBackgroundColour();
}

void ListBrowser::ForgetKeptRows(int firstRow, int lastRow)
{
    for (int& row : m_slotRow)
        if (row >= firstRow && row <= lastRow)
            row = -1;
}

void ListBrowser::ForgetKeptRows()
{
    std::fill(m_slotRow.begin(), m_slotRow.end(), -1);
}

void ListBrowser::ScheduleAccessibleText()
{
    if (HasAccessibility() && !m_accessibleTimer.IsRunning())
        m_accessibleTimer.StartOnce(listbrowser::kAccessibleDelayMs);
}

void ListBrowser::UpdateAccessibleText()
{
    const int count = GetRowCount();
    const int current = GetCurrentRow();
    std::string rows = Format("%d rows\n", count);
    for (int row = 0; row < std::min(count, listbrowser::kAccessibleRows); ++row)
        rows += m_painter->GetRowText(row) + "\n";
    const std::string name = current >= 0 && current < count ? m_painter->GetRowText(current) : std::string();
    if (name != m_accessibleName || m_accessibleName.empty()) {
        m_accessibleName = name;
        SetAccessibleText(this, AccessibleRole::List, AnsiToWx(name));
    }
    if (rows != m_accessibleRows) {
        m_accessibleRows = rows;
        SetAccessibleDescription(this, AnsiToWx(rows));
    }
}

void ListBrowser::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(PRM_Notify_Colors)) {
        m_painter->ReloadColours();
        Refresh(true);
    }
    event.Skip();
}

void ListBrowser::RepaintSelection()
{
    BeginUpdate();
    m_snapshot.ClearAll();
    EndUpdate(false, false, true);
}

void ListBrowser::SelectAll()
{
    int count = GetRowCount();
    if (count <= 0 || m_singleSelection)
        return;
    BeginUpdate();
    m_iterator->selection.SetAll(count);
    EndUpdate(false, false, true);
    KeepTemporarySelection();
}

void ListBrowser::OnSelectAll(wxCommandEvent&)
{
    SelectAll();
}

void ListBrowser::OnUpdateSelectAll(wxUpdateUIEvent& event)
{
    event.Enable(GetRowCount() != 0 && !m_singleSelection);
}

// ---- current row and selection --------------------------------------------------------

bool ListBrowser::ApplySelection(bool ctrl, bool shift)
{
    ListIterator& it = *m_iterator;
    if (m_singleSelection)
        ctrl = shift = false;
    bool value;
    if (shift) {
        value = it.anchor >= 0 && it.selection.Test(it.anchor);
    } else {
        value = true;
        if (ctrl && it.current >= 0)
            value = !it.selection.Test(it.current);
        it.anchor = it.current;
    }
    if (!ctrl)
        it.selection.ClearAll();
    if (it.current >= 0 && it.anchor >= 0)
        listbrowser::AssignRange(it.selection, std::min(it.current, it.anchor),
                                 std::max(it.current, it.anchor), value);
    return value;
}

void ListBrowser::SetCurrentRow(int row, bool notifyCurrent, bool keepSelection,
                                bool keepMargin, int newTop)
{
    if (row < 0 || row >= GetRowCount())
        return;
    ListIterator& it = *m_iterator;
    it.pendingRestore = false;
    BeginUpdate();
    if (newTop >= 0)
        it.top = newTop;
    it.current = row;
    EnsureCurrentVisible(keepMargin);
    if (!keepSelection || !it.selection.Test(row))
        ApplySelection(false, false);
    EndUpdate(notifyCurrent, true, true);
}

void ListBrowser::MoveCurrent(bool down)
{
    bool saved = m_scrollLock;
    m_scrollLock = false;
    try {
        HandleNavigationKey(down ? WXK_DOWN : WXK_UP, false, false);
    } catch (...) {
        m_scrollLock = saved;
        throw;
    }
    m_scrollLock = saved;
}

void ListBrowser::KeepTemporarySelection()
{
    if (!m_iterator->pendingRestore)
        return;
    m_iterator->pendingRestore = false;
    m_iterator->OnCurrentChanged();
    Refresh(false);
}
