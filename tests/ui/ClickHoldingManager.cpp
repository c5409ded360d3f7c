// The window manager's click handling and the keymap change of UiTestSupport.h: they
// reach under wxWidgets into GTK and the X server, whose headers stay in this file.
#include "tests/ui/UiTestSupport.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <vector>
#include <wx/toplevel.h>

namespace uitest {

// A connection of its own makes the grab belong to a different X client than the program, as a
// window manager's does. A null display means no grab was set up; held is true from a frozen press
// until LetThrough or Keep.
struct ClickHoldingManager::Connection {
    Display* display = nullptr;
    Window window = 0;
    bool held = false;
};

ClickHoldingManager::ClickHoldingManager(wxTopLevelWindow* window) : m_connection(new Connection)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk || !GDK_IS_X11_WINDOW(gdk))
        return;
    m_connection->display = XOpenDisplay(gdk_display_get_name(gdk_window_get_display(gdk)));
    if (!m_connection->display)
        return;
    m_connection->window = GDK_WINDOW_XID(gdk);
    // GrabModeSync for the pointer freezes its events at the press until XAllowEvents, while
    // GrabModeAsync lets keys flow on to the program.
    XGrabButton(m_connection->display, Button1, AnyModifier, m_connection->window, False,
                ButtonPressMask | ButtonReleaseMask, GrabModeSync, GrabModeAsync, None, None);
    // Waits until the server has handled the grab, so a click sent later over another connection
    // meets it.
    XSync(m_connection->display, False);
}

ClickHoldingManager::~ClickHoldingManager()
{
    // Closing the connection also ends its grabs, which frees a press that was still held.
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

bool ClickHoldingManager::IsGrabbing() const { return m_connection->display != nullptr; }

bool ClickHoldingManager::WaitForHeldPress(int milliseconds)
{
    Display* display = m_connection->display;
    if (!display)
        return false;
    return PumpUntil(
        [&] {
            // XPending keeps XNextEvent from blocking the pumped event loop. Releases left from an
            // earlier click are read and dropped, and reading stops at the first press.
            while (!m_connection->held && XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                m_connection->held = event.type == ButtonPress;
            }
            return m_connection->held;
        },
        milliseconds);
}

void ClickHoldingManager::LetThrough()
{
    if (!m_connection->display)
        return;
    // ReplayPointer ends the grab and has the server process the press again without it, so the
    // program gets the click.
    XAllowEvents(m_connection->display, ReplayPointer, CurrentTime);
    XSync(m_connection->display, False);
    m_connection->held = false;
}

void ClickHoldingManager::Keep()
{
    if (!m_connection->display)
        return;
    // AsyncPointer thaws the pointer but leaves the grab active, so the press stays with this
    // connection.
    XAllowEvents(m_connection->display, AsyncPointer, CurrentTime);
    XSync(m_connection->display, False);
    m_connection->held = false;
}

namespace {

// Whether the program's keymap has the key symbol on the key.
bool KeymapHas(guint keysym, KeyCode key)
{
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    bool found = false;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keysym, &keys, &count))
        for (gint i = 0; i < count; ++i)
            found = found || keys[i].keycode == key;
    g_free(keys);
    return found;
}

} // namespace

bool ChangeKeymapAndBack()
{
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk))
        return false;
    Display* display = XOpenDisplay(gdk_display_get_name(gdk));
    if (!display)
        return false;
    // The highest key without a symbol, as the typing tool takes.
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perKey);
    KeyCode spare = 0;
    // The map holds perKey symbols for each key, starting at low: with low 8 and perKey 7, key 10
    // starts at index 14. Zero can mean no spare key because X keycodes start at 8.
    for (int key = high; key >= low && !spare; --key) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i)
            empty = empty && map[(key - low) * perKey + i] == NoSymbol;
        if (empty)
            spare = KeyCode(key);
    }
    XFree(map);
    bool taken = false;
    if (spare) {
        KeySym symbols[] = {XK_udiaeresis, XK_udiaeresis};
        XChangeKeyboardMapping(display, spare, 2, symbols, 1);
        XSync(display, False);
        // The program must see the symbol before it is removed, or the two changes could pass
        // unnoticed as one.
        taken = PumpUntil([&] { return KeymapHas(GDK_KEY_udiaeresis, spare); });
        KeySym nothing[] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display, spare, 2, nothing, 1);
        XSync(display, False);
        // The wait stands left of && so that it runs even if the first one failed; the result is
        // true only if both changes were seen.
        taken = PumpUntil([&] { return !KeymapHas(GDK_KEY_udiaeresis, spare); }) && taken;
    }
    XCloseDisplay(display);
    return taken;
}

} // namespace uitest
