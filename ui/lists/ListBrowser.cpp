#include "ui/lists/ListBrowser.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "ui/Accessible.h"
#include "ui/KeyIndicator.h"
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

// The keyboard repeat interval taken as milliseconds; the desktop's fastest repeat
// setting, which is also its default.
int g_autoScrollInterval = 31;

// The list's two timers report to the list itself under these ids.
constexpr int kAutoScrollTimer = 1;
constexpr int kDropScrollTimer = 2;
constexpr int kAccessibleTimer = 3;
// The accessible description lists the first rows only: a list can hold millions.
constexpr int kAccessibleRows = 5000;
constexpr int kAccessibleDelayMs = 150;

std::function<void()>& BeepHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(bool)>& ScrollLockIndicator()
{
    static std::function<void(bool)> hook;
    return hook;
}

bool Between(int r, int a, int b)
{
    return r >= std::min(a, b) && r <= std::max(a, b);
}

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

void ListBrowser::SetAutoScrollInterval(int ms)
{
    listbrowser::g_autoScrollInterval = std::max(1, ms);
}

int ListBrowser::GetAutoScrollInterval()
{
    return listbrowser::g_autoScrollInterval;
}

std::function<void()> ListBrowser::SetBeepHook(std::function<void()> hook)
{
    return std::exchange(listbrowser::BeepHook(), std::move(hook));
}

