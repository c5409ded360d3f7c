#include "tasks/net/TaskMgrWinSockSession.h"

#include "tasks/TaskMgr.h"

TaskMgrWinSockSession::TaskMgrWinSockSession(TaskMgr* mgr) : WinSockSession(0x0101), m_mgr(mgr) {}

void TaskMgrWinSockSession::OnSocketAdded() { m_mgr->SetConnected(GetSocketCount() != 0); }

void TaskMgrWinSockSession::OnSocketRemoved() { m_mgr->SetConnected(GetSocketCount() != 0); }
