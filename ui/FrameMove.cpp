/*
 * Defines the frame-move event type and sends one default-built event through BroadcastEvent.
 */
#include "ui/FrameMove.h"

#include "base/Broadcast.h"

wxDEFINE_EVENT(PELBO_EVT_FRAME_MOVE, FrameMoveEvent);

FrameMoveEvent::FrameMoveEvent() : wxEvent(0, PELBO_EVT_FRAME_MOVE) {}

void BroadcastFrameMove()
{
    FrameMoveEvent event;
    BroadcastEvent(event);
}
