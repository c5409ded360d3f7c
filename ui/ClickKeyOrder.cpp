#include "ui/ClickKeyOrder.h"

#include <X11/extensions/XInput2.h>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// A key put back on the toolkit's queue that has not come round again is given up
// after this long (its window went, and the toolkit dropped it).
constexpr gint64 kPutBackLifeUs = 2000000;

struct PutBackKey {
    GdkEventType type;
    guint32 time;
    guint16 keycode;
    guint keyval;
    gint64 putAt; // monotonic microseconds
};

struct Order {
    Display* display = nullptr;
    Window root = 0;
    int opcode = 0;  // the XInput extension's
    int pointer = 0; // the master pointer whose raw presses are selected
    guint snooper = 0;
    // The press the keys wait for, by its server time and button, while waiting.
    bool waiting = false;
    guint32 pressTime = 0;
    int pressButton = 0;
    guint deadline = 0; // ends a wait for a press that never comes
    guint release = 0;  // delivers the held keys once the press has gone through
    std::deque<GdkEvent*> held;
    // Keys put back on the toolkit's queue that have not come round yet, in order.
    std::deque<PutBackKey> putBack;
};

Order* g_order = nullptr;

// Server times wrap around: a is at or after b.
bool NotBefore(guint32 a, guint32 b) { return int32_t(a - b) >= 0; }

bool IsPutBack(const PutBackKey& put, const GdkEventKey* key)
{
    return put.type == key->type && put.time == key->time && put.keycode == key->hardware_keycode &&
           put.keyval == key->keyval;
}

// Puts the key at the end of the toolkit's queue, behind everything that came before
// it, remembered so that it passes when it comes round.
void PutBack(const GdkEvent* event)
{
    const GdkEventKey& key = event->key;
    g_order->putBack.push_back({key.type, key.time, key.hardware_keycode, key.keyval, g_get_monotonic_time()});
    gdk_event_put(event);
}

void DeliverHeld()
{
    Order& order = *g_order;
    order.waiting = false;
    for (guint* source : {&order.deadline, &order.release})
        if (*source) {
            g_source_remove(*source);
            *source = 0;
        }
    std::deque<GdkEvent*> held;
    held.swap(order.held);
    for (GdkEvent* event : held) {
        PutBack(event);
        gdk_event_free(event);
    }
}

// The wait is over, or has lasted long enough (DeliverHeld removes the source that calls it).
gboolean OnDue(gpointer)
{
    DeliverHeld();
    return G_SOURCE_REMOVE;
}

// The press has reached the program, or went elsewhere. It is on the toolkit's queue
// now, and the held keys are put behind it.
void EndWait()
{
    if (g_order->waiting && !g_order->release)
        g_order->release = g_idle_add_full(G_PRIORITY_HIGH_IDLE, OnDue, nullptr, nullptr);
}

GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer)
{
    Order& order = *g_order;
    const auto* xevent = static_cast<const XEvent*>(native);
    if (xevent->type != GenericEvent || xevent->xcookie.extension != order.opcode || !xevent->xcookie.data)
        return GDK_FILTER_CONTINUE;
    switch (xevent->xcookie.evtype) {
    case XI_RawButtonPress: {
        // Buttons 1 to 3 may move the focus; the wheel's do not.
        const auto* raw = static_cast<const XIRawEvent*>(xevent->xcookie.data);
        if (!order.waiting && raw->detail >= 1 && raw->detail <= 3) {
            order.waiting = true;
            order.pressTime = guint32(raw->time);
            order.pressButton = raw->detail;
            order.deadline = g_timeout_add(clickkeyorder::kMaxHoldMs, OnDue, nullptr);
        }
        break;
    }
    case XI_ButtonPress: {
        const auto* press = static_cast<const XIDeviceEvent*>(xevent->xcookie.data);
        if (order.waiting && NotBefore(guint32(press->time), order.pressTime))
            EndWait();
        break;
    }
    case XI_RawButtonRelease: {
        // A release before the press reached the program: another window had it.
        const auto* raw = static_cast<const XIRawEvent*>(xevent->xcookie.data);
        if (order.waiting && raw->detail == order.pressButton)
            EndWait();
        break;
    }
    default: break;
    }
    return GDK_FILTER_CONTINUE;
}

gint OnKey(GtkWidget*, GdkEventKey* key, gpointer)
{
    Order& order = *g_order;
    const gint64 now = g_get_monotonic_time();
    while (!order.putBack.empty() && now - order.putBack.front().putAt > kPutBackLifeUs)
        order.putBack.pop_front();
    const auto put = std::find_if(order.putBack.begin(), order.putBack.end(),
                                  [&](const PutBackKey& p) { return IsPutBack(p, key); });
    const bool cameRound = put != order.putBack.end();
    if (cameRound)
        order.putBack.erase(put);
    if (order.waiting && NotBefore(key->time, order.pressTime)) {
        order.held.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(key)));
        return TRUE;
    }
    if (!cameRound && !order.putBack.empty()) {
        // It came in behind keys that are going round the queue: it goes after them.
        PutBack(reinterpret_cast<GdkEvent*>(key));
        return TRUE;
    }
    return FALSE;
}

// True when the server took the selection.
bool SelectRawButtons(const Order& order, bool on)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
    }
    // The pointer's own device id: the toolkit keeps its selections on the root window
    // under the ids for all devices and for all master devices, which this leaves alone.
    XIEventMask mask{order.pointer, on ? int(sizeof bits) : 0, bits};
    GdkDisplay* display = gdk_x11_lookup_xdisplay(order.display);
    gdk_x11_display_error_trap_push(display);
    XISelectEvents(order.display, order.root, &mask, 1);
    return gdk_x11_display_error_trap_pop(display) == 0;
}

} // namespace

void InstallClickKeyOrder()
{
    if (g_order)
        return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return;
    // The toolkit reads XInput 2 and has told the server the newest version it knows
    // (a client may not ask for another one after that): raw events reach it whatever
    // grab is on.
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer || !GDK_IS_X11_DEVICE_XI2(pointer))
        return;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(xdisplay, "XInputExtension", &opcode, &event, &error))
        return;
    auto* order = new Order;
    order->display = xdisplay;
    order->root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_display_get_default_screen(display)));
    order->opcode = opcode;
    order->pointer = gdk_x11_device_get_id(pointer);
    if (!SelectRawButtons(*order, true)) {
        delete order;
        return;
    }
    g_order = order;
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    // The toolkit's one hook that sees every key before the focused widget does.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_order->snooper = gtk_key_snooper_install(OnKey, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void RemoveClickKeyOrder()
{
    if (!g_order)
        return;
    DeliverHeld();
    (void)SelectRawButtons(*g_order, false);
    gdk_window_remove_filter(nullptr, OnXEvent, nullptr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_key_snooper_remove(g_order->snooper);
    G_GNUC_END_IGNORE_DEPRECATIONS
    delete g_order;
    g_order = nullptr;
}
