#include "shell/app/MapiMgr.h"

#include "content/MsgProps.h"
#include "ui/options/ConfigDlg.h"

namespace mapimgr {
MapiMgrX::SendHandler g_send = nullptr;

// The Options dialog reads both answers as it opens.
struct ConfigReader {
    ConfigReader()
    {
        SetConfigMapiReader([](bool& available, bool& inUse) {
            available = MapiMgrX::IsMapiAvailable();
            inUse = MapiMgrX::IsMapiEnabled();
        });
    }
} g_configReader;
} // namespace mapimgr

// One flag for the whole program: the message properties (below the shell) read it too.
bool MapiMgrX::IsMapiEnabled() { return IsMapiMailEnabled(); }

bool MapiMgrX::IsMapiAvailable() { return IsMapiMailEnabled(); }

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
