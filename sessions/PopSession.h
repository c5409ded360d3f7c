// The mail-retrieval server's session machine: reads the greeting, logs in with
// USER/PASS, APOP (when the greeting carries a time stamp) or AUTH with a system
// package, runs the retrieval job and quits with QUIT. POP3's "+OK"/"-ERR" replies
// are mapped onto the numbered replies of the other protocols by ParsePopResponse.
#pragma once

#include "sessions/SessionMachine.h"
#include "sessions/TaskStream.h"

#include <string>

class PopServerProps;

// "+OK…" (any case): RESPONSE 99; "+ " (a SASL continuation): RESPONSE 399;
// anything else, "-ERR" included: an error reply with code 599.
int ParsePopResponse(const std::string& line, StateMachineInput* input);

// The APOP digest: MD5 of the greeting's first "<…>" time stamp and the secret, in
// lower-case hexadecimal; empty when the greeting has no time stamp.
std::string ApopDigest(const std::string& greeting, const std::string& secret);

class PopStateMachine : public MetaStateMachine {
public:
    enum {
        Begin,
        Connecting,
        WaitingForGreeting,
        WaitingForUserAck,
        WaitingForPassAck,
        WaitingForAuthAck,
        ReceivingAuthPkgs,
        WaitingForAuthData,
        Running,
        Idle,
        WaitingForBye,
        SendingMetaCloseToken,
        End,
    };
    enum LoginProtocol { LOGIN_USER = 0, LOGIN_APOP = 1, LOGIN_SSPI = 2 };

    PopStateMachine();

    void Quit() override;
    int ParseResponse(const std::string& line, StateMachineInput* input) override;
    int IsIdleState() override;
    const StateTableRow* GetStateTable() const override;

    void OnBegin(StateMachineInput* input);
    void OnConnecting(StateMachineInput* input);
    void OnWaitingForGreeting(StateMachineInput* input);
    void OnWaitingForUserAck(StateMachineInput* input);
    void OnWaitingForPassAck(StateMachineInput* input);
    void OnWaitingForAuthAck(StateMachineInput* input);
    void OnReceivingAuthPkgs(StateMachineInput* input);
    void OnWaitingForAuthData(StateMachineInput* input);
    void OnRunning(StateMachineInput* input);
    void OnIdle(StateMachineInput* input);
    void OnWaitingForBye(StateMachineInput* input);
    void OnSendingMetaCloseToken(StateMachineInput* input);

private:
    void OnLoggedIn();

    class PackageStream : public TaskStream {
    public:
        explicit PackageStream(PopStateMachine* owner) : m_owner(owner) {}
        void OnLine(const char* text, bool complete, bool continued, char terminator) override;

    private:
        PopStateMachine* m_owner;
    };

    PopServerProps* m_props = nullptr;
    int m_loginProtocol = LOGIN_USER;
    PackageStream m_packages{this};
};
