// The explicit connect command's task: dialling shows up in the task list, the
// status bar and the task log like any other network work. Its machine does no
// network work of its own; it asks the dial-up manager for a connection (with the
// dialog's "do not connect" button disabled) and waits for the outcome.
#pragma once

#include "tasks/StateMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/net/RasMgr.h"

class RasMgrX;

class RasConnectTask : public SingleServerTask {
public:
    // The background pseudo-server the task runs on.
    static constexpr int kServerNumber = 6;
    explicit RasConnectTask(RasMgrX* mgr);
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;

private:
    RasMgrX* m_mgr;
};

// Rows: Begin asks for the connection, GoingOnline waits for "go ahead", End.
//   event 0  a status line            event 1  done (the next KICK ends the machine)
//   2, 5     cancelled                4        a failure the channel retries
//   3, other a final failure          any event outside GoingOnline is ignored
class RasConnectStateMachine : public StateMachine, public RasEventHandler {
public:
    enum { Begin, GoingOnline, End };
    // Log levels of the status line and of the connected notice.
    static constexpr uint32_t kStatusLevel = 11;
    static constexpr uint32_t kOnlineLevel = 139;

    explicit RasConnectStateMachine(RasMgrX* mgr);
    ~RasConnectStateMachine() override;

    const StateTableRow* GetStateTable() const override;
    void OnRasEvent(int code, const std::string& text) override;

    void OnBegin(StateMachineInput* input);
    void OnGoingOnline(StateMachineInput* input);

private:
    RasMgrX* m_mgr;
};
