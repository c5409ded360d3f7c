#include "shell/app/MapiMgr.h"

namespace mapimgr {
bool g_enabled = false;
MapiMgrX::SendHandler g_send = nullptr;
} // namespace mapimgr

bool MapiMgrX::IsMapiEnabled() { return mapimgr::g_enabled; }

bool MapiMgrX::SetMapiEnabled(bool enabled)
{
    bool old = mapimgr::g_enabled;
    mapimgr::g_enabled = enabled;
    return old;
}

MapiMgrX::SendHandler MapiMgrX::SetSendHandler(SendHandler handler)
{
    SendHandler old = mapimgr::g_send;
    mapimgr::g_send = handler;
    return old;
}

bool MapiMgrX::SendMessage(Message& message) { return mapimgr::g_send && mapimgr::g_send(message); }
