// The mail-sending server's session machine: greets with EHLO or HELO under the
// local name, reads the service keywords, switches to TLS with STARTTLS as the
// server's TLS mode asks, logs in with AUTH LOGIN (or AUTH with a system package),
// runs the sending jobs and quits with QUIT.
//
// TLS modes: 0 none, 1 TLS from the start, 2 STARTTLS when offered, 3 STARTTLS
// required, 4 STARTTLS when offered on the submission port. A STARTTLS the server
// refuses counts as one it does not offer: with STARTTLS required nothing more is
// sent, and certainly no password in the clear.
#pragma once

#include "sessions/SessionMachine.h"

#include <string>

class SmtpServerProps;

class SmtpStateMachine : public MetaStateMachine {
public:
    enum {
        Begin,
        Connecting,
        WaitingForGreeting,
        GettingLocalName,
        WaitingForSMTPEhloAck,
        WaitingForSMTPHeloAck,
        WaitingForStartTLSAck,
        WaitingForPOPBeforeSMTP,
        WaitingForSMTPAuthChallenge,
        WaitingForSMTPAuthData,
        DoingSslConnect,
        Running,
        Idle,
        WaitingForBye,
        SendingMetaCloseToken,
        End,
    };
    enum LoginProtocol { LOGIN_NONE = 0, LOGIN_AUTH_LOGIN = 1, LOGIN_POP_FIRST = 2, LOGIN_SSPI = 3 };
    // Refused EHLO greetings after which the session gives up.
    static constexpr int kMaxEhlo = 3;

    SmtpStateMachine();

    void Quit() override;
    int ParseResponse(const std::string& line, StateMachineInput* input) override;
    int IsIdleState() override;
    const StateTableRow* GetStateTable() const override;

    // 0 send STARTTLS, 1 go on without it, 2 the session failed.
    int DecideStartTls();
    int GetSslMode() const;
    bool IsStartTlsOffered() const { return m_startTlsOffered; }
    bool IsAuthLoginOffered() const { return m_authLoginOffered; }
    bool IsTlsActive() const { return m_tlsActive; }

    void OnBegin(StateMachineInput* input);
    void OnConnecting(StateMachineInput* input);
    void OnWaitingForGreeting(StateMachineInput* input);
    void OnGettingLocalName(StateMachineInput* input);
    void OnWaitingForSMTPEhloAck(StateMachineInput* input);
    void OnWaitingForSMTPHeloAck(StateMachineInput* input);
    void OnWaitingForStartTLSAck(StateMachineInput* input);
    void OnWaitingForPOPBeforeSMTP(StateMachineInput* input);
    void OnWaitingForSMTPAuthChallenge(StateMachineInput* input);
    void OnWaitingForSMTPAuthData(StateMachineInput* input);
    void OnDoingSslConnect(StateMachineInput* input);
    void OnRunning(StateMachineInput* input);
    void OnIdle(StateMachineInput* input);
    void OnWaitingForBye(StateMachineInput* input);
    void OnSendingMetaCloseToken(StateMachineInput* input);

private:
    void SendHello(StateMachineInput* refused);
    void StartAuth();
    bool CheckAuthReply(StateMachineInput* input);
    void ReadKeywords(const std::string& line);
    // The last reply line as an error reply, retry allowed.
    void FailOnReply();

    SmtpServerProps* m_props = nullptr;
    int m_loginProtocol = LOGIN_NONE;
    std::string m_localName;
    bool m_authLoginOffered = false;
    bool m_startTlsOffered = false;
    int m_loginStep = 0;
    bool m_tlsActive = false;
    int m_ehloRefused = 0;
};
