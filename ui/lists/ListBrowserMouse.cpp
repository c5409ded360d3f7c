// The list's mouse and focus: pressing, selecting by dragging, dragging rows out,
// scrolling while the pointer is held outside, the wheel and the context menu; and the
// list as the target of a drag.
#include "ui/lists/ListBrowser.h"

#include "ui/KeyIndicator.h"
#include "ui/lists/ListDragDrop.h"
#include "ui/resources/Dialog.h"

#include <algorithm>
#include <utility>

namespace listbrowser {

// The keyboard repeat interval taken as milliseconds; the desktop's fastest repeat
// setting, which is also its default.
int g_autoScrollInterval = 31;

// Shared by all lists. While it is empty, ShowScrollLock sets the key indicator itself.
std::function<void(bool)>& ScrollLockIndicator()
{
    static std::function<void(bool)> hook;
    return hook;
}

// Both ends count and may come in either order: Between(3, 5, 2) is true.
bool Between(int r, int a, int b)
{
    return r >= std::min(a, b) && r <= std::max(a, b);
}

} // namespace listbrowser

void ListBrowser::SetAutoScrollInterval(int ms)
{
    // At least 1 ms, so the timers get a positive interval. It serves both the selection scroll
    // and the drop scroll, from their next start on.
    listbrowser::g_autoScrollInterval = std::max(1, ms);
}

int ListBrowser::GetAutoScrollInterval()
{
    return listbrowser::g_autoScrollInterval;
}

// Returns the previous hook, so a caller can restore it.
std::function<void(bool)> ListBrowser::SetScrollLockIndicator(std::function<void(bool)> hook)
{
    return std::exchange(listbrowser::ScrollLockIndicator(), std::move(hook));
}

// ---- mouse ----------------------------------------------------------------------------

int ListBrowser::RowAt(int y)
{
    // The result is -1 above the list and the row count below the last row or the window, so
    // callers must check the range. With rows 20 high and top 5, y = 47 gives 47 / 20 + 5 = 7.
    int count = GetRowCount();
    if (y < 0)
        return -1;
    if (y < GetClientSize().y)
        return std::min(count, y / m_rowHeight + m_iterator->top);
    return count;
}

// Inside an FDialog the list takes the focus itself; elsewhere it goes to the parent window. The
// search ends at the first top-level window.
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

