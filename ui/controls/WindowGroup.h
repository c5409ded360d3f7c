// GTK hands the clicks meant for other windows of the program to a modal dialog
// while it runs. A window that must take clicks during such a dialog (the completion
// popup of one of its controls, the notice of a failed task) is put into a window
// group of its own, which the dialog's grab does not reach.
//
// A window manager stacks a dialog above its parent only when it manages the parent
// before the dialog: a dialog shown while its freshly shown parent is still on its way
// to the screen ends up behind it. The start-up waits for the main window first.
#pragma once

class wxTopLevelWindow;

void SetOwnWindowGroup(wxTopLevelWindow* window);

// The window never takes the keyboard focus: neither the window manager (when the
// window is clicked or shown) nor the toolkit gives it the keys, which stay with the
// window that has them.
void RefuseKeyboardFocus(wxTopLevelWindow* window);

// Runs the toolkit's events until the X server has the shown window on the screen
// (the window manager has mapped it) or the time is up; true when it is on the screen.
bool WaitUntilOnScreen(wxTopLevelWindow* window, int timeoutMs);
