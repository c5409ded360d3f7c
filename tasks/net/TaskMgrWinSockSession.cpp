#include "tasks/net/TaskMgrWinSockSession.h"

#include "tasks/TaskMgr.h"
#include "tasks/net/RasMgr.h"

TaskMgrWinSockSession::TaskMgrWinSockSession(TaskMgr* mgr) : WinSockSession(0x0101), m_mgr(mgr) {}

// The dial-up manager times the line's idleness from the moment the last socket closed.
void TaskMgrWinSockSession::OnSocketAdded()
{
    m_mgr->SetConnected(GetSocketCount() != 0);
    GetRasService()->NotifySocketActivity(true);
}

void TaskMgrWinSockSession::OnSocketRemoved()
{
    bool busy = GetSocketCount() != 0;
    m_mgr->SetConnected(busy);
    GetRasService()->NotifySocketActivity(busy);
}
