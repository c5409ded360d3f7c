// The control's keys, mouse, focus, auto-scroll and drag and drop.
#include "display/edit/BigEdit.h"

#include "display/edit/EditCommands.h"
#include "display/edit/EditRedrawScope.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/CommandIds.h"
#include "ui/KeyIndicator.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <wx/caret.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

namespace bigedit {
EditMenuRunner& MenuRunner();
}

namespace bigeditinput {

// The pause between auto-scroll steps while the pointer is held outside the window:
// the fastest key repeat.
constexpr int kAutoScrollMs = 30;

// The lower bound keeps negative codes from counting. OnChar applies this to the Unicode value, so
// 27 is refused as text while 32, the space, is typed.
bool IsControlCode(int code)
{
    return (code >= 0 && code < 32) || code == 127;
}

} // namespace bigeditinput

// ---- keys ----

void BigEdit::OnKeyDown(wxKeyEvent& event)
{
    // In wxWidgets only a skipped key down goes on to become a character event, so a key handled
    // below does not reach OnChar.
    if (event.AltDown() || event.MetaDown() || !m_lay.buffer) {
        event.Skip();
        return;
    }
    m_wheelRemainder = 0;
    const bool shift = event.ShiftDown();
    const bool ctrl = event.ControlDown();
    const int key = event.GetKeyCode();
    EditLayout& lay = m_lay;
    // One row less than the view, so that a row of the old page stays in sight: 20 visible rows
    // give 19. The minimum of 1 keeps a one-row view moving.
    const int page = std::max(1, lay.visibleRows - 1);
    switch (key) {
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: {
        const bool down = key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
        EditRedrawScope scope(*this);
        // Under scroll lock the navigation keys call only the scrolling methods and leave out
        // MoveTo and MoveCaret. The cases below follow the same split.
        if (m_scrollLock) {
            if (!down && lay.topPos != 0)
                lay.ScrollRowsUp(page);
            else if (down && !(GetParamInt(PRM_Article_PageDownMode) != 0 && lay.IsEndRow(lay.LastVisibleRow())))
                lay.ScrollRowsDown(page);
        } else {
            const TextPos target = lay.PageTarget(down);
            if (!down && target == 0 && lay.topPos == 0)
                MoveTo(0, shift);
            else
                lay.MoveCaret(target, shift);
        }
        break;
    }
    case WXK_END:
    case WXK_NUMPAD_END: {
        EditRedrawScope scope(*this);
        if (m_scrollLock) {
            if (ctrl) {
                lay.LayoutUpTo(TextPos::EndOfText);
                lay.SetHScroll(0);
            } else {
                // The widest row's right end comes to the edge of the wrap width: a row 900 wide
                // in a width of 600 asks for a scroll of 300.
                lay.SetHScroll(lay.maxRowWidth - lay.wrapWidth);
            }
        } else if (ctrl) {
            lay.LayoutUpTo(TextPos::EndOfText);
            MoveTo(lay.buffer->EndPos(), shift);
        } else {
            // The caret is brought into view before its row is looked up. A row that starts at 40
            // with length 12 then puts the caret at 52.
            lay.EnsureCaretVisible();
            const int32_t row = lay.RowOf(lay.caret);
            MoveTo(lay.rows.RowStart(row) + lay.rows.RowLength(row), shift);
        }
        break;
    }
    case WXK_HOME:
    case WXK_NUMPAD_HOME: {
        EditRedrawScope scope(*this);
        if (m_scrollLock) {
            if (ctrl)
                lay.ScrollToThumb(0);
            lay.SetHScroll(0);
        } else if (ctrl) {
            MoveTo(0, shift);
        } else {
            lay.EnsureCaretVisible();
            MoveTo(lay.rows.RowStart(lay.RowOf(lay.caret)), shift);
        }
        break;
    }
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: {
        const int direction = key == WXK_LEFT || key == WXK_NUMPAD_LEFT ? -1 : 1;
        if (m_scrollLock) {
            SetHScroll(lay.hScroll + direction * lay.avgCharWidth);
            break;
        }
        EditRedrawScope scope(*this);
        const TextPos to = ctrl ? lay.buffer->MoveWord(lay.caret, direction) : lay.buffer->MoveChar(lay.caret, direction);
        MoveTo(to, shift);
        break;
    }
    case WXK_UP:
    case WXK_NUMPAD_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: {
        const int direction = key == WXK_UP || key == WXK_NUMPAD_UP ? -1 : 1;
        EditRedrawScope scope(*this);
        if (m_scrollLock) {
            if (direction < 0)
                lay.ScrollRowsUp(1);
            else
                lay.ScrollRowsDown(1);
        } else if (ctrl) {
            // Ctrl with Up or Down moves by words, just as Ctrl with Left or Right does.
            MoveTo(lay.buffer->MoveWord(lay.caret, direction), shift);
        } else {
            const TextPos to = lay.RowMoveTarget(direction);
            lay.MoveCaret(to, shift);
        }
        break;
    }
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT:
        // Shift is tested first, so Shift+Ctrl+Insert pastes. Only the plain key toggles
        // overwriting, and not in a read-only control.
        if (shift)
            RunEditCommand(CM_EDITPASTE);
        else if (ctrl)
            Copy();
        else if (!m_readOnly)
            m_overwrite = ToggleKeyIndicator(KEY_INDICATOR_OVERWRITE, PRM_Message_Overwrite, m_overwrite);
        break;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        RunEditCommand(shift ? CM_EDITCUT : CM_EDITDELETE);
        break;
    case WXK_F3:
        RunEditCommand(CM_EDITFINDNEXT);
        break;
    case WXK_SCROLL:
        if (!GetParamBool(PRM_View_DisableScrollLock))
            m_scrollLock = ToggleKeyIndicator(KEY_INDICATOR_SCROLL_LOCK, m_scrollLockParam, m_scrollLock);
        break;
    default:
        if (ctrl && shift && (key == '3' || key == '#')) {
            RunEditCommand(CM_EDITROT13);
            break;
        }
        // Keys not handled here leave before the spelling notice, which is meant for the handled
        // ones.
        event.Skip();
        return;
    }
    NotifySpelling();
}

