// The model side of a virtual list: the row count, the cursor rows, the selection and
// the notices a list sends to the pane that owns the rows. A ListBrowser keeps no rows
// of its own; it reads and writes these fields inside its update bracket.
#pragma once

#include "base/BitSet.h"
#include "base/RowMap.h"

#include <algorithm>
#include <string>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

class ListBrowser;
class wxWindow;

// Base of drag payloads; panes derive their own with the dragged data.
class DragDropInfo {
public:
    DragDropInfo() = default;
    virtual ~DragDropInfo() = default;

    ListBrowser* GetSource() const { return m_source; }
    wxPoint GetPoint() const { return m_point; }  // in screen coordinates
    bool IsCopyAllowed() const { return m_copyAllowed; }

    // Sends an event of the type (ListDragDrop.h) for a pointer at the source's client
    // point through the main window's tree and returns the window that handled it, or
    // null. An over event handled by another window than the last one first tells
    // the last one that the pointer left it.
    wxWindow* Dispatch(wxEventType type, ListBrowser* source, const wxPoint& clientPoint, bool copy);

    ListBrowser* m_source = nullptr;
    // Weak: a target may be destroyed while the drag goes on.
    wxWeakRef<wxWindow> m_lastTarget;
    wxPoint m_point{0, 0};
    bool m_copy = false;
    bool m_copyAllowed = false;
};

class ListIterator {
public:
    ListIterator();
    virtual ~ListIterator() = default;

    virtual int GetRowCount();
    virtual void OnCurrentChanged() {}
    virtual void OnScrolled() {}
    virtual bool OnRowAction(int action, int modifier, int row, const wxPoint& point);
    virtual bool OnWheel(int rotation);
    virtual DragDropInfo* CreateDragDropInfo(int row);
    virtual bool CanAcceptDrop(DragDropInfo* info);
    virtual bool CanDropAt(int row, const wxPoint& point, DragDropInfo* info, bool& repaint);
    virtual bool Drop(int row, const wxPoint& point, DragDropInfo* info);
    virtual void OnDragEnd(DragDropInfo* info);
    virtual int FindRowByPrefix(const std::string& typed);
    virtual int CountRows() = 0;

    void Reset();
    BitSet GetSelection();
    int GetSelectedCount();
    int GetFocusRow() const { return pendingRestore ? savedCurrent : current; }
    int GetCurrentRow() { return GetRowCount() <= 0 ? -1 : GetFocusRow(); }
    int GetCursorRow() { return GetRowCount() <= 0 ? -1 : current; }

    // A list's change notice reaches the model first; only kind 1 (rows inserted or
    // removed, map = old-to-new numbering) recounts and moves the cursor rows.
    void OnRowsChanged(int kind, const RowMap* map, int pageRows);
    // Moves the cursor rows and the selection through map; a current row that was
    // visible stays visible, and a selected current row stays selected.
    void RemapRows(const RowMap& map, int pageRows, int oldCount, int& cur, int& tp,
                   int& anc, BitSet& sel);

    BitSet selection;
    int cachedCount = -1;
    int current = 0;
    int anchor = 0;
    int top = 0;
    BitSet savedSelection;
    int savedCurrent = 0;
    int savedAnchor = 0;
    int savedTop = 0;
    bool pendingRestore = false;
};