std::function<void(bool)> ListBrowser::SetScrollLockIndicator(std::function<void(bool)> hook)
{
    return std::exchange(listbrowser::ScrollLockIndicator(), std::move(hook));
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

// ---- keyboard -------------------------------------------------------------------------

bool ListBrowser::HandleNavigationKey(int key, bool ctrl, bool shift)
{
    ListIterator& it = *m_iterator;
    int count = GetRowCount();
    if (key == WXK_SCROLL) {
        if (!GetParamBool(PRM_View_DisableScrollLock)) {
            m_scrollLock = !m_scrollLock;
            ShowScrollLock();
            SetParamBool(PRM_Browser_ScrollLock, m_scrollLock);
        }
        return true;
    }
    if (count <= 0)
        return key != WXK_SPACE && key != WXK_NUMPAD_SPACE;

    int lockStep = 0;
    bool lockKey = true;
    switch (key) {
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: lockStep = m_pageRows - 1; break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: lockStep = 1 - m_pageRows; break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: lockStep = 1; break;
    case WXK_UP: case WXK_NUMPAD_UP: lockStep = -1; break;
    default: lockKey = false; break;
    }
    if (lockKey && m_scrollLock) {
        BeginUpdate();
        ScrollBy(lockStep);
        EndUpdate(false, true, true);
        return true;
    }

    bool moveVisible = true;
    BeginUpdate();
    switch (key) {
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN:
        it.current = std::min(count - 1, it.current + m_pageRows - 1);
        break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP:
        it.current = std::max(0, it.current - m_pageRows + 1);
        break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN:
        it.current = std::min(count - 1, it.current + 1);
        break;
    case WXK_UP: case WXK_NUMPAD_UP:
        it.current = std::max(0, it.current - 1);
        break;
    case WXK_END: case WXK_NUMPAD_END:
        if (ctrl) {
            it.current = count - 1;
            ctrl = false;
        } else {
            it.current = std::min(count - 1, it.top + m_pageRows - 1);
            moveVisible = false;
        }
        break;
    case WXK_HOME: case WXK_NUMPAD_HOME:
        if (ctrl) {
            it.current = 0;
            ctrl = false;
        } else {
            it.current = it.top;
            moveVisible = false;
        }
        break;
    case WXK_SPACE: case WXK_NUMPAD_SPACE:
        if (!(m_typeAhead || m_spaceAction) || ctrl || shift) {
            ApplySelection(ctrl, shift);
            EnsureCurrentVisible(true);
            EndUpdate(true, true, true);
            return true;
        }
        EndUpdate(false, false, false);
        if (m_typeAhead)
            return false;  // becomes a typed character
        it.OnRowAction(LIST_ACTION_SPACE, shift, it.GetFocusRow(), wxPoint(0, 0));
        return true;
    default:
        EndUpdate(false, false, false);
        return false;
    }
    if (moveVisible)
        EnsureCurrentVisible(true);
    if (!ctrl)
        ApplySelection(false, shift);
    EndUpdate(true, true, true);
    return true;
}

bool ListBrowser::HandleKey(int key, int modifiers)
{
    m_wheelRest = 0;
    if (modifiers & (wxMOD_ALT | wxMOD_META))
        return false;
    bool ctrl = (modifiers & wxMOD_CONTROL) != 0;
    bool shift = (modifiers & wxMOD_SHIFT) != 0;
    if (m_pressed && m_dragging) {
        // Ctrl turns the drag into a copy; every other key is swallowed.
        if (key == WXK_CONTROL && m_allowCopy) {
            m_dragCopy = true;
            SetDragCursor();
        }
        return true;
    }
    ListIterator& it = *m_iterator;
    bool isSpace = key == WXK_SPACE || key == WXK_NUMPAD_SPACE;
    if (GetRowCount() <= 0 && !m_typeAhead) {
        if (isSpace)
            it.OnRowAction(LIST_ACTION_SPACE, shift, it.GetFocusRow(), wxPoint(0, 0));
        return true;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        it.OnRowAction(LIST_ACTION_ENTER, shift, it.GetFocusRow(), wxPoint(0, 0));
        return true;
    }
    if (key == WXK_BACK && m_typeAhead) {
        if (!m_prefix.empty()) {
            m_prefix.pop_back();
            SearchPrefix(shift);
        }
        return true;
    }
    return HandleNavigationKey(key, ctrl, shift);
}

void ListBrowser::HandleChar(int code, int modifiers)
{
    if (!m_typeAhead || code < 32 || code > 255 || (modifiers & wxMOD_ALT))
        return;
    if (m_prefix.empty())
        m_prefixStartRow = m_iterator->current;
    m_prefix.push_back(char(code));
    SearchPrefix((modifiers & wxMOD_SHIFT) != 0);
}

void ListBrowser::SearchPrefix(bool shift)
{
    ListIterator& it = *m_iterator;
    int target = m_prefix.empty() ? m_prefixStartRow : it.FindRowByPrefix(m_prefix);
    if (target < 0 || target >= GetRowCount()) {
        if (!m_prefix.empty())
            m_prefix.pop_back();
        if (auto& beep = listbrowser::BeepHook())
            beep();
        else
            wxBell();
        return;
    }
    BeginUpdate();
    it.current = target;
    EnsureCurrentVisible(true);
    ApplySelection(false, shift);
    EndUpdate(true, true, false);
}

void ListBrowser::OnKeyDown(wxKeyEvent& event)
{
    if (!HandleKey(event.GetKeyCode(), event.GetModifiers()))
        event.Skip();
}

bool ListBrowser::HandleKeyUp(int key, int)
{
    if (!(m_pressed && m_dragging))
        return false;
    if (key == WXK_CONTROL) {
        m_dragCopy = false;
        SetDragCursor();
    }
    return true;
}

void ListBrowser::OnKeyUp(wxKeyEvent& event)
{
    if (!HandleKeyUp(event.GetKeyCode(), event.GetModifiers()))
        event.Skip();
}

void ListBrowser::OnChar(wxKeyEvent& event)
{
    int code = event.GetKeyCode();
    if (m_typeAhead && code >= 32 && code <= 255 && !event.AltDown())
        HandleChar(code, event.GetModifiers());
    else
        event.Skip();
}

// ---- mouse ----------------------------------------------------------------------------

int ListBrowser::RowAt(int y)
{
    int count = GetRowCount();
    if (y < 0)
        return -1;
    if (y < GetClientSize().y)
        return std::min(count, y / m_rowHeight + m_iterator->top);
    return count;
}

void ListBrowser::FocusForPress()
{
    if (m_focused || FindFocus() == this)
        return;
    for (wxWindow* w = GetParent(); w; w = w->GetParent()) {
        if (dynamic_cast<FDialog*>(w)) {
            SetFocus();
            return;
        }
        if (w->IsTopLevel())
            break;
    }
    if (GetParent())
        GetParent()->SetFocus();
}

void ListBrowser::HandlePress(const wxPoint& pt, bool isLeft, int modifiers)
{
    m_wheelRest = 0;
    m_shiftExtended = false;
    if (m_pressed)
        return;
    m_pressIsLeft = isLeft;
    FocusForPress();
    ListIterator& it = *m_iterator;
    int count = GetRowCount();
    m_pressedRow = RowAt(pt.y);
    if (m_pressedRow < 0 || m_pressedRow >= count)
        return;
    bool ctrl = (modifiers & wxMOD_CONTROL) != 0;
    bool shift = (modifiers & wxMOD_SHIFT) != 0;
    bool hasFocus = m_focused || FindFocus() == this;

    if (!shift && m_dragSource && isLeft && it.selection.Test(m_pressedRow)) {
        // A press on the selection may start a drag: the selection changes only at the
        // release, unless the pointer leaves the start square first.
        BeginUpdate();
        it.current = m_pressedRow;
        EndUpdate(true, true, true);
        m_clickConsumed = it.OnRowAction(LIST_ACTION_PRESS, shift, m_pressedRow, pt);
        if (m_clickConsumed || !hasFocus)
            return;
        m_pressed = true;
        m_dragging = false;
        m_dragSelect = false;
        int h = m_rowHeight / 2;
        m_dragStartRect = wxRect(pt.x - h, pt.y - h, 2 * h, 2 * h);
        CaptureMouse();
        // The drag cursor shows at once, as if over a target that allows a copy.
        m_dragMulti = it.GetSelectedCount() > 1;
        m_dragCopy = m_allowCopy && ctrl;
        m_dragOverTarget = true;
        m_dragCopyAllowed = true;
        SetDragCursor();
        return;
    }
    if (shift || ctrl || isLeft || !it.selection.Test(m_pressedRow)) {
        m_shiftExtended = shift && m_pressedRow != it.current;
        if (isLeft && it.OnRowAction(LIST_ACTION_PRESS, shift, m_pressedRow, pt)) {
            m_clickConsumed = true;
            return;
        }
        BeginUpdate();
        it.current = m_pressedRow;
        m_dragValue = ApplySelection(ctrl, shift);
        EndUpdate(true, true, true);
        if (!hasFocus)
            return;
    } else {
        BeginUpdate();
        it.current = m_pressedRow;
        EndUpdate(true, true, true);
        m_dragValue = true;
    }
    m_pressed = true;
    m_dragging = false;
    m_clickConsumed = false;
    m_dragSelect = true;
    CaptureMouse();
}

void ListBrowser::ExtendDragSelection()
{
    ListIterator& it = *m_iterator;
    int a = it.anchor, c = it.current, n = m_pressedRow;
    if (m_singleSelection) {
        it.selection.ClearAll();
        it.selection.Set(n);
        it.current = it.anchor = n;
        return;
    }
    // Only rows between the old and the new current row change membership.
    for (int r = std::min(c, n); r <= std::max(c, n); ++r) {
        bool wasIn = listbrowser::Between(r, a, c);
        bool isIn = listbrowser::Between(r, a, n);
        if (isIn && !wasIn)
            it.selection.Assign(r, m_dragValue);
        else if (wasIn && !isIn && m_dragValue)
            it.selection.Clear(r);
    }
    it.current = n;
}

void ListBrowser::HandleMotion(const wxPoint& pt, int modifiers)
{
    if (!m_pressed)
        return;
    if (m_dragSelect) {
        int count = GetRowCount();
        int r = RowAt(pt.y);
        if (r < 0) {
            StartAutoScroll(-1);
        } else if (r >= count) {
            StartAutoScroll(1);
        } else {
            StopAutoScroll();
            m_pressedRow = r;
            BeginUpdate();
            ExtendDragSelection();
            EndUpdate(true, true, true);
        }
    }
    if (m_dragging) {
        DispatchDrag(EVT_LIST_DRAG_OVER, pt);
        if (m_pressed)
            SetDragCursor();
        else  // the capture went while a target handled the event
            EndDrag();
    } else if (m_dragSource && m_pressIsLeft && !m_dragSelect && !m_dragStartRect.Contains(pt)) {
        StartDrag(modifiers);
    }
}

void ListBrowser::StartDrag(int modifiers)
{
    ListIterator& it = *m_iterator;
    m_dragInfo.reset(it.CreateDragDropInfo(m_pressedRow));
    m_dragging = true;
    m_dragOverTarget = true;
    m_dragCopyAllowed = true;
    m_dragMulti = it.GetSelectedCount() > 1;
    m_dragCopy = m_allowCopy && (modifiers & wxMOD_CONTROL) != 0;
    SetDragCursor();
}

void ListBrowser::DispatchDrag(wxEventType type, const wxPoint& pt)
{
    if (!m_dragInfo)
        return;
    m_inDispatch = true;
    wxWindow* target = m_dragInfo->Dispatch(type, this, pt, m_dragCopy);
    m_inDispatch = false;
    if (type == EVT_LIST_DRAG_OVER) {
        m_dragOverTarget = target != nullptr;
        if (target)
            m_dragCopyAllowed = m_dragInfo->IsCopyAllowed();
    }
}

void ListBrowser::SetDragCursor()
{
    m_dragCursor = ListDragCursors::IndexOf(m_dragOverTarget, m_dragMulti, m_dragCopy && m_dragCopyAllowed);
    SetCursor(ListDragCursors::Get(m_dragCursor));
}

void ListBrowser::EndDrag()
{
    if (!m_dragInfo)
        return;
    m_inDispatch = true;
    m_dragInfo->Dispatch(EVT_LIST_DRAG_END, this, wxPoint(0, 0), false);
    m_inDispatch = false;
    m_dragInfo.reset();
    SetCursor(wxNullCursor);
}

void ListBrowser::OnCancelCommand(wxCommandEvent& event)
{
    if (!(m_pressed && m_dragging)) {
        event.Skip();
        return;
    }
    EndPress();
    EndDrag();
}

void ListBrowser::StartAutoScroll(int direction)
{
    if (m_autoScroll.IsRunning() && m_autoScrollDirection == direction)
        return;
    m_autoScrollDirection = direction;
    int count = GetRowCount();
    int current = m_iterator->current;
    if (current <= 0 || current >= count - 1) {
        m_autoScroll.Stop();
        return;
    }
    m_autoScroll.Start(listbrowser::g_autoScrollInterval);
}

void ListBrowser::StopAutoScroll()
{
    m_autoScroll.Stop();
}

void ListBrowser::OnAutoScrollTimer(wxTimerEvent&)
{
    AutoScrollStep();
}

void ListBrowser::AutoScrollStep()
{
    int count = GetRowCount();
    ListIterator& it = *m_iterator;
    if (!m_pressed || it.current <= 0 || it.current >= count - 1) {
        StopAutoScroll();
        return;
    }
    BeginUpdate();
    ScrollBy(m_autoScrollDirection);
    m_pressedRow = m_autoScrollDirection < 0
                       ? it.top
                       : std::max(0, std::min(count - 1, it.top + m_visibleRows - 1));
    ExtendDragSelection();
    EndUpdate(true, true, true);
}

void ListBrowser::EndPress()
{
    m_pressed = false;
    StopAutoScroll();
    // A press on the selection shows the drag cursor at once, drag or not.
    if (m_dragCursor >= 0 && !m_dragInfo)
        SetCursor(wxNullCursor);
    if (HasCapture())
        ReleaseMouse();
}

void ListBrowser::HandleLeftRelease(const wxPoint& pt, int modifiers)
{
    // A release without a press of this list (the press went elsewhere, or the model
    // took the click) applies nothing.
    bool wasPressed = m_pressed;
    EndPress();
    if (!wasPressed || !m_dragSource || !m_pressIsLeft || m_dragSelect)
        return;
    if (m_dragging) {
        DispatchDrag(EVT_LIST_DROP, pt);
        EndDrag();
        return;
    }
    ListIterator& it = *m_iterator;
    bool ctrl = (modifiers & wxMOD_CONTROL) != 0;
    bool shift = (modifiers & wxMOD_SHIFT) != 0;
    m_shiftExtended = shift && m_pressedRow != it.current;
    BeginUpdate();
    it.current = m_pressedRow;
    ApplySelection(ctrl, shift);
    EndUpdate(true, true, true);
}

void ListBrowser::HandleRightPress(const wxPoint& pt, int modifiers)
{
    ListIterator& it = *m_iterator;
    if (!GetParamBool(PRM_Browser_RightButtonSelects)) {
        it.OnRowAction(LIST_ACTION_RIGHT, (modifiers & wxMOD_SHIFT) != 0, it.current, pt);
        return;
    }
    if (m_pressed)
        return;
    it.savedSelection = it.selection;
    it.savedCurrent = it.current;
    it.savedAnchor = it.anchor;
    it.savedTop = it.top;
    it.pendingRestore = GetParamBool(PRM_Browser_RightButtonSavesSelection);
    HandlePress(pt, false, modifiers);
}

void ListBrowser::HandleRightRelease(const wxPoint& pt, int modifiers)
{
    if (!GetParamBool(PRM_Browser_RightButtonSelects))
        return;
    if (m_pressed && m_pressIsLeft)
        return;  // the left button's press is not this release's
    EndPress();
    ListIterator& it = *m_iterator;
    it.OnRowAction(LIST_ACTION_RIGHT, (modifiers & wxMOD_SHIFT) != 0, it.current, pt);
    if (!it.pendingRestore)
        return;
    it.pendingRestore = false;
    BeginUpdate();
    it.selection = it.savedSelection;
    it.current = it.savedCurrent;
    it.anchor = it.savedAnchor;
    it.top = it.savedTop;
    EndUpdate(true, true, true);
}

void ListBrowser::HandleWheel(int rotation, int delta, int linesPerAction, bool ctrl)
{
    m_wheelUsed = true;
    if (m_iterator->OnWheel(rotation) || delta <= 0)
        return;
    m_wheelRest += rotation;
    int n = m_wheelRest / delta;
    m_wheelRest %= delta;
    if (n == 0)
        return;
    int k = ctrl || linesPerAction < 0 ? m_pageRows - 1 : std::min(m_pageRows, linesPerAction);
    BeginUpdate();
    ScrollBy(-n * k);
    EndUpdate(false, true, true);
}

void ListBrowser::OnLeftDown(wxMouseEvent& event)
{
    HandlePress(event.GetPosition(), true, event.GetModifiers());
}

void ListBrowser::OnLeftUp(wxMouseEvent& event)
{
    HandleLeftRelease(event.GetPosition(), event.GetModifiers());
}

void ListBrowser::OnLeftDClick(wxMouseEvent& event)
{
    if (m_shiftExtended)
        return;
    if (m_clickConsumed) {
        HandlePress(event.GetPosition(), true, event.GetModifiers());
        return;
    }
    m_iterator->OnRowAction(LIST_ACTION_DOUBLECLICK, event.ShiftDown(),
                            RowAt(event.GetPosition().y), event.GetPosition());
}

void ListBrowser::OnRightDown(wxMouseEvent& event)
{
    HandleRightPress(event.GetPosition(), event.GetModifiers());
}

void ListBrowser::OnRightUp(wxMouseEvent& event)
{
    HandleRightRelease(event.GetPosition(), event.GetModifiers());
}

void ListBrowser::OnRightDClick(wxMouseEvent& event)
{
    m_iterator->OnRowAction(LIST_ACTION_RIGHT_DOUBLECLICK, event.ShiftDown(),
                            m_iterator->current, event.GetPosition());
}

bool ListBrowser::MiddleButtonIsOurs(wxMouseEvent& event)
{
    // The middle button belongs to the window with the focus (the message pane while
    // the user reads), and does nothing here when the wheel button is turned off.
    wxWindow* focus = FindFocus();
    if (focus && focus != this) {
        focus->GetEventHandler()->ProcessEvent(event);
        return false;
    }
    return GetParamBool(PRM_Browser_EnableWheelButton);
}

void ListBrowser::OnMiddleDown(wxMouseEvent& event)
{
    if (!MiddleButtonIsOurs(event))
        return;
    m_wheelUsed = false;
    m_iterator->OnRowAction(LIST_ACTION_MIDDLE_PRESS, event.ShiftDown(), m_iterator->current,
                            event.GetPosition());
}

void ListBrowser::OnMiddleUp(wxMouseEvent& event)
{
    if (!MiddleButtonIsOurs(event))
        return;
    if (m_wheelUsed) {
        m_wheelUsed = false;
        return;
    }
    m_iterator->OnRowAction(LIST_ACTION_MIDDLE_RELEASE, event.ShiftDown(),
                            m_iterator->current, event.GetPosition());
}

void ListBrowser::OnMotion(wxMouseEvent& event)
{
    HandleMotion(event.GetPosition(), event.GetModifiers());
}

void ListBrowser::OnWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    HandleWheel(event.GetWheelRotation(), event.GetWheelDelta(),
                event.IsPageScroll() ? -1 : event.GetLinesPerAction(), event.ControlDown());
}