// Sorts a character three ways: Backspace, Tab, Return and printable characters are typed into the
// layout, the other control codes run commands, and keys without a character are skipped. The
// control codes are dealt with before the read-only test, so Copy or Find works in a read-only
// control too.
void BigEdit::OnChar(wxKeyEvent& event)
{
    if (event.AltDown() || event.MetaDown() || !m_lay.buffer) {
        event.Skip();
        return;
    }
    const bool shift = event.ShiftDown();
    int code = event.GetKeyCode();
    // Code 10 is also that of Ctrl+J, so Ctrl+Enter ends up in the switch below and jumps to the
    // message instead of typing a line break.
    if (code == WXK_RETURN && event.ControlDown())
        code = 10;
    // Replaced after the Ctrl test above, so the keypad's Enter is a Return even with Ctrl held.
    if (code == WXK_NUMPAD_ENTER)
        code = 13;
    // A character beyond Latin-1 comes with no key code, only its Unicode value: it is
    // typed, not taken for a control key.
    const bool unicodeOnly = code == WXK_NONE && event.GetUnicodeKey() != WXK_NONE;
    // These must be picked out first: 8, 9, 13 and the missing key code 0 all lie below 32 and
    // would otherwise be taken for commands.
    if (code == WXK_BACK || code == WXK_TAB || code == WXK_RETURN || unicodeOnly) {
        // typed below
    } else if (code < 32 || code == 127) {
        switch (code) {
        case WXK_CONTROL_A:
            SelectAll();
            break;
        case WXK_CONTROL_C:
            Copy();
            break;
        case WXK_CONTROL_F:
            RunEditCommand(CM_EDITFIND);
            break;
        case WXK_CONTROL_G:
            RunEditCommand(CM_EDITFINDNEXT);
            break;
        case WXK_CONTROL_J:
            RunEditCommand(CM_JUMPTOMSG);
            break;
        case WXK_CONTROL_Q:
            RunEditCommand(shift ? CM_EDITPASTEQUOTESPECIAL : CM_EDITPASTEQUOTE);
            break;
        case WXK_CONTROL_R: {
            wxCommandEvent redo(wxEVT_MENU, CM_EDITREDO);
            OnRedo(redo);
            break;
        }
        case WXK_CONTROL_U:
            RunEditCommand(shift ? CM_COPYURL : CM_LAUNCHURL, shift);
            break;
        case WXK_CONTROL_V:
            RunEditCommand(CM_EDITPASTE);
            break;
        case WXK_CONTROL_X:
            RunEditCommand(CM_EDITCUT);
            break;
        case WXK_CONTROL_Z: {
            wxCommandEvent undo(wxEVT_MENU, CM_EDITUNDO);
            OnUndo(undo);
            break;
        }
        default:
            break;
        }
        // Each control code ends here, whether or not it ran a command: the event is passed on and
        // nothing is typed.
        event.Skip();
        return;
    }
    std::string bytes;
    if (code == WXK_BACK || code == WXK_TAB || code == WXK_RETURN) {
        bytes.assign(1, static_cast<char>(code));
    } else {
        // A key code of 32 or more may still belong to a key without text, such as a function key.
        // The Unicode value decides, and without a printable one the event is passed on.
        const wxChar unicode = event.GetUnicodeKey();
        if (unicode == WXK_NONE || bigeditinput::IsControlCode(static_cast<int>(unicode))) {
            event.Skip();
            return;
        }
        // The buffer holds ANSI text: a character the code page lacks arrives as the
        // page's '?', as the system hands such a key to a program of that page, and
        // the keys after it are typed as ever.
        bytes = WxToAnsi(wxString(unicode));
        if (bytes.empty())
            bytes = "?";
    }
    // The key is swallowed, not skipped: in a read-only control typing has no effect and goes no
    // further.
    if (m_readOnly)
        return;
    {
        // A character may take two bytes in a double-byte code page. Both are typed within one
        // redraw scope.
        EditRedrawScope scope(*this);
        for (char byte : bytes) {
            // The cast keeps bytes above 127 positive where char is signed: 0xE9 goes in as 233,
            // not as -23.
            m_lay.Type(static_cast<unsigned char>(byte), m_overwrite, &m_undo);
            if (!m_lay.lastTypeInPlace)
                ++m_layoutCount;
        }
    }
    NotifySpelling();
}

