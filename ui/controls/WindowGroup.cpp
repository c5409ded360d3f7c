#include "ui/controls/WindowGroup.h"

#include <chrono>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <thread>
#include <wx/toplevel.h>

void SetOwnWindowGroup(wxTopLevelWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(widget));
    g_object_unref(group);  // the window keeps it
}

void RefuseKeyboardFocus(wxTopLevelWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
    // The toolkit still offers the manager to hand the window the focus itself
    // (WM_TAKE_FOCUS), and then refuses it: a manager that takes the offer on a click
    // leaves the focus with nobody. Without the offer it leaves the focus where it is.
    gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk))
        return;
    Atom close = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk), "WM_DELETE_WINDOW");
    XSetWMProtocols(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &close, 1);
}

namespace windowgroup {

// Asks the X server itself: GTK counts a window as mapped as soon as it asked for it.
bool ServerShows(GtkWidget* widget)
{
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk)
        return false;  // not even made yet
    if (!GDK_IS_X11_WINDOW(gdk))
        return true;  // not X: nothing to wait for
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &attributes))
        return true;
    return attributes.map_state == IsViewable;
}

} // namespace windowgroup

bool WaitUntilOnScreen(wxTopLevelWindow* window, int timeoutMs)
{
    // Under a window manager the toolkit may hold the window back until the manager
    // has told the size of its frame: shown means asked to show, not yet mapped.
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget) || !window->IsShown())
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!windowgroup::ServerShows(widget)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // The window manager's answer arrives as events; between them, a short nap.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
