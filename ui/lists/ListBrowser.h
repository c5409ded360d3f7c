// The owner-drawn virtual list behind every list pane. It keeps no rows: the model
// (ListIterator) holds the count, cursor rows and selection, the painter (ListPainter)
// measures and draws rows. The list owns the geometry, the repaint bookkeeping and the
// interaction state. Every change of the top row, the current row or the selection runs
// inside an update bracket (BeginUpdate ... EndUpdate) that repaints only the runs of
// rows that changed and moves the pixels of rows that stay visible when it scrolls.
// The toolkit keeps no pixels across a scroll (it invalidates the whole window) and
// repaints the strip under its overlay scroll bar while that fades, so the list keeps
// the rows it drew in a bitmap of its own: a paint copies the rows it holds as they
// look now and draws only rows that scrolled in or changed. Whatever changes what a
// row shows must ask the list for a repaint (Refresh, RefreshRect, a change notice).
#pragma once

#include "base/BitSet.h"
#include "ui/CommandIds.h"
#include "ui/lists/ListIterator.h"
#include "ui/lists/ListPainter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/timer.h>

class ListBrowserDragDropEvent;
class ParamsChangedEvent;

// Row actions reported to the model through ListIterator::OnRowAction.
enum ListRowAction {
    LIST_ACTION_PRESS = 0,
    LIST_ACTION_DOUBLECLICK = 1,
    LIST_ACTION_RIGHT = 2,
    LIST_ACTION_RIGHT_DOUBLECLICK = 3,
    LIST_ACTION_MIDDLE_PRESS = 4,
    LIST_ACTION_MIDDLE_RELEASE = 6,
    LIST_ACTION_ENTER = 7,
    LIST_ACTION_SPACE = 8,
};

// The command a list sends through its own handler after it gained or lost the focus,
// so that the enclosing pane updates its active state.
constexpr int ID_LIST_FOCUS_CHANGED = 20218;
// Select All.
constexpr int ID_LIST_SELECT_ALL = CM_EDITSELECTALL;

class ListBrowser : public wxControl {
public:
    ListBrowser(wxWindow* parent, long style, ListIterator* iterator, ListPainter* painter,
                bool dragSource = false, bool allowCopy = false, bool typeAhead = false,
                bool spaceAction = false);
    ~ListBrowser() override;

    // Holds the active look (selected colours although the focus is elsewhere) while
    // a command works on the selection away from the list.
    class ActiveLook {
    public:
        explicit ActiveLook(ListBrowser* list) : m_list(list) { m_list->SetActiveLook(true); }
        ~ActiveLook() { m_list->SetActiveLook(false); }
        ActiveLook(const ActiveLook&) = delete;
        ActiveLook& operator=(const ActiveLook&) = delete;

    private:
        ListBrowser* m_list;
    };

    void SetIterator(ListIterator* iterator);
    ListIterator* GetIterator() const { return m_iterator; }
    ListPainter* GetPainter() const { return m_painter; }
    void UpdateRowMetrics();
    void Relayout() { UpdateRowMetrics(); }
    // kind 0: row arg changed; kind 1: rows inserted or removed, map is the old-to-new
    // numbering; kind 2: repaint everything.
    void OnListChanged(ListIterator* iterator, int kind, int arg, const RowMap* map = nullptr);

    wxRect GetRowRect(int row);
    int GetRowCount() { return m_iterator->GetRowCount(); }
    int GetCurrentRow() { return m_iterator->GetCurrentRow(); }
    int GetRowHeight() const { return m_rowHeight; }
    int GetCharWidth() const { return m_charWidth; }
    int GetVisibleRows() const { return m_visibleRows; }
    int GetPageRows() const { return m_pageRows; }
    int GetTopRow() const { return m_iterator->top; }
    bool IsScrollLock() const { return m_scrollLock; }
    void SetScrollLock(bool on) { m_scrollLock = on; }
    const std::string& GetTypeAheadPrefix() const { return m_prefix; }
    void SetActiveLook(bool on);
    // At most one row selected: Ctrl and Shift extend nothing, Select All is off.
    void SetSingleSelection(bool on) { m_singleSelection = on; }
    bool IsSingleSelection() const { return m_singleSelection; }