void ListBrowser::OnContextMenu(wxContextMenuEvent& event)
{
    ListIterator& it = *m_iterator;
    wxPoint pt = event.GetPosition();
    if (pt == wxDefaultPosition) {
        int width = GetClientSize().x;
        int offset = it.current - it.top;
        pt = offset >= 0 && offset < m_visibleRows
                 ? wxPoint(width / 4, offset * m_rowHeight + m_rowHeight / 2)
                 : wxPoint(width / 4, 0);
    } else {
        pt = ScreenToClient(pt);
    }
    it.OnRowAction(LIST_ACTION_RIGHT, false, it.current, pt);
}

void ListBrowser::ShowScrollLock()
{
    if (auto& indicator = listbrowser::ScrollLockIndicator())
        indicator(m_scrollLock);
    else
        SetKeyIndicator(KEY_INDICATOR_SCROLL_LOCK, m_scrollLock);
}

void ListBrowser::SendFocusChanged()
{
    wxCommandEvent notice(wxEVT_MENU, ID_LIST_FOCUS_CHANGED);
    notice.SetEventObject(this);
    GetEventHandler()->ProcessEvent(notice);
}

void ListBrowser::OnSetFocus(wxFocusEvent& event)
{
    m_wheelRest = 0;
    ShowScrollLock();
    m_focused = true;
    RepaintSelection();
    ResetTypeAhead();
    SendFocusChanged();
    event.Skip();
}

