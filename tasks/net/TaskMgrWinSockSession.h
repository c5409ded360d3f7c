// The task manager's socket session, made on "taskbg" when the thread starts: every
// channel's socket lives on it, and it tells the task manager whether any
// connection is open (dial-up hangs up only when none is).
#pragma once

#include "tasks/net/WinSockSession.h"

class TaskMgr;

class TaskMgrWinSockSession : public WinSockSession {
public:
    explicit TaskMgrWinSockSession(TaskMgr* mgr);

protected:
    void OnSocketAdded() override;
    void OnSocketRemoved() override;

private:
    TaskMgr* m_mgr;
};