// Sets both ends of the selection directly in the layout, so the points that belong to them have
// to be updated before the caret is placed. An empty text is left alone, without a spelling
// notice.
void BigEdit::SelectAll()
{
    if (!m_lay.buffer || m_lay.buffer->IsEmpty())
        return;
    m_lay.anchor = m_lay.buffer->StartPos();
    m_lay.caret = m_lay.buffer->EndPos();
    m_lay.UpdatePoints();
    PlaceCaret();
    Refresh(false);
    NotifySpelling();
}

// ---- mouse ----

void BigEdit::OnLeftDown(wxMouseEvent& event)
{
    MouseDown(event, true);
}

void BigEdit::OnLeftUp(wxMouseEvent& event)
{
    MouseUp(event, true);
}

void BigEdit::OnRightDown(wxMouseEvent& event)
{
    SendActivateFrameEvent(this);
    MouseDown(event, false);
}

void BigEdit::OnRightUp(wxMouseEvent& event)
{
    MouseUp(event, false);
}

// Decides what a press begins: a pending drag if it falls on the selection and dragging is
// allowed, otherwise a mouse selection, or nothing, in which case the event is skipped. The two
// flags set here steer OnMouseMove, the timers and MouseUp, and at most one of them is set at a
// time.
void BigEdit::MouseDown(wxMouseEvent& event, bool left)
{
    m_wheelRemainder = 0;
    // Cleared on each press, so that a flag left from an earlier right click does not suppress the
    // menu of a later one.
    m_rightSelectedMenu = false;
    // A second button pressed during a selection or a pending drag starts nothing new.
    if (!m_lay.buffer || m_mouseSelecting || m_dragPending) {
        if (FindFocus() != this && GetParent())
            GetParent()->SetFocus();
        return;
    }
    if (FindFocus() != this)
        SetFocus();
    m_spellChecking = false;
    const wxPoint point = event.GetPosition();
    const TextPos pos = m_lay.PositionAtPoint(point, false);
    // The end of the selection is exclusive: with 10 to 20 selected, a press at 19 is inside and
    // one at 20 is outside.
    const bool inSelection = m_lay.HasSelection() && m_lay.SelectionStart() <= pos && pos < m_lay.SelectionEnd();
    const bool rightSelects = GetParamBool(PRM_Browser_RightButtonSelects);
    // The press may turn out to be a click or a drag, so the caret and selection stay as they are
    // until the pointer moves far enough, the timer fires or the button is released.
    if (GetParamBool(PRM_Browser_AllowEditDrag) && inSelection) {
        m_dragPending = true;
        m_dragWithLeft = left;
        m_dragStartPoint = point;
        if (!HasCapture())
            CaptureMouse();
        m_dragTimer.Start(left ? m_dragDelay : m_rightDragDelay);
    } else if (left || (rightSelects && !inSelection)) {
        m_mouseSelecting = true;
        if (!HasCapture())
            CaptureMouse();
        MoveCaretRepaint(pos, event.ShiftDown());
        Update();
    } else {
        event.Skip();
    }
}

