/*
 * Routes a list drag as events through the window tree and keeps one shared set of drag cursors.
 * Dispatch stores source, position and copy state in the payload, then DispatchListDragEvent walks
 * down from the top window until a handler or the window under the pointer ends the walk. Over
 * events also update the remembered target, from which the leave notice follows. The cursors live
 * in one array governed by a user count, so AddUser and Release must be called in pairs.
 */
#include "ui/lists/ListDragDrop.h"

#include "ui/ResourceBitmap.h"
#include "ui/lists/ListBrowser.h"

#include <array>
#include <memory>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/window.h>

wxDEFINE_EVENT(EVT_LIST_DRAG_OVER, ListBrowserDragDropEvent);
wxDEFINE_EVENT(EVT_LIST_DRAG_LEAVE, ListBrowserDragDropEvent);
wxDEFINE_EVENT(EVT_LIST_DRAG_END, ListBrowserDragDropEvent);
wxDEFINE_EVENT(EVT_LIST_DROP, ListBrowserDragDropEvent);

namespace listdragdrop {

const char* const kCursorNames[ListDragCursors::kCount] = {
    "CURSOR_DRAGONEM", "CURSOR_DRAGONEC", "CURSOR_DRAGMULM", "CURSOR_DRAGMULC",
    "CURSOR_DRGONEMX", "CURSOR_DRGONECX", "CURSOR_DRGMULMX", "CURSOR_DRGMULCX",
};
// The pictures' arrow tip (tools/draw_drag_cursors.py).
constexpr int kHotSpot = 1;

int g_cursorUsers = 0;
std::unique_ptr<std::array<wxCursor, ListDragCursors::kCount>> g_cursors;

void LoadCursors()
{
    g_cursors = std::make_unique<std::array<wxCursor, ListDragCursors::kCount>>();
    for (int i = 0; i < ListDragCursors::kCount; ++i) {
        const wxBitmap picture = LoadResourceBitmap(kCursorNames[i]);
        if (picture.IsOk()) {
            wxImage image = picture.ConvertToImage();
            image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kHotSpot);
            image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kHotSpot);
            (*g_cursors)[size_t(i)] = wxCursor(image);
        } else {
            (*g_cursors)[size_t(i)] = wxCursor(i & 4 ? wxCURSOR_NO_ENTRY : wxCURSOR_HAND);
        }
    }
}

} // namespace listdragdrop

const char* ListDragCursors::Name(int index)
{
    return index >= 0 && index < kCount ? listdragdrop::kCursorNames[index] : "";
}

void ListDragCursors::AddUser()
{
    if (listdragdrop::g_cursorUsers++ == 0)
        listdragdrop::LoadCursors();
}

void ListDragCursors::Release()
{
    // A Release without a matching AddUser is ignored, so the count can't go negative and the next
    // AddUser still loads.
    if (listdragdrop::g_cursorUsers > 0 && --listdragdrop::g_cursorUsers == 0)
        listdragdrop::g_cursors.reset();
}

const wxCursor& ListDragCursors::Get(int index)
{
    // Covers a caller that counts no user. The returned reference points into the shared array, so
    // it is valid only until the last Release frees it or a first AddUser loads a new one.
    if (!listdragdrop::g_cursors)
        listdragdrop::LoadCursors();
    // The mask works because kCount is a power of two: index 9 becomes 1, so the access stays
    // inside the array.
    return (*listdragdrop::g_cursors)[size_t(index & (kCount - 1))];
}

bool DispatchListDragEvent(wxWindow* window, ListBrowserDragDropEvent& event, wxWindow*& handler)
{
    const bool toAll = event.GetEventType() == EVT_LIST_DRAG_END;
    const wxPoint screen = event.GetInfo() ? event.GetInfo()->GetPoint() : wxPoint(0, 0);
    // A copy of the list: a handler may create or destroy windows.
    const wxWindowList children = window->GetChildren();
    for (wxWindow* child : children) {
        if (child->IsBeingDeleted() || (!toAll && !child->IsShown()))
            continue;
        // The one event object visits many windows, so a skip mark left by an earlier handler is
        // cleared first.
        event.Skip(false);
        if (child->GetEventHandler()->ProcessEvent(event)) {
            handler = child;
            if (!toAll)
                return true;
        }
        if (DispatchListDragEvent(child, event, handler))
            return true;
        // Tested after the child's own descendants, so the innermost window gets its chance first.
        // Stopping here leaves handler as it was, which for a fresh walk means null: the pointer
        // is over a window that takes no drop.
        if (!toAll && wxRect(child->GetClientSize()).Contains(child->ScreenToClient(screen)))
            return true;
    }
    return false;
}

wxWindow* DragDropInfo::Dispatch(wxEventType type, ListBrowser* source, const wxPoint& clientPoint, bool copy)
{
    m_source = source;
    m_point = source->ClientToScreen(clientPoint);
    m_copy = copy;
    m_copyAllowed = true;  // a target may refuse the copy while it handles the event
    ListBrowserDragDropEvent event(type, this);
    event.SetEventObject(source);
    wxWindow* handler = nullptr;
    // The walk starts with the top window's children; the top window itself gets no event. Without
    // an application or top window, handler stays null.
    if (wxWindow* root = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        DispatchListDragEvent(root, event, handler);
    // By now the new target has already handled its over event, so the old one's leave comes
    // second. A null handler counts as a change too: the old target is told and then forgotten.
    if (type == EVT_LIST_DRAG_OVER && handler != m_lastTarget.get()) {
        if (wxWindow* last = m_lastTarget.get()) {
            ListBrowserDragDropEvent leave(EVT_LIST_DRAG_LEAVE, this);
            leave.SetEventObject(source);
            last->GetEventHandler()->ProcessEvent(leave);
        }
        m_lastTarget = handler;
    }
    return handler;
}
