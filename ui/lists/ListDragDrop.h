// Dragging rows between lists without the system's drag and drop: the source list
// keeps the mouse captured and sends ListBrowserDragDropEvents through the program's
// window tree; every list is a possible target and asks its model whether it takes
// the payload, and where.
//
//   EVT_LIST_DRAG_OVER   the pointer moved; to windows in the tree until one handles
//                        it or lies under the pointer
//   EVT_LIST_DRAG_LEAVE  the pointer left the window that handled the last over
//                        event; to that window only
//   EVT_LIST_DRAG_END    the drag ended, dropped or not; to every window
//   EVT_LIST_DROP        the button was released; as an over event
#pragma once

#include "ui/lists/ListIterator.h"

#include <wx/cursor.h>
#include <wx/event.h>

class ListBrowserDragDropEvent : public wxEvent {
public:
    ListBrowserDragDropEvent(wxEventType type = wxEVT_NULL, DragDropInfo* info = nullptr)
        : wxEvent(0, type), m_info(info)
    {
    }
    wxEvent* Clone() const override { return new ListBrowserDragDropEvent(*this); }
    DragDropInfo* GetInfo() const { return m_info; }

private:
    DragDropInfo* m_info;  // not owned
};

wxDECLARE_EVENT(EVT_LIST_DRAG_OVER, ListBrowserDragDropEvent);
wxDECLARE_EVENT(EVT_LIST_DRAG_LEAVE, ListBrowserDragDropEvent);
wxDECLARE_EVENT(EVT_LIST_DRAG_END, ListBrowserDragDropEvent);
wxDECLARE_EVENT(EVT_LIST_DROP, ListBrowserDragDropEvent);

// Walks the children of window, first child first, each followed by its own
// children: a child that handles the event is recorded in handler, and for over and
// drop events the walk stops there, or at the first child whose client area holds
// the event's point (nothing behind it can be under the pointer). End events reach
// every window; over and drop events pass hidden windows by. True when the walk
// stopped.
bool DispatchListDragEvent(wxWindow* window, ListBrowserDragDropEvent& event, wxWindow*& handler);

// The eight drag cursors, shared by every list: loaded from the archive when the
// first list is made and freed with the last.
class ListDragCursors {
public:
    // Index bits: 1 copy, 2 several rows, 4 no target under the pointer.
    static constexpr int kCount = 8;
    static int IndexOf(bool overTarget, bool several, bool copy)
    {
        return (overTarget ? 0 : 4) | (several ? 2 : 0) | (copy ? 1 : 0);
    }
    // "CURSOR_DRAGONEM" ... "CURSOR_DRGMULCX".
    static const char* Name(int index);
    static void AddUser();
    static void Release();
    // The cursor of the index (a stock cursor when the archive lacks the picture).
    static const wxCursor& Get(int index);
};
