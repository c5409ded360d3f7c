/*
 * Turns an explicit connect command into a task whose state machine waits for the dial-up manager.
 * OnBegin asks for the connection, and the manager answers through OnRasEvent, at once or later,
 * with status lines, success, cancellation or failure. The machine is registered as a handler from
 * construction to destruction.
 */
#include "tasks/dialup/RasConnectTask.h"

#include "base/UiStrings.h"
#include "tasks/dialup/RasMgrX.h"

namespace rasconnecttask {
constexpr uint32_t kMsgTaskName = 12329;
}

RasConnectTask::RasConnectTask(RasMgrX* mgr)
    : SingleServerTask(TaskOrder{TK_RASCONNECT, 0, 0}, Resources::GetString(rasconnecttask::kMsgTaskName), 0, 0,
                       ServerKey(SK_BG, kServerNumber)),
      m_mgr(mgr)
{
}

std::shared_ptr<StateMachine> RasConnectTask::CreateStateMachine(TaskChannel*)
{
    return std::make_shared<RasConnectStateMachine>(m_mgr);
}

RasConnectStateMachine::RasConnectStateMachine(RasMgrX* mgr) : m_mgr(mgr) { m_mgr->AddHandler(this); }

// Going away while the dial is under way cancels it when no one else waits for it.
RasConnectStateMachine::~RasConnectStateMachine() { m_mgr->RemoveHandler(this); }

const StateTableRow* RasConnectStateMachine::GetStateTable() const
{
    static const StateTableRow table[] = {StateRow(&RasConnectStateMachine::OnBegin, "Begin"),
                                          StateRow(&RasConnectStateMachine::OnGoingOnline, "GoingOnline"),
                                          StateEndRow()};
    return table;
}

void RasConnectStateMachine::OnBegin(StateMachineInput*)
{
    // The state has to change before the request: RequestFor calls OnRasEvent before it returns,
    // and events outside GoingOnline are dropped.
    SetState(GoingOnline);
    m_mgr->RequestFor(this, true);
}

void RasConnectStateMachine::OnGoingOnline(StateMachineInput*) { SetState(End); }

void RasConnectStateMachine::OnRasEvent(int code, const std::string& text)
{
    if (GetState() != GoingOnline)
        return;
    switch (code) {
    case RAS_EVENT_PROGRESS:
        Log(kStatusLevel, text);
        break;
    case RAS_EVENT_ONLINE:
        Log(kOnlineLevel, std::string());
        GotoState(GoingOnline);
        break;
    case RAS_EVENT_DECLINED:
    case RAS_EVENT_CANCELLED:
        AbortTask();
        break;
    case RAS_EVENT_DIAL_FAILED:
        Fail(false, false, text);
        break;
    // Codes without a case of their own, such as missing entry parameters, end here with a
    // different first argument to Fail than a failed dial.
    default:
        Fail(true, false, text);
        break;
    }
}
