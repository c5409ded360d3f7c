// Keys typed right after a click go where the click put the focus.
//
// A window manager that focuses and raises a window on a click grabs the mouse
// buttons on it synchronously: the X server holds the press (and the pointer) until
// the manager lets it through, while the keys go on to the window with the keyboard
// focus. A manager busy with other work lets the press through late; it reloads its
// key bindings on every change of the keymap, which a layout switch or an input tool
// makes, and a typing tool makes two for each character beyond the keyboard's map.
// The keys typed after such a click then reach the field the click left.
//
// Installed, the program hears of each press as the server takes it (the XInput 2 raw
// events of the root window, which no grab holds back) and holds the keys stamped from
// then on until the press itself has arrived and moved the focus, until the button is
// released without the press reaching the program (the manager kept the click), or
// until kMaxHoldMs have passed. Then it delivers them again, in their order.
#pragma once

namespace clickkeyorder {
constexpr int kMaxHoldMs = 3000;
} // namespace clickkeyorder

// Once, at start-up, after the toolkit is up; nothing under another display server than X.
void InstallClickKeyOrder();
// Delivers what is held and stops holding (tests restore the process as they found it).
void RemoveClickKeyOrder();
