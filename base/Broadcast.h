// Broadcasts: one event delivered to the application object and then to every window
// of the main frame's tree. The library below the UI knows only the application
// object; the UI registers the hook that walks the windows.
#pragma once

class wxEvent;

// Delivers the event to the windows (children before their parent, the main frame
// last), whatever the earlier receivers did with it.
using BroadcastHook = void (*)(wxEvent& event);

// Installs the hook and returns the previous one.
BroadcastHook SetBroadcastHook(BroadcastHook hook);

// Processes the event in the application object's handler (when there is an
// application), then hands it to the hook. Call it on the UI thread.
void BroadcastEvent(wxEvent& event);
