// HTTPS through an HTTP proxy: the machine asks the proxy for a tunnel to the far
// host (CONNECT), reads the rest of the proxy's answer to its empty line, then runs
// TLS with the far host inside the tunnel. A machine that can go that way derives
// from HttpTunnelMachine, puts its three handlers in the rows it names, and says what
// a refused tunnel means, which host the TLS peer is once the tunnel is open and what
// follows the handshake.
#pragma once

#include "sessions/SessionMachine.h"

class WinSockReceiver;

class HttpTunnelMachine : public MetaStateMachine {
public:
    // The rows the tunnel's second and third steps run in, in the machine's own
    // table (the first, OnWaitingForTunnel, is the row the CONNECT is sent to).
    struct TunnelRows {
        int receivingTunnelHeader;
        int securingTunnel;
    };

    HttpTunnelMachine(int idleState, int jobState, bool shortTimeouts, TunnelRows rows);

    // The proxy's status line: a 2xx opens the tunnel, and the header after it is read.
    void OnWaitingForTunnel(StateMachineInput* input);
    // The header has been read: TLS begins with the far host.
    void OnReceivingTunnelHeader(StateMachineInput* input);
    // The handshake inside the tunnel has ended.
    void OnSecuringTunnel(StateMachineInput* input);

protected:
    // After a request has gone out (OPDONE) the status line of its answer is asked
    // for; true when the input is that line.
    bool ReadStatusLine(StateMachineInput* input);

    // The receiver of the proxy's header lines, emptied for a new answer.
    virtual WinSockReceiver* ResetTunnelHeader() = 0;
    // The proxy answered other than 2xx.
    virtual void OnTunnelRefused() = 0;
    // The tunnel is open: the far host becomes the TLS peer.
    virtual void OnTunnelOpen() = 0;
    // TLS with the far host is up.
    virtual void OnTunnelSecured() = 0;

private:
    TunnelRows m_tunnelRows;
};