    // The update bracket.
    void BeginUpdate();
    void InvalidateRow(int row);
    void EndUpdate(bool currentChanged, bool updateNow, bool resetTypeAhead);

    void SetCurrentRow(int row, bool notifyCurrent = true, bool keepSelection = false,
                       bool keepMargin = true, int newTop = -1);
    void MoveCurrent(bool down);
    void KeepTemporarySelection();
    void SelectAll();
    void RepaintSelection();
    void ScrollBy(int n);
    void EnsureCurrentVisible(bool keepMargin);
    bool ApplySelection(bool ctrl, bool shift);

    // Input, as the event handlers pass it on (public so that panes and tests can drive
    // the list without synthesising toolkit events).
    bool HandleNavigationKey(int key, bool ctrl, bool shift);
    bool HandleKey(int key, int modifiers);
    void HandleChar(int code, int modifiers);
    void HandlePress(const wxPoint& pt, bool isLeft, int modifiers);
    void HandleMotion(const wxPoint& pt, int modifiers);
    bool HandleKeyUp(int key, int modifiers);
    void HandleLeftRelease(const wxPoint& pt, int modifiers);
    void HandleRightPress(const wxPoint& pt, int modifiers);
    void HandleRightRelease(const wxPoint& pt, int modifiers);
    void HandleWheel(int rotation, int delta, int linesPerAction, bool ctrl);
    void HandleScrollEvent(wxEventType type, int position);
    int RowAt(int y);
    bool IsPressed() const { return m_pressed; }
    bool IsAutoScrolling() const { return m_autoScroll.IsRunning(); }

    // The step of auto-scrolling while the pointer is held outside the list (the
    // keyboard repeat interval, in milliseconds); tests shorten it.
    static void SetAutoScrollInterval(int ms);
    static int GetAutoScrollInterval();
    // The information beep of a type-ahead search that finds nothing (wxBell by default).
    static std::function<void()> SetBeepHook(std::function<void()> hook);
    // Shows the scroll-lock state in the main window's indicator; installed by the shell.
    static std::function<void(bool)> SetScrollLockIndicator(std::function<void(bool)> hook);

    // Every repaint request of the list (RefreshRect too) also drops the kept pixels of
    // the rows it covers: what asks for a repaint may have changed what a row shows.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

