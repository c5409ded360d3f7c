// The task monitor window lives above the shell (its panes are browse-window panes);
// the shell reaches it by the name its window kind registers, so that the task error
// window and the status bar open it without knowing its class.
#pragma once

class NewsMDIChild;

// The window kind of the task monitor.
extern const char* const kTaskMonWinKind;

// The most recently active task monitor, or null.
NewsMDIChild* FindTaskMonitor();
// Whether the active document window is a task monitor.
bool IsTaskMonitorActive();
// Whether the program has a task monitor to open (its kind is registered).
bool CanOpenTaskMonitor();
// Unless a new window is asked for, brings the open task monitor forward; otherwise,
// or when none is open, opens one at the kind's default placement. False when no
// window came forward.
bool OpenTaskMonitor(bool newWindow);
