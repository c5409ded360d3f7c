// The window side of broadcasts (base/Broadcast.h): after the application object,
// the event goes to the main window's whole tree, each window's children before the
// window itself and children in their parent's order, so the main window is last.
#pragma once

class wxEvent;
class wxWindow;

// Every window below and including the root gets the event once, whatever the
// earlier ones did with it; it does not travel on to parents or the application.
void BroadcastToWindowTree(wxWindow* root, wxEvent& event);

// Registers the walk from the window the getter names (nothing while it names none)
// as the broadcast hook.
using MainWindowGetter = wxWindow* (*)();
void InstallBroadcastWalk(MainWindowGetter mainWindow);