void ListBrowser::OnKillFocus(wxFocusEvent& event)
{
    if (IsShown()) {
        if (m_pressed)
            EndPress();
        // A target handling an event may open a dialog or a menu: the drag then ends
        // at the next motion or the release, once the dispatch is over.
        if (!m_inDispatch)
            EndDrag();
        m_focused = false;
        RepaintSelection();
    }
    SendFocusChanged();
    event.Skip();
}

void ListBrowser::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    EndPress();
    if (!m_inDispatch)
        EndDrag();
}

// ---- drop target ----------------------------------------------------------------------

int ListBrowser::DropScrollDirection(const wxPoint& client)
{
    const wxSize size = GetClientSize();
    if (client.x < 0 || client.x > size.x)
        return 0;
    ListIterator& it = *m_iterator;
    if (client.y >= -m_rowHeight && client.y < 0 && it.top >= 1)
        return -1;
    if (client.y >= size.y + 1 && client.y < size.y + m_rowHeight + 1 && it.top + m_pageRows < GetRowCount())
        return 1;
    return 0;
}

void ListBrowser::OnDragOver(ListBrowserDragDropEvent& event)
{
    event.Skip();  // passed on unless a row takes the drop
    DragDropInfo* info = event.GetInfo();
    ListIterator& it = *m_iterator;
    int direction = 0;
    if (info && it.CanAcceptDrop(info)) {
        const wxPoint client = ScreenToClient(info->GetPoint());
        const wxSize size = GetClientSize();
        if (client.x >= 0 && client.x <= size.x) {
            if (client.y < 0 || client.y > size.y) {
                direction = DropScrollDirection(client);
                if (direction != 0) {
                    m_dropScrollInfo = info;
                    if (!m_dropScroll.IsRunning())
                        m_dropScroll.Start(listbrowser::g_autoScrollInterval);
                }
            } else {
                const int row = RowAt(client.y);
                bool repaint = false;
                if (it.CanDropAt(row, client, info, repaint)) {
                    StopDropScroll();
                    SetDropRow(row, repaint);
                    event.Skip(false);
                    return;
                }
            }
        }
    }
    if (direction == 0)
        StopDropScroll();
    ClearDropRow();
}