// Ends a mouse selection and leaves the selected range alone. The capture is tested first because
// wxWidgets asserts when a window releases a mouse it has not captured.
void BigEdit::StopSelecting()
{
    m_mouseSelecting = false;
    m_autoScroll.Stop();
    if (HasCapture())
        ReleaseMouse();
}

// Serves both outcomes of a pending drag: MouseUp calls it when the press was only a click,
// StartDrag when the drag really begins.
void BigEdit::CancelPendingDrag()
{
    m_dragPending = false;
    m_dragTimer.Stop();
    if (HasCapture())
        ReleaseMouse();
}

// Completes what MouseDown began, going by its flags. The button released only decides between
// placing the caret and showing the menu.
void BigEdit::MouseUp(wxMouseEvent& event, bool left)
{
    const wxPoint point = event.GetPosition();
    if (m_mouseSelecting) {
        StopSelecting();
        if (!left) {
            m_rightSelectedMenu = true;
            ShowSpeedMenu(point);
        }
    } else if (m_dragPending) {
        // The press never became a drag. A left click now places the caret, which MouseDown had
        // put off; a right click shows the menu with the selection kept.
        CancelPendingDrag();
        if (left && m_lay.buffer) {
            MoveCaretRepaint(m_lay.PositionAtPoint(point, false), event.ShiftDown());
            Update();
        } else if (!left) {
            m_rightSelectedMenu = true;
            ShowSpeedMenu(point);
        }
    } else if (!left && GetParamBool(PRM_Browser_RightButtonSelects)) {
        m_rightSelectedMenu = true;
        ShowSpeedMenu(point);
    } else {
        event.Skip();
    }
}

// The capture is already gone here, so both gestures are ended by hand without the ReleaseMouse of
// StopSelecting and CancelPendingDrag.
void BigEdit::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_mouseSelecting = false;
    m_autoScroll.Stop();
    m_dragPending = false;
    m_dragTimer.Stop();
}

void BigEdit::OnLeftDouble(wxMouseEvent& event)
{
    DoubleClickWord(event.ShiftDown());
}

// Selects what WordAt finds at the caret and returns true only if the open command was run for a
// URL. That needs the answer 2, URLs shown highlighted or underlined, and the setting that lets a
// double click launch them.
bool BigEdit::DoubleClickWord(bool shift)
{
    NotifySpelling();
    if (!m_lay.buffer)
        return false;
    TextPos first = m_lay.caret, second;
    const int answer = m_lay.buffer->WordAt(first, second);
    if (answer == 0)
        return false;
    const EditOptions& o = m_lay.options;
    EditRedrawScope scope(*this);
    m_lay.anchor = std::min(first, second);
    m_lay.caret = std::max(first, second);
    if (answer == 2 && (o.highlightUrls || o.underlineUrls) && GetParamBool(PRM_URL_DblClkLaunches)) {
        // The URL is the selection the open command takes.
        m_lay.UpdatePoints();
        RunEditCommand(CM_LAUNCHURL, shift);
        return true;
    }
    // For a plain selection the ends go back to the order WordAt gave them, which the sorting
    // above may have reversed.
    m_lay.anchor = first;
    m_lay.caret = second;
    LayoutFromTop();
    m_lay.EnsureCaretVisible();
    return false;
}

void BigEdit::OnMouseMove(wxMouseEvent& event)
{
    const wxPoint point = event.GetPosition();
    if (m_dragPending) {
        // Either axis alone is enough, and the distance must be exceeded: with a minimum of 4, a
        // move of 4 pixels waits and one of 5 starts the drag.
        if (std::abs(point.x - m_dragStartPoint.x) > m_dragMinDist ||
            std::abs(point.y - m_dragStartPoint.y) > m_dragMinDist)
            StartDrag();
        return;
    }
    if (!m_mouseSelecting) {
        UpdateCursorAt(point);
        event.Skip();
        return;
    }
    m_autoScroll.Stop();
    const wxSize client = GetClientSize();
    // Coordinate 0 counts as outside, so scrolling still works when the window's edge lies on the
    // screen's edge and the pointer cannot go past it.
    const bool insideX = point.x > 0 && point.x <= client.x;
    const bool insideY = point.y > 0 && point.y <= client.y;
    if (insideX && insideY) {
        MoveCaretRepaint(m_lay.PositionAtPoint(point, false), true);
        Update();
        return;
    }
    // Held outside: the view scrolls and the selection grows on each timer step until
    // the next mouse event or the release.
    m_autoDx = m_autoDy = 0;
    // The vertical direction wins: beyond a corner the view scrolls by rows only, and sideways
    // scrolling waits until the pointer is level with the window.
    if (!insideY) {
        m_autoDy = point.y <= 0 ? -1 : 1;
        // The point is pinned to the first or last visible row, so the selection ends there
        // however far away the pointer is. With 20 rows of height 16 the last row gives 304.
        m_autoPoint = wxPoint(point.x, point.y <= 0 ? 0 : (m_lay.visibleRows - 1) * m_lay.lineHeight);
    } else {
        m_autoDx = point.x > 0 ? m_lay.avgCharWidth : -m_lay.avgCharWidth;
        m_autoPoint = wxPoint(point.x > 0 ? m_lay.leftMargin + m_lay.wrapWidth : m_lay.leftMargin, point.y);
    }
    // The first step is taken at once instead of after the timer's first pause.
    wxTimerEvent tick(m_autoScroll);
    OnAutoScroll(tick);
    if (m_mouseSelecting)
        m_autoScroll.Start(bigeditinput::kAutoScrollMs);
}

