/*
 * Takes a machine through a proxy's answer to CONNECT in three steps, status line, remaining
 * header and TLS handshake, each starting the next once its input has arrived.
 */
#include "sessions/HttpTunnel.h"

#include "settings/Params.h"

HttpTunnelMachine::HttpTunnelMachine(int idleState, int jobState, bool shortTimeouts, TunnelRows rows)
    : MetaStateMachine(idleState, jobState, shortTimeouts), m_tunnelRows(rows)
{
}

bool HttpTunnelMachine::ReadStatusLine(StateMachineInput* input)
{
    // OPDONE only means the request is out, so the handler runs again with the line itself.
    if (input->kind == OPDONE) {
        ReceiveLine(PRM_Timing_ShortResponseTimeout);
        return false;
    }
    return IsResponse(input);
}

void HttpTunnelMachine::OnWaitingForTunnel(StateMachineInput* input)
{
    if (!ReadStatusLine(input))
        return;
    if (input->code < 200 || input->code > 299) {
        OnTunnelRefused();
        return;
    }
    ReceiveDataWithTimeout(ResetTunnelHeader(), m_tunnelRows.receivingTunnelHeader, PRM_Timing_ShortResponseTimeout);
}

void HttpTunnelMachine::OnReceivingTunnelHeader(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    // The peer must be switched to the far host before StartTls, or the handshake would be set up
    // for the proxy.
    OnTunnelOpen();
    SetState(m_tunnelRows.securingTunnel);
    StartTls();
}

void HttpTunnelMachine::OnSecuringTunnel(StateMachineInput* input)
{
    if (input->kind != STATEDONE) {
        FailOnInput(input);
        return;
    }
    OnTunnelSecured();
}