void ListBrowser::OnDropScrollTimer(wxTimerEvent&)
{
    // The pointer may have moved on since the last over event: scroll only while it
    // still rests in the band just outside the list.
    const int direction = m_dropScrollInfo ? DropScrollDirection(ScreenToClient(m_dropScrollInfo->GetPoint())) : 0;
    if (direction == 0) {
        StopDropScroll();
        return;
    }
    if (m_dropSavedTop < 0)
        m_dropSavedTop = m_iterator->top;
    BeginUpdate();
    if (m_dropRow >= 0)
        InvalidateRow(m_dropRow);
    m_dropRow = -1;
    ScrollBy(direction);
    EndUpdate(false, true, true);
}

void ListBrowser::StopDropScroll()
{
    m_dropScroll.Stop();
    m_dropScrollInfo = nullptr;
}

void ListBrowser::OnDragLeave(ListBrowserDragDropEvent&)
{
    ClearDropRow();
}

void ListBrowser::OnDragEnd(ListBrowserDragDropEvent& event)
{
    event.Skip();
    StopDropScroll();
    m_iterator->OnDragEnd(event.GetInfo());
    RestoreAfterDrop();
}

void ListBrowser::OnDrop(ListBrowserDragDropEvent& event)
{
    event.Skip();
    DragDropInfo* info = event.GetInfo();
    ListIterator& it = *m_iterator;
    if (!info || !it.CanAcceptDrop(info))
        return;
    const wxPoint client = ScreenToClient(info->GetPoint());
    const wxSize size = GetClientSize();
    if (client.x < 0 || client.x > size.x || client.y < 0 || client.y > size.y)
        return;
    if (it.Drop(RowAt(client.y), client, info))
        event.Skip(false);
}

void ListBrowser::SetDropRow(int row, bool force)
{
    if (row == m_dropRow && !force)
        return;
    BeginUpdate();
    if (m_dropRow >= 0)
        InvalidateRow(m_dropRow);
    m_dropRow = row;
    if (row >= 0)
        InvalidateRow(row);  // the row count marks the last row's lower edge
    EndUpdate(false, false, true);
}

void ListBrowser::ClearDropRow()
{
    if (m_dropRow < 0)
        return;
    BeginUpdate();
    InvalidateRow(m_dropRow);
    m_dropRow = -1;
    EndUpdate(false, true, true);
}

void ListBrowser::SaveTopForDrop()
{
    m_dropSavedTop = m_iterator->top;
}

void ListBrowser::RestoreAfterDrop()
{
    ListIterator& it = *m_iterator;
    if (m_dropRow >= 0 || (m_dropSavedTop >= 0 && m_dropSavedTop != it.top)) {
        BeginUpdate();
        if (m_dropRow >= 0)
            InvalidateRow(m_dropRow);
        m_dropRow = -1;
        if (m_dropSavedTop >= 0)
            it.top = m_dropSavedTop;
        EndUpdate(false, false, true);
    }
    m_dropRow = -1;
    m_dropSavedTop = -1;
}
