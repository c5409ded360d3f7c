// The session machine of one connection and the machine that opens its transport.
//
// A session machine (MetaStateMachine) sits at the bottom of its channel's stack for
// the life of the connection: it pushes a ConnectStateMachine to open the transport,
// greets and logs in (its subclass), then runs one job after another as machines
// pushed on top of it, keeps the connection alive while idle and quits after the
// idle time-out. The connect machine waits for credentials, makes sure the computer
// is online, looks the host up, connects to each address in turn and performs the
// TLS handshake; in its TLS-only form it performs just the handshake that follows a
// STARTTLS on an open connection. Everything runs on the background thread.
#pragma once

#include "base/Stopwatch.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskMsg.h"
#include "tasks/net/RasMgr.h"
#include "tasks/net/WinSocket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class SspiSequencer;

class MetaStateMachine : public StateMachine {
public:
    enum Phase { PHASE_NEW = 0, PHASE_RUNNING = 1, PHASE_IDLE = 2, PHASE_JOB_WAITING = 3 };

    MetaStateMachine(int idleState, int jobState, bool shortTimeouts);
    ~MetaStateMachine() override;

    // While idle: quits after the idle time-out, otherwise offers a keep-alive tick.
    void CheckIdle() override;
    // The first call starts the session; later ones attach a job to it.
    void Start(TaskChannel* channel, TaskBase* task) override;

    // Seconds of idleness after which the session quits; 0 never.
    virtual int GetIdleTimeout() { return 5; }
    // Called while idle with the milliseconds since the last traffic.
    virtual void OnIdleTick(uint32_t sinceTrafficMs) { (void)sinceTrafficMs; }

    // ---- for the subclasses
    // Opens the transport; STATEDONE comes to row next once it is open.
    void Connect(int next);
    // The TLS handshake on the open connection; STATEDONE comes to the current row.
    void StartTls();
    // The log-in is complete: runs the attached job or becomes idle.
    void OnSessionReady();
    // The job machine has ended: completes the task, then as OnSessionReady.
    void OnJobDone();
    // A keep-alive exchange has ended.
    void OnKeepAliveDone();
    // Ends the secure layer with its close-notify (next row), or resets the channel.
    void CloseTls(int next);
    // A status line: 1xx replies other than an accepted 100 are skipped (the next line
    // is read and nothing is dispatched).
    int ParseResponseSkipping1xx(const std::string& line, StateMachineInput* input, bool accept100);

    SspiSequencer* GetAuthSequencer();
    // The session machine is the one owner of its TLS state: a connect machine reaches
    // it only through the session, so nothing is left pointing at it once the session
    // has gone (a failed handshake resets the channel from inside the connect machine).
    SspiSequencer* GetTlsSequencer();
    bool HasTlsSequencer() const { return m_tls != nullptr; }
    bool UsesShortTimeouts() const { return m_shortTimeouts; }
    int GetPhase() const { return m_phase; }
    int GetIdleStateIndex() const { return m_idleState; }
    // A job is attached to the session (the channel holds a task).
    bool HasJob() const;
    // Restarts the keep-alive measure (traffic of the session's own).
    void NoteTraffic();

private:
    void RunJob();
    std::weak_ptr<MetaStateMachine> Self();

    bool m_shortTimeouts;
    int m_phase = PHASE_NEW;
    int m_idleState;
    int m_jobState;
    int64_t m_idleSinceMs = 0;
    int64_t m_trafficSinceMs = 0;
    std::unique_ptr<SspiSequencer> m_auth;
    std::unique_ptr<SspiSequencer> m_tls;
};

class ConnectStateMachine : public StateMachine, public RasEventHandler, public WinSockReceiver {
public:
    enum {
        Begin,
        GettingCredentials,
        GoingOnline,
        GettingHostName,
        Connecting,
        SendingSslToken,
        ReceivingSslToken,
        End,
    };

    ConnectStateMachine(std::weak_ptr<MetaStateMachine> owner, bool tlsOnly);
    ~ConnectStateMachine() override;

    ServerProps* GetServerProps() override;
    void OnCredentials(bool ok) override;
    const StateTableRow* GetStateTable() const override;
    void OnRasEvent(int code, const std::string& text) override;
    bool OnReceive(const char* data, size_t length) override;
    // A server that closes the connection on the client's first handshake message,
    // before a byte of its own, refuses what the client offers: an old server that
    // knows no TLS version the client allows. A retry meets the same refusal.
    bool IsLastingClose(std::string& text) override;

    void OnBegin(StateMachineInput* input);
    void OnGettingCredentials(StateMachineInput* input);
    void OnGoingOnline(StateMachineInput* input);
    void OnGettingHostName(StateMachineInput* input);
    void OnConnecting(StateMachineInput* input);
    void OnSendingSslToken(StateMachineInput* input);
    void OnReceivingSslToken(StateMachineInput* input);

private:
    void ConnectTo(const std::vector<InetAddress>& addresses);
    void StartHandshake();
    void SendToken(std::istream* token);
    void InstallFilter();
    // The session's sequencer while this machine's handshake runs; null once the
    // session has gone.
    SspiSequencer* Tls();
    // The connect time-out covers the connect and the handshake together: what is
    // left of it for the next step (0: no limit).
    void StartDeadline();
    uint32_t RemainingMs() const;
    bool DeadlinePassed() const;

    // The session that pushed this machine: it may go first when the channel resets
    // while one of this machine's handlers still runs.
    std::weak_ptr<MetaStateMachine> m_owner;
    bool m_handshaking = false;
    bool m_timedOut = false;  // the handshake outlived the connect time-out
    bool m_waitingForAnswer = false;  // the certificate question is out
    uint32_t m_limitMs = 0;
    Stopwatch m_watch;
    bool m_tlsOnly;
    bool m_rasAsked = false;
};

// To UI: a connection was made; runs the update check when it is due.
class DoUpdateCheckTaskMsg : public TaskMsg {
public:
    void Execute(TaskMgr* mgr) override;
};

// The update check, installed by the application: runs it when its period has
// passed. Null removes it. Returns the previous one.
using UpdateCheckHook = std::function<void()>;
UpdateCheckHook SetUpdateCheckHook(UpdateCheckHook hook);