    // Dragging rows to other lists (ListDragDrop.h). Source side: a drag starts when
    // the pointer leaves the start square of a press on the selection; it ends at the
    // release (after the drop), at Escape (command 20384), or when the press is lost.
    bool IsDragging() const { return m_dragInfo != nullptr; }
    DragDropInfo* GetDragInfo() const { return m_dragInfo.get(); }
    // Sends the end event to every window and frees the payload.
    void EndDrag();
    // The cursor form shown for the drag (ListDragCursors index), -1 before any.
    int GetDragCursorIndex() const { return m_dragCursor; }
    // Target side: the row that shows the drop mark (the row count: after the last
    // row), -1 for none. Also used by drop targets of the system's drag and drop.
    int GetDropRow() const { return m_dropRow; }
    void SetDropRow(int row, bool force);
    void ClearDropRow();
    void SaveTopForDrop();
    // Takes the drop mark away and scrolls back to the top row the list had before
    // a drag scrolled it.
    void RestoreAfterDrop();
    bool IsDropScrolling() const { return m_dropScroll.IsRunning(); }


private:
    void RecomputePage(int height);
    void UpdateScrollBar();
    void NotifyCurrentChanged() { m_iterator->OnCurrentChanged(); }
    void NotifyScrolled() { m_iterator->OnScrolled(); }
    void ResetTypeAhead() { m_prefix.clear(); }
    void SearchPrefix(bool shift);
    void ExtendDragSelection();
    void StartAutoScroll(int direction);
    void StopAutoScroll();
    void AutoScrollStep();
    void EndPress();
    void FocusForPress();
    void ShowScrollLock();
    void SendFocusChanged();

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    // Draws the rows [first, last] of the page (offsets from the top row) into the kept
    // bitmap where it does not hold them already as they look now, then copies the
    // columns [x, x + width) of them to the window.
    void PaintRows(wxDC& dc, int x, int width, int first, int last);
    void ForgetKeptRows(int firstRow, int lastRow);
    void ForgetKeptRows();
    // Takes the theme's font and colours where the list has none of its own.
    void KeepThemeLook();
    void OnEraseBackground(wxEraseEvent&) {}
    void OnScroll(wxScrollWinEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnRightDClick(wxMouseEvent& event);
    bool MiddleButtonIsOurs(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnUpdateSelectAll(wxUpdateUIEvent& event);
    void OnAutoScrollTimer(wxTimerEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnCancelCommand(wxCommandEvent& event);
    void StartDrag(int modifiers);
    void DispatchDrag(wxEventType type, const wxPoint& pt);
    void SetDragCursor();
    // -1 or +1 when a drag pointer at the client point asks this list to scroll; 0
    // otherwise.
    int DropScrollDirection(const wxPoint& client);
    void StopDropScroll();
    void OnDragOver(ListBrowserDragDropEvent& event);
    void OnDragLeave(ListBrowserDragDropEvent& event);
    void OnDragEnd(ListBrowserDragDropEvent& event);
    void OnDrop(ListBrowserDragDropEvent& event);
    void OnDropScrollTimer(wxTimerEvent& event);
    // The rows' texts and the current row's as the list's accessible description and
    // name, a moment after the list was painted (a list may be repainted often).
    void ScheduleAccessibleText();
    void UpdateAccessibleText();

    ListIterator* m_iterator;
    ListPainter* m_painter;
    int m_rowHeight = 1;
    int m_charWidth = 1;
    int m_visibleRows = 0;
    int m_pageRows = 1;
    bool m_scrollLock = false;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_inDispatch = false;
    int m_dropRow = -1;
    int m_dropSavedTop = -1;
    bool m_dragMulti = false;
    bool m_dragCopy = false;
    bool m_dragOverTarget = false;
    bool m_dragCopyAllowed = false;
    int m_dragCursor = -1;
    std::unique_ptr<DragDropInfo> m_dragInfo;
    bool m_dragSelect = false;
    bool m_dragValue = false;
    bool m_clickConsumed = false;
    bool m_shiftExtended = false;
    wxRect m_dragStartRect;
    int m_pressedRow = -1;
    bool m_focused = false;
    bool m_activeLook = false;
    BitSet m_snapshot;
    int m_savedTop = 0;
    int m_savedCurrent = 0;
    bool m_dragSource;
    bool m_allowCopy;
    bool m_typeAhead;
    std::string m_prefix;
    int m_prefixStartRow = 0;
    bool m_pressIsLeft = false;
    int m_wheelRest = 0;
    bool m_wheelUsed = false;
    bool m_spaceAction;
    bool m_singleSelection = false;
    bool m_metricsValid = false;
    // The rows last drawn, one slot of a row's height each: row r lives in slot
    // r % slots, so a scroll moves no pixels inside the bitmap. Each slot remembers its
    // row (-1: none) and the look it was drawn with (current, selected, drop, active).
    wxBitmap m_keptRows;
    wxSize m_keptSize;
    std::vector<int> m_slotRow;
    std::vector<uint8_t> m_slotLook;
    // Which of the font and colours are the theme's, taken by KeepThemeLook.
    bool m_themeFont = false;
    bool m_themeForeground = false;
    bool m_themeBackground = false;
    // Set while the update bracket asks to repaint rows whose look alone changed.
    bool m_lookRefresh = false;
    wxTimer m_autoScroll;
    int m_autoScrollDirection = 0;
    // Scrolling a drop target while a drag pointer rests just above or below it; the
    // payload is that of the drag going on, forgotten at its end event.
    wxTimer m_dropScroll;
    wxTimer m_accessibleTimer;
    std::string m_accessibleName;
    std::string m_accessibleRows;
    DragDropInfo* m_dropScrollInfo = nullptr;

    wxDECLARE_EVENT_TABLE();
};
