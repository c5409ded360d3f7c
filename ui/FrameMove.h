// A frame of the program moved. Windows that keep something placed relative to a
// frame (a pop-up beside a pane) hear of it through the broadcast walk: first the
// application object, then the main window's tree, children before their parents.
#pragma once

#include <wx/event.h>

class FrameMoveEvent : public wxEvent {
public:
    FrameMoveEvent();
    wxEvent* Clone() const override { return new FrameMoveEvent(*this); }
};

wxDECLARE_EVENT(PELBO_EVT_FRAME_MOVE, FrameMoveEvent);

// Builds one event and broadcasts it (the main window and document windows call it
// from their move handlers).
void BroadcastFrameMove();