// Takes one auto-scroll step: scrolls first, then looks up the pinned point again. The same point
// now lies over other text, and extending the selection to it makes the selection grow. The timer
// stops itself when there is nothing more to reach.
void BigEdit::OnAutoScroll(wxTimerEvent&)
{
    EditLayout& lay = m_lay;
    if (!m_mouseSelecting || !lay.buffer) {
        m_autoScroll.Stop();
        return;
    }
    if (m_autoDx != 0) {
        if (m_autoDx > 0) {
            const int32_t row = lay.RowOf(lay.caret);
            // Scrolling right ends with the caret's row: in a row that starts at 40 with length
            // 12, a caret at 52 stops the timer.
            if (lay.caret - lay.rows.RowStart(row) >= lay.rows.RowLength(row)) {
                m_autoScroll.Stop();
                return;
            }
        }
        SetHScroll(lay.hScroll + m_autoDx);
        MoveCaretRepaint(lay.PositionAtPoint(m_autoPoint, false), true);
        Update();
        return;
    }
    if (m_autoDy < 0) {
        if (lay.caret == 0) {
            m_autoScroll.Stop();
            return;
        }
        wxPoint fixed = m_autoPoint;
        // In the first line the point moves to the left edge, so that the selection can reach
        // position 0 and the test above can stop the timer.
        if (lay.buffer->LineAt(lay.caret).start == 0)
            fixed.x = 0;
        EditRedrawScope scope(*this);
        lay.ScrollRowsUp(1);
        lay.MoveCaret(lay.PositionAtPoint(fixed, false), true);
    } else {
        if (lay.caret >= lay.buffer->EndPos()) {
            m_autoScroll.Stop();
            return;
        }
        EditRedrawScope scope(*this);
        lay.ScrollRowsDown(1);
        lay.MoveCaret(lay.PositionAtPoint(m_autoPoint, false), true);
    }
}

void BigEdit::OnMouseWheel(wxMouseEvent& event)
{
    if (!m_lay.buffer)
        return;
    // Fine wheels send parts of a notch, so the rest is carried over. With a delta of 120, three
    // turns of 50 add up to 150: one step is taken and 30 remain. Key presses, clicks and a focus
    // change clear the rest.
    m_wheelRemainder += event.GetWheelRotation();
    // At least 1, as the value is divided by below.
    const int delta = std::max(1, event.GetWheelDelta());
    const int n = m_wheelRemainder / delta;
    m_wheelRemainder -= n * delta;
    if (n == 0)
        return;
    // Ctrl scrolls by a page less one row, otherwise by the system's line count, limited to the
    // visible rows. Two steps of 3 lines make 6 rows.
    const int perUnit =
        event.ControlDown() ? m_lay.visibleRows - 1 : std::min(m_lay.visibleRows, event.GetLinesPerAction());
    const int rows = n * perUnit;
    EditRedrawScope scope(*this);
    if (rows > 0)
        m_lay.ScrollRowsUp(rows);
    else if (rows < 0)
        m_lay.ScrollRowsDown(-rows);
}

void BigEdit::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint point = event.GetPosition();
    if (point != wxDefaultPosition && m_rightSelectedMenu) {
        // The release of the right button showed the menu already.
        m_rightSelectedMenu = false;
        return;
    }
    // A menu asked for by keyboard carries no position and opens at the middle of the caret's row.
    // That point is already in client coordinates, whereas the mouse position is a screen position
    // and needs converting.
    if (point == wxDefaultPosition || point.x < 0 || point.y < 0)
        point = wxPoint(m_lay.caretPoint.x + m_lay.TextOriginX(), m_lay.CaretTop() + m_lay.lineHeight / 2);
    else
        point = ScreenToClient(point);
    ShowSpeedMenu(point);
}

