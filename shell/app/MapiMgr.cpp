#include "shell/app/MapiMgr.h"

#include "content/MsgProps.h"

namespace mapimgr {
MapiMgrX::SendHandler g_send = nullptr;
} // namespace mapimgr

// One flag for the whole program: the message properties (below the shell) read it too.
bool MapiMgrX::IsMapiEnabled() { return IsMapiMailEnabled(); }

bool MapiMgrX::SetMapiEnabled(bool enabled)
{
    const bool old = IsMapiMailEnabled();
    SetMapiMailEnabled(enabled);
    return old;
}

MapiMgrX::SendHandler MapiMgrX::SetSendHandler(SendHandler handler)
{
    SendHandler old = mapimgr::g_send;
    mapimgr::g_send = handler;
    return old;
}

bool MapiMgrX::SendMessage(Message& message) { return mapimgr::g_send && mapimgr::g_send(message); }
