// The list's keyboard: moving the current row and the selection, scroll lock, typing
// ahead to a row.
#include "ui/lists/ListBrowser.h"

#include "settings/Params.h"

#include <utility>

namespace listbrowser {

// The hook is a local static, so it is built at the first call, and it is returned by reference so
// that SetBeepHook can swap it in place. All lists share it.
std::function<void()>& BeepHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace listbrowser

// Hands back the previous hook so that a caller can put it back later. An empty function brings
// wxBell back.
std::function<void()> ListBrowser::SetBeepHook(std::function<void()> hook)
{
    return std::exchange(listbrowser::BeepHook(), std::move(hook));
}

// Returns whether the key was used. On false OnKeyDown skips the event, which lets the key go on
// to become a character for OnChar.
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
    // With no rows there is nowhere to move, so keys count as used, except the space, which may
    // still become a typed character.
    if (count <= 0)
        return key != WXK_SPACE && key != WXK_NUMPAD_SPACE;

    // The step for scroll lock, in rows. With 10 rows to a page it is 9 or -9, so one row of the
    // old page stays in view.
    int lockStep = 0;
    bool lockKey = true;
    switch (key) {
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: lockStep = m_pageRows - 1; break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: lockStep = 1 - m_pageRows; break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: lockStep = 1; break;
    case WXK_UP: case WXK_NUMPAD_UP: lockStep = -1; break;
    default: lockKey = false; break;
    }
    // Under scroll lock these keys move the view and leave the current row alone. Home, End and
    // Space are not among them and work as usual.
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
        // One row less than a page, held inside the list: with 100 rows and a page of 10, row 95
        // gives min(99, 104) = 99.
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
        // Here Ctrl means "the end of the whole list". It is cleared so that the selection still
        // follows at the bottom, where Ctrl would otherwise prevent that.
        if (ctrl) {
            it.current = count - 1;
            ctrl = false;
        } else {
            // Plain End goes to the last row of the page: top 20 with a page of 10 gives row 29.
            // That row is already in view, so nothing needs scrolling.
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
        // Space selects when neither type-ahead nor the space action claims it, or when Ctrl or
        // Shift is held.
        if (!(m_typeAhead || m_spaceAction) || ctrl || shift) {
            ApplySelection(ctrl, shift);
            EnsureCurrentVisible(true);
            EndUpdate(true, true, true);
            return true;
        }
        // Each return after BeginUpdate needs its own EndUpdate, even when nothing has changed.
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
    // With Ctrl still set only the current row moves and the selection stays as it was.
    if (!ctrl)
        ApplySelection(false, shift);
    EndUpdate(true, true, true);
    return true;
}

// The order of the tests is the order of precedence: a running drag comes before everything but
// Alt and Meta, then the empty list, Enter, Backspace while typing ahead, and last the navigation
// keys.
bool ListBrowser::HandleKey(int key, int modifiers)
{
    // Drops the part of a wheel notch left over, so that it does not count towards a later turn.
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
    // Searches again with the shortened prefix. Once the prefix is empty, SearchPrefix goes back
    // to the row where typing began.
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
    // Must be noted before the first character moves the current row, as this is the row Backspace
    // returns to.
    if (m_prefix.empty())
        m_prefixStartRow = m_iterator->current;
    m_prefix.push_back(char(code));
    SearchPrefix((modifiers & wxMOD_SHIFT) != 0);
}

// Moves to the row that matches m_prefix and selects it. Both typing and Backspace end up here.
void ListBrowser::SearchPrefix(bool shift)
{
    ListIterator& it = *m_iterator;
    int target = m_prefix.empty() ? m_prefixStartRow : it.FindRowByPrefix(m_prefix);
    // A typed character that leads to no row is taken back, so the next one extends the prefix
    // that last matched: if "ab" is found and "abx" is not, the prefix is "ab" again.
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

// The counterpart of the drag branch in HandleKey: releasing Ctrl turns the copy back into a move,
// and other releases are swallowed until the drag is over.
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
    // Repeats the tests of HandleChar because that method returns nothing: a character it would
    // ignore has to be skipped here to reach other handlers.
    if (m_typeAhead && code >= 32 && code <= 255 && !event.AltDown())
        HandleChar(code, event.GetModifiers());
    else
        event.Skip();
}