// Takes a point in client coordinates. An installed runner comes before the main window, and the
// control's own popup is the last resort. The menu is owned here and is destroyed on return.
void BigEdit::ShowSpeedMenu(wxPoint point)
{
    std::unique_ptr<wxMenu> menu = GetSpeedMenu();
    if (!menu)
        return;
    if (const EditMenuRunner& runner = bigedit::MenuRunner()) {
        runner(*this, *menu, point);
        return;
    }
    if (auto* frame = dynamic_cast<PelboMainWinX*>(wxGetTopLevelParent(this)))
        frame->PopupSpeedMenu(menu.get(), frame->ScreenToClient(ClientToScreen(point)), false);
    else
        PopupMenu(menu.get(), point);
}

// ---- focus ----

void BigEdit::OnSetFocus(wxFocusEvent& event)
{
    // Skipped so that wxWidgets can do its own focus handling as well.
    event.Skip();
    m_wheelRemainder = 0;
    // Both modes are kept per control, so the indicators have to be set to this one's state
    // whenever it gains the focus.
    SetKeyIndicator(KEY_INDICATOR_SCROLL_LOCK, m_scrollLock);
    SetKeyIndicator(KEY_INDICATOR_OVERWRITE, m_overwrite);
    if (!m_focused) {
        m_focused = true;
        PlaceCaret();
        RefreshSelection();
    }
}

void BigEdit::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    if (m_focused) {
        m_focused = false;
        RefreshSelection();
    }
    // Sent on every loss of focus, even if the control was not marked as focused, with this
    // control as the event's source.
    wxCommandEvent lost(wxEVT_MENU, ID_LIST_FOCUS_CHANGED);
    lost.SetEventObject(this);
    ProcessWindowEvent(lost);
}

// ---- dragging out ----

void BigEdit::OnDragTimer(wxTimerEvent&)
{
    // Holding the button still for the whole delay starts the drag too, without any movement.
    if (m_dragPending)
        StartDrag();
    else
        m_dragTimer.Stop();
}

void BigEdit::StartDrag()
{
    // The timer and the capture are given up before the drag runs, so neither can interfere with
    // it.
    CancelPendingDrag();
    if (!m_lay.buffer || !m_lay.HasSelection())
        return;
    int allowed = DROPEFFECT_COPY;
    std::unique_ptr<wxDataObject> data(CreateDragData(allowed));
    int result = DROPEFFECT_NONE;
    if (data)
        result = RunDrag(this, *data, allowed);
    EndEditDrag();
    // A move leaves the removal of the source text to this side. A drop back into the same control
    // reports a copy, see OnDrop, so the text is not deleted a second time here.
    if ((result & DROPEFFECT_MOVE) && !m_readOnly) {
        if (EditCommandHandler* handler = GetEditCommandHandler())
            handler->DeleteSelection(*this);
    }
}

// ---- dropping in ----

bool BigEdit::OnEnter(const DropData& data, int keyState, wxPoint point, int& effect)
{
    // Text wins when the data offers both text and files.
    if (data.HasText())
        m_dropFiles = false;
    else if (data.HasFiles())
        m_dropFiles = true;
    else
        return false;
    // Remembered now because the button is already up at the drop, where the key state may no
    // longer show it.
    m_dropWithRight = (keyState & DRAGKEY_RBUTTON) != 0;
    // The view as it was before the drag scrolled it, for RestoreDropView.
    m_savedTopPos = m_lay.topPos;
    m_savedHScroll = m_lay.hScroll;
    m_indicatorShown = false;
    OnOver(keyState, point, effect);
    return true;
}

// The mark is two pixels wide and one row high, placed relative to the top row: row 12 under top
// row 10 with height 16 starts at 32.
wxRect BigEdit::DropMarkRect(RowPoint point) const
{
    return wxRect(point.x + m_lay.TextOriginX(), static_cast<int>(point.row - m_lay.topRow) * m_lay.lineHeight, 2,
                  m_lay.lineHeight);
}

// Invalidates the old mark's place before the new point replaces it, since the old rectangle is
// worked out from the stored point. Update then paints both at once.
void BigEdit::ShowDropMark(bool show, RowPoint point)
{
    if (m_indicatorShown) {
        m_indicatorShown = false;
        RefreshRect(DropMarkRect(m_indicatorPoint), false);
    }
    if (show) {
        m_indicatorShown = true;
        m_indicatorPoint = point;
        RefreshRect(DropMarkRect(point), false);
    }
    Update();
}