// A press that is kept has one of two forms, told apart by m_dragSelect: true means that motion
// extends the selection, false that motion may drag the selected rows out. m_pressed is set only
// at the end of either path, so a press the model took, or one without the focus, leaves nothing
// for motion or release to act on.
void ListBrowser::HandlePress(const wxPoint& pt, bool isLeft, int modifiers)
{
    m_wheelRest = 0;
    m_shiftExtended = false;
    // A second button pressed while the first is held must not replace the state of the running
    // press.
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
    // Read after FocusForPress, which may have changed the focus. Without it the press still moves
    // the current row but captures no mouse and starts no drag.
    bool hasFocus = m_focused || FindFocus() == this;

    if (!shift && m_dragSource && isLeft && it.selection.Test(m_pressedRow)) {
        // A press on the selection may start a drag: the selection changes only at the
        // release, unless the pointer leaves the start square first.
        BeginUpdate();
        it.current = m_pressedRow;
        EndUpdate(true, true, true);
        // When the model takes the click, m_clickConsumed makes OnLeftDClick treat the second
        // click as a fresh press.
        m_clickConsumed = it.OnRowAction(LIST_ACTION_PRESS, shift, m_pressedRow, pt);
        if (m_clickConsumed || !hasFocus)
            return;
        m_pressed = true;
        m_dragging = false;
        m_dragSelect = false;
        // The square is about one row high and centred on the press: a row height of 20 gives 10
        // pixels to each side. HandleMotion starts the drag once the pointer is outside it.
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
    // The case left for the else branch is a plain right press on a selected row. It moves the
    // current row but keeps the whole selection.
    if (shift || ctrl || isLeft || !it.selection.Test(m_pressedRow)) {
        // Must be worked out before the current row changes. OnLeftDClick ignores a double click
        // after such a press.
        m_shiftExtended = shift && m_pressedRow != it.current;
        if (isLeft && it.OnRowAction(LIST_ACTION_PRESS, shift, m_pressedRow, pt)) {
            m_clickConsumed = true;
            return;
        }
        BeginUpdate();
        it.current = m_pressedRow;
        // The result is the state that dragging gives to further rows, so a drag can deselect as
        // well as select.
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

// Moves the end of the dragged range from the current row to m_pressedRow while the anchor stays.
// With anchor 5, current 7 and new row 3, the loop visits rows 3 to 7: 3 and 4 enter the range, 6
// and 7 leave it, and 5 belongs to both and is untouched.
void ListBrowser::ExtendDragSelection()
{
    ListIterator& it = *m_iterator;
    int a = it.anchor, c = it.current, n = m_pressedRow;
    // There is no range to extend, so the one selected row follows the pointer and takes the
    // anchor with it.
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
        // A row that leaves the range is cleared only in a selecting drag. In a deselecting drag
        // it stays as it is, as its earlier state is not kept.
        if (isIn && !wasIn)
            it.selection.Assign(r, m_dragValue);
        else if (wasIn && !isIn && m_dragValue)
            it.selection.Clear(r);
    }
    it.current = n;
}

// Serves both kinds of press: with m_dragSelect it extends the selection or scrolls, otherwise it
// starts the drag or carries it on.
void ListBrowser::HandleMotion(const wxPoint& pt, int modifiers)
{
    if (!m_pressed)
        return;
    if (m_dragSelect) {
        int count = GetRowCount();
        int r = RowAt(pt.y);
        // Outside the rows only the timer is started, and AutoScrollStep then extends the
        // selection. Back over a row the timer must stop, or it would go on moving the range.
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

// m_dragInfo owns the object the model creates, until EndDrag frees it. If the model returns null,
// DispatchDrag and EndDrag do nothing, and EndPress puts the cursor back.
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

// Sends one drag event through m_dragInfo, which finds the target window.
void ListBrowser::DispatchDrag(wxEventType type, const wxPoint& pt)
{
    if (!m_dragInfo)
        return;
    // A target may take the focus or the capture away while it handles the event. The flag keeps
    // OnKillFocus and OnCaptureLost from calling EndDrag then, which would free m_dragInfo in the
    // middle of its own Dispatch call.
    m_inDispatch = true;
    wxWindow* target = m_dragInfo->Dispatch(type, this, pt, m_dragCopy);
    m_inDispatch = false;
    // Only an over event tells what the pointer is on. Without a target the last answer about
    // copying is kept.
    if (type == EVT_LIST_DRAG_OVER) {
        m_dragOverTarget = target != nullptr;
        if (target)
            m_dragCopyAllowed = m_dragInfo->IsCopyAllowed();
    }
}

void ListBrowser::SetDragCursor()
{
    // Ctrl alone does not show the copy cursor: the target has to allow a copy too.
    m_dragCursor = ListDragCursors::IndexOf(m_dragOverTarget, m_dragMulti, m_dragCopy && m_dragCopyAllowed);
    SetCursor(ListDragCursors::Get(m_dragCursor));
}

// Tells the target side that the drag is over and then frees the info, in that order because the
// event still carries it. A second call finds no info and returns.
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

// Cancelling sends the end of the drag but no drop. Without a running drag the command is passed
// on.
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
    // Motion events keep coming while the pointer is outside. Starting the timer again for each
    // would put off its next tick every time.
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
    // The row that has come to the edge stands in for the one under the pointer: the top row when
    // scrolling up, the last visible one when scrolling down. With top 12 and 10 visible rows that
    // is row 21.
    m_pressedRow = m_autoScrollDirection < 0
                       ? it.top
                       : std::max(0, std::min(count - 1, it.top + m_visibleRows - 1));
    ExtendDragSelection();
    EndUpdate(true, true, true);
}

// Ends the press but not the drag: the drag info and its cursor are left to EndDrag, so callers
// that may be dragging call that afterwards.
void ListBrowser::EndPress()
{
    m_pressed = false;
    StopAutoScroll();
    // A press on the selection shows the drag cursor at once, drag or not.
    if (m_dragCursor >= 0 && !m_dragInfo)
        SetCursor(wxNullCursor);
    // wxWidgets asserts when a window releases a mouse it has not captured, and the capture may
    // already be gone, as in OnCaptureLost.
    if (HasCapture())
        ReleaseMouse();
}

void ListBrowser::HandleLeftRelease(const wxPoint& pt, int modifiers)
{
    // A release without a press of this list (the press went elsewhere, or the model
    // took the click) applies nothing.
    bool wasPressed = m_pressed;
    EndPress();
    // A press with m_dragSelect has already applied its selection, at the press and during motion,
    // so its release has nothing to add.
    if (!wasPressed || !m_dragSource || !m_pressIsLeft || m_dragSelect)
        return;
    if (m_dragging) {
        // The drop must go out before EndDrag, which frees the info it needs.
        DispatchDrag(EVT_LIST_DROP, pt);
        EndDrag();
        return;
    }
    ListIterator& it = *m_iterator;
    bool ctrl = (modifiers & wxMOD_CONTROL) != 0;
    bool shift = (modifiers & wxMOD_SHIFT) != 0;
    m_shiftExtended = shift && m_pressedRow != it.current;
    // The pointer never left the start square, so this was a click on a selected row. The
    // selection put off by HandlePress is applied now, with the modifiers held at the release.
    BeginUpdate();
    it.current = m_pressedRow;
    ApplySelection(ctrl, shift);
    EndUpdate(true, true, true);
}

void ListBrowser::HandleRightPress(const wxPoint& pt, int modifiers)
{
    ListIterator& it = *m_iterator;
    if (!GetParamBool(PRM_Browser_RightButtonSelects)) {
        // When the right button does not select, the action runs at once for the current row,
        // wherever the pointer is, and HandleRightRelease does nothing.
        it.OnRowAction(LIST_ACTION_RIGHT, (modifiers & wxMOD_SHIFT) != 0, it.current, pt);
        return;
    }
    if (m_pressed)
        return;
    // The state is copied before HandlePress changes it, so that HandleRightRelease can bring it
    // back after the action.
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
    // Comes before the action so that whatever the model does there runs without the mouse
    // capture.
    EndPress();
    ListIterator& it = *m_iterator;
    it.OnRowAction(LIST_ACTION_RIGHT, (modifiers & wxMOD_SHIFT) != 0, it.current, pt);
    // Read after the action, so the flag counts as it stands once the model is done.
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

// Turns wheel rotation into whole steps and carries the remainder over in m_wheelRest. A turn the
// model takes in OnWheel does not scroll the list.
void ListBrowser::HandleWheel(int rotation, int delta, int linesPerAction, bool ctrl)
{
    // Tells OnMiddleUp that the wheel was turned while the button was down, so the release is not
    // taken as a click.
    m_wheelUsed = true;
    // The test of delta also protects the division below from zero.
    if (m_iterator->OnWheel(rotation) || delta <= 0)
        return;
    // With a delta of 120 and turns of 50, the sum reaches 150 at the third: one step, and 30 is
    // kept. Division rounds towards zero, so -150 gives -1 and keeps -30.
    m_wheelRest += rotation;
    int n = m_wheelRest / delta;
    m_wheelRest %= delta;
    if (n == 0)
        return;
    // A negative line count stands for a page, as Ctrl does, and a page step keeps one row in
    // view. Otherwise the step is at most one page.
    int k = ctrl || linesPerAction < 0 ? m_pageRows - 1 : std::min(m_pageRows, linesPerAction);
    BeginUpdate();
    // A positive rotation scrolls towards the top, hence the sign: one step of 3 lines is
    // ScrollBy(-3).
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

// The second press of a double click can arrive as this event instead of another left-down, so a
// click the model consumed needs HandlePress called here.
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

// Returns whether the list should act itself. On false the event has either gone to the focused
// window or is to be ignored.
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
    // Starts afresh for this press. HandleWheel sets it again if the wheel turns before the
    // release.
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
    // Only the vertical wheel scrolls the list; a horizontal turn is left to other handlers.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    // A wheel set to scroll by pages is passed as -1 lines, which HandleWheel reads as a page.
    HandleWheel(event.GetWheelRotation(), event.GetWheelDelta(),
                event.IsPageScroll() ? -1 : event.GetLinesPerAction(), event.ControlDown());
}

void ListBrowser::OnContextMenu(wxContextMenuEvent& event)
{
    ListIterator& it = *m_iterator;
    wxPoint pt = event.GetPosition();
    // wxDefaultPosition means that the menu was asked for from the keyboard, so a point in the
    // current row is made up. With rows 20 high and the current row 3 below the top, y is 3 * 20 +
    // 10 = 70; if that row is out of view the menu goes to the top.
    if (pt == wxDefaultPosition) {
        int width = GetClientSize().x;
        int offset = it.current - it.top;
        pt = offset >= 0 && offset < m_visibleRows
                 ? wxPoint(width / 4, offset * m_rowHeight + m_rowHeight / 2)
                 : wxPoint(width / 4, 0);
    } else {
        // A real position comes in screen coordinates, while OnRowAction is given client ones
        // elsewhere.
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

// Sent both when the focus comes and when it goes. As a command event it also travels up to the
// parent windows if the list does not handle it.
void ListBrowser::SendFocusChanged()
{
    wxCommandEvent notice(wxEVT_MENU, ID_LIST_FOCUS_CHANGED);
    notice.SetEventObject(this);
    GetEventHandler()->ProcessEvent(notice);
}

void ListBrowser::OnSetFocus(wxFocusEvent& event)
{
    m_wheelRest = 0;
    // The indicator is shared but m_scrollLock belongs to each list, so the list gaining the focus
    // shows its own state.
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

// wxWidgets expects a window that captures the mouse to handle this event. The press is dropped
// with no selection change and no drop.
void ListBrowser::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    EndPress();
    if (!m_inDispatch)
        EndDrag();
}

// ---- drop target ----------------------------------------------------------------------

int ListBrowser::DropScrollDirection(const wxPoint& client)
{
    // The scrolling bands lie just outside the list, one row high. With a client height of 200 and
    // rows of 20, y from -20 to -1 scrolls up if there are rows above, and y from 201 to 220
    // scrolls down if there are rows below the page.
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

// Either a row takes the drop and is marked, or the pointer rests in a band and the timer scrolls,
// or neither. Outside the first case no row stays marked.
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
                    // Only borrowed from the event: StopDropScroll must clear it before the drag's
                    // owner frees the object.
                    m_dropScrollInfo = info;
                    if (!m_dropScroll.IsRunning())
                        m_dropScroll.Start(listbrowser::g_autoScrollInterval);
                }
            } else {
                const int row = RowAt(client.y);
                bool repaint = false;
                // The model decides whether the row takes the drop, and through repaint it can ask
                // for the row to be drawn again although it is the same one.
                if (it.CanDropAt(row, client, info, repaint)) {
                    StopDropScroll();
                    SetDropRow(row, repaint);
                    // Marks the event as handled, which undoes the Skip at the top.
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
    // Only the first step notes the top row, a negative value meaning that none is noted.
    // RestoreAfterDrop goes back to it.
    if (m_dropSavedTop < 0)
        m_dropSavedTop = m_iterator->top;
    BeginUpdate();
    // The old mark must be invalidated while m_dropRow still holds its number.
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

// Leaves the scroll timer alone: the pointer may have left into a scrolling band, and
// OnDropScrollTimer stops by itself when it is not there.
void ListBrowser::OnDragLeave(ListBrowserDragDropEvent&)
{
    ClearDropRow();
}

void ListBrowser::OnDragEnd(ListBrowserDragDropEvent& event)
{
    event.Skip();
    // Comes first because the info does not outlive the drag, and a later tick would still read it
    // through m_dropScrollInfo.
    StopDropScroll();
    m_iterator->OnDragEnd(event.GetInfo());
    RestoreAfterDrop();
}

// Checks acceptance and bounds again, with the same inclusive edges as OnDragOver, and marks the
// event as handled only if the model reports that it took the drop.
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

// Over events repeat while the pointer rests on a row, so an unchanged row is drawn again only
// with force. Both the old and the new row need drawing when the mark moves.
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

// Sets the position to return to without waiting for the first scroll step, which then keeps this
// value.
void ListBrowser::SaveTopForDrop()
{
    m_dropSavedTop = m_iterator->top;
}

// Removes the mark and undoes the scrolling done during the drag, with a single update and only if
// something differs.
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
    // Reset in either case, or the next drag would return to the top row of this one.
    m_dropRow = -1;
    m_dropSavedTop = -1;
}
