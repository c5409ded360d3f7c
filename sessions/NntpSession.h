// The news server's session machine and the base of the per-job news machines.
//
// NntpStateMachine connects, reads the greeting, sends MODE READER, logs in with
// AUTHINFO USER/PASS (or AUTHINFO GENERIC with a system package), serves one job
// after another, sends HELP as keep-alive while idle and quits with QUIT.
// NntpBaseStateMachine selects a group only when the session has not selected it for
// the same task, and asks for compressed overview data at most once per connection.
#pragma once

#include "sessions/SessionMachine.h"
#include "sessions/TaskStream.h"

#include <cstdint>
#include <string>

class NntpServerProps;

class NntpStateMachine : public MetaStateMachine {
public:
    enum {
        Begin,
        Connecting,
        WaitingForGreeting,
        WaitingForModeReaderAck,
        WaitingForAuthUserAck,
        WaitingForAuthPasswordAck,
        WaitingForNntpAuthAck,
        ReceivingNntpAuthPkgs,
        WaitingForNntpAuthData,
        Running,
        Idle,
        WaitingForAlive,
        ReceivingAliveData,
        WaitingForBye,
        SendingMetaCloseToken,
        End,
    };

    NntpStateMachine();

    void Quit() override;
    int ParseResponse(const std::string& line, StateMachineInput* input) override;
    int IsIdleState() override;
    const StateTableRow* GetStateTable() const override;
    int GetIdleTimeout() override;
    void OnIdleTick(uint32_t sinceTrafficMs) override;

    // ---- for the job machines
    void ForgetGroupUnlessTask(uint32_t taskId);
    bool IsGroupSelected(const std::string& name, uint32_t taskId) const;
    void SetSelectedGroup(const std::string& name, uint32_t taskId);
    bool IsCompressionNegotiated() const { return m_compressionNegotiated; }
    bool IsCompressionOn() const { return m_compressionNegotiated && m_compressionOn; }
    void SetCompression(bool on);
    NntpServerProps* GetNewsProps() const { return m_props; }

    // ---- rows
    void OnBegin(StateMachineInput* input);
    void OnConnecting(StateMachineInput* input);
    void OnWaitingForGreeting(StateMachineInput* input);
    void OnWaitingForModeReaderAck(StateMachineInput* input);
    void OnWaitingForAuthUserAck(StateMachineInput* input);
    void OnWaitingForAuthPasswordAck(StateMachineInput* input);
    void OnWaitingForNntpAuthAck(StateMachineInput* input);
    void OnReceivingNntpAuthPkgs(StateMachineInput* input);
    void OnWaitingForNntpAuthData(StateMachineInput* input);
    void OnRunning(StateMachineInput* input);
    void OnIdle(StateMachineInput* input);
    void OnWaitingForAlive(StateMachineInput* input);
    void OnReceivingAliveData(StateMachineInput* input);
    void OnWaitingForBye(StateMachineInput* input);
    void OnSendingMetaCloseToken(StateMachineInput* input);

private:
    // After every log-in command: false when the machine has dealt with a refusal.
    bool CheckAuthReply(StateMachineInput* input);
    // A greeting the server refuses: a failure when work waits, otherwise a quiet end.
    void RefuseQuietly(StateMachineInput* input);

    // The package names of AUTHINFO GENERIC, one a line.
    class PackageStream : public TaskStream {
    public:
        explicit PackageStream(NntpStateMachine* owner) : m_owner(owner) {}
        void OnLine(const char* text, bool complete, bool continued, char terminator) override;

    private:
        NntpStateMachine* m_owner;
    };

    NntpServerProps* m_props = nullptr;
    TaskStream m_keepAlive;
    PackageStream m_packages{this};
    bool m_hasGroupTask = false;
    uint32_t m_groupTask = 0;
    std::string m_group;
    bool m_compressionNegotiated = false;
    bool m_compressionOn = false;
};

class NntpBaseStateMachine : public StateMachine {
public:
    void Start(TaskChannel* channel, TaskBase* task) override;
    int ParseResponse(const std::string& line, StateMachineInput* input) override;

    // The channel's session machine, or null.
    NntpStateMachine* GetSession() const;
    // True when the group is selected for this task already (nothing sent); otherwise
    // sends GROUP (reply to row next) and answers false. The name is refused when it
    // holds a line break.
    bool SelectGroup(const std::string& name, int next, bool force = false);
    // After a positive GROUP reply.
    void CommitGroup();
    // True when nothing needs asking; otherwise sends XFEATURE COMPRESS GZIP
    // TERMINATOR (reply to row next) and answers false.
    bool StartCompression(int next);
    // The reply to the compression request; false when the machine failed.
    bool OnCompressionReply(StateMachineInput* input);
    bool IsCompressionOn() const;

private:
    uint32_t m_groupTask = 0;
    std::string m_group;
};