void BigEdit::OnOver(int keyState, wxPoint point, int& effect)
{
    if (!m_lay.buffer) {
        effect = DROPEFFECT_NONE;
        return;
    }
    const int zone = m_dropTarget ? m_dropTarget->GetScrollZone(point) : DROPZONE_NONE;
    // The mark is removed before scrolling, as its rectangle depends on the current top row and
    // horizontal scroll and would afterwards be worked out for the wrong place.
    if (zone >= DROPZONE_LEFT) {
        if (m_indicatorShown)
            ShowDropMark(false, m_indicatorPoint);
        EditRedrawScope scope(*this);
        if (zone == DROPZONE_TOP)
            m_lay.ScrollRowsUp(1);
        else if (zone == DROPZONE_BOTTOM && !m_lay.IsEndRow(m_lay.LastVisibleRow()))
            m_lay.ScrollRowsDown(1);
        else if (zone == DROPZONE_LEFT)
            m_lay.SetHScroll(m_lay.hScroll - m_lay.avgCharWidth);
        else if (zone == DROPZONE_RIGHT)
            m_lay.SetHScroll(m_lay.hScroll + m_lay.avgCharWidth);
    }
    const TextPos pos = m_lay.PositionAtPoint(point, true);
    const RowPoint p = m_lay.PointOfPosition(pos);
    if (!m_indicatorShown || m_indicatorPoint != p)
        ShowDropMark(true, p);
    // On entry effect holds what the source allows, on return what would happen. Ctrl, files or a
    // source that allows no move make it a copy.
    const bool copy = (keyState & DRAGKEY_CONTROL) || m_dropFiles || !(effect & DROPEFFECT_MOVE);
    effect = copy ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    if (zone != DROPZONE_NONE)
        effect |= DROPEFFECT_SCROLL;
}

void BigEdit::RestoreDropView()
{
    if (m_indicatorShown)
        ShowDropMark(false, m_indicatorPoint);
    if (!m_lay.buffer)
        return;
    EditRedrawScope scope(*this);
    // Nothing is laid out again if the top row still contains the saved position; only the
    // horizontal scroll is put back.
    if (m_lay.rows.Count() == 0 || !m_lay.rows.RowRange(m_lay.topRow).Contains(m_savedTopPos)) {
        m_lay.topPos = m_savedTopPos;
        LayoutFromTop();
    }
    m_lay.SetHScroll(m_savedHScroll);
}

void BigEdit::OnLeave()
{
    RestoreDropView();
}

// Collects the facts of the drop in members, because the action may come from the drop menu
// through OnDropMenu and not directly from here. DropAction or DropOnOwner sets m_dropDone, which
// decides the focus, the effect reported and whether the old view is restored.
bool BigEdit::OnDrop(const DropData& data, int keyState, wxPoint point, int& effect)
{
    if (!m_lay.buffer || m_readOnly) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    m_dropPos = m_lay.PositionAtPoint(point, true);
    if (m_indicatorShown)
        ShowDropMark(false, m_indicatorPoint);
    m_dropMoveAllowed = (effect & DROPEFFECT_MOVE) && !m_dropFiles;
    m_dropCopyAllowed = (effect & DROPEFFECT_COPY) != 0;
    m_dropHasFiles = data.HasFiles();
    // Points to the caller's data and is cleared again below; OnDropMenu ignores commands while it
    // is null.
    m_dropData = &data;
    m_dropDone = false;
    m_dropCopyChosen = false;
    m_dropFromSelf = false;
    // An empty source range at the drop point stands for text that comes from elsewhere.
    m_dropSourceStart = m_dropPos;
    m_dropSourceLength = 0;
    std::string bytes;
    EditDragRecord record;
    if (data.GetPrivate(bytes) && FindEditDrag(bytes, this, record)) {
        // A drag out of this control: its range, as far as the text still reaches.
        const int32_t end = m_lay.buffer->EndPos();
        // With a text of 100 and a recorded range of 30 from 90, the start stays 90 and the length
        // is cut to 10.
        const int64_t start = std::clamp<int64_t>(record.start, 0, end);
        const int64_t length = std::clamp<int64_t>(record.length, 0, end - start);
        m_dropFromSelf = true;
        m_dropSourceStart = static_cast<int32_t>(start);
        m_dropSourceLength = static_cast<int32_t>(length);
    }
    const bool copy = (keyState & DRAGKEY_CONTROL) || m_dropFiles || !m_dropMoveAllowed;
    const bool right = m_dropWithRight || (keyState & DRAGKEY_RBUTTON);
    // Dropping a range onto itself moves nothing: it counts as a click, which places the caret or
    // shows the menu, and as done.
    if (m_dropSourceLength > 0 && m_dropSourceStart <= m_dropPos &&
        m_dropPos < m_dropSourceStart + m_dropSourceLength) {
        if (right)
            ShowSpeedMenu(point);
        else
            MoveCaretRepaint(m_dropPos, false);
        m_dropDone = true;
    } else if (!right || !m_dragDropMenu) {
        DropAction(copy, (keyState & DRAGKEY_SHIFT) != 0, (keyState & DRAGKEY_CONTROL) != 0);
    } else {
        // Relies on the drop commands having consecutive ids; ids without an entry in the menu are
        // passed over.
        for (int id = CM_DROPMOVE; id <= CM_DROPCOPYQUOTESPECIAL; ++id)
            if (m_dragDropMenu->FindItem(id))
                m_dragDropMenu->Enable(id, IsDropEntryEnabled(id));
        if (const EditMenuRunner& runner = bigedit::MenuRunner())
            runner(*this, *m_dragDropMenu, point);
        else
            PopupMenu(m_dragDropMenu.get(), point);
    }
    m_dropData = nullptr;
    if (m_dropDone) {
        if (wxWindow* parent = GetParent())
            parent->SetFocus();
        SetFocus();
        // A drag from this control is reported as a copy even when the text was moved, so that
        // StartDrag does not delete the selection afterwards.
        effect = m_dropFromSelf || m_dropCopyChosen ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    } else {
        RestoreDropView();
        effect = DROPEFFECT_NONE;
    }
    return m_dropDone;
}

// Used twice: to grey the menu entries and again in OnDropMenu before a command is carried out.
bool BigEdit::IsDropEntryEnabled(int id) const
{
    switch (id) {
    case CM_DROPMOVE:
    case CM_DROPMOVEQUOTE:
    case CM_DROPMOVEQUOTESPECIAL:
        return m_dropMoveAllowed;
    case CM_DROPCOPY:
    case CM_DROPCOPYQUOTE:
    case CM_DROPCOPYQUOTESPECIAL:
        return m_dropCopyAllowed;
    case CM_DROPTOOWNER:
        return m_dropHasFiles;
    case CM_DROPCANCEL:
        return true;
    default:
        return false;
    }
}

void BigEdit::OnDropMenu(wxCommandEvent& event)
{
    if (!m_dropData || !IsDropEntryEnabled(event.GetId()))
        return;
    switch (event.GetId()) {
    case CM_DROPMOVE:
        DropAction(false, false, false);
        break;
    case CM_DROPCOPY:
        DropAction(true, false, false);
        break;
    case CM_DROPMOVEQUOTE:
        DropAction(false, true, false);
        break;
    case CM_DROPCOPYQUOTE:
        DropAction(true, true, false);
        break;
    case CM_DROPMOVEQUOTESPECIAL:
        DropAction(false, true, true);
        break;
    case CM_DROPCOPYQUOTESPECIAL:
        DropAction(true, true, true);
        break;
    case CM_DROPTOOWNER:
        // Files given to the owner are reported as copied, so the source is not told to remove
        // them.
        m_dropCopyChosen = true;
        m_dropDone = DropOnOwner(*m_dropData);
        break;
    default:
        break;
    }
}

// Carries out the drop through the command handler, replacing the text of the source range when
// moving within this control. It needs the members OnDrop has set.
void BigEdit::DropAction(bool copy, bool quote, bool chosenPrefix)
{
    bool atEnd = false;
    // The end marker is turned into a real position for the insertion, and atEnd tells the handler
    // that the drop was past the text.
    if (m_dropPos == TextPos::EndOfText) {
        m_dropPos = m_lay.buffer->EndPos();
        atEnd = true;
    }
    // A copy empties the source range, so the handler is given no original text to remove.
    if (copy) {
        m_dropSourceStart = m_dropPos;
        m_dropSourceLength = 0;
    }
    m_dropCopyChosen = copy;
    EditCommandHandler* handler = GetEditCommandHandler();
    // Without a handler or data the drop counts as not done, and OnDrop then restores the view.
    m_dropDone = handler && m_dropData &&
                 handler->InsertData(*this, m_dropPos, m_dropSourceStart, m_dropSourceLength, *m_dropData, quote,
                                     chosenPrefix, atEnd);
}
