// Sending one out-box message as mail: the task finds the message's SMTP server, logs
// in to a POP3 server first where that server asks for it, builds the envelope (the
// sender, then every recipient) and sends each part the formatter makes as one mail
// transaction (MAIL FROM, RCPT TO for every recipient, DATA, the text, "."), one job
// per part. After a lost connection the parts already accepted are formatted again
// from the same pass record and dropped, not sent twice.
#pragma once

#include "compose/send/OutboxTask.h"
#include "tasks/StateMachine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SendMailTask;

class SendMailStateMachine : public StateMachine {
public:
    enum {
        Begin,
        PausingAfterPopLogin,
        WaitingForMailFromAck,
        WaitingForRcptToAck,
        WaitingForDataAck,
        SendingMsg,
        WaitingForMsgAck,
        CatchingUp,
        Finishing,
        End,
    };
    // Modes: build the envelope, report its error, send the next part, skip a part
    // already accepted, hand the outcome back, wait after the POP3 log-in.
    enum Mode { BuildEnvelope = 0, EnvelopeFailed = 1, SendPart = 2, CatchUp = 3, HandBack = 4, PopPause = 5 };

    SendMailStateMachine(SendMailTask* task, int mode) : m_task(task), m_mode(mode) {}

    // In the POP3 pause: once it has lasted, the pause ends.
    void CheckIdle() override;
    int ParseResponse(const std::string& line, StateMachineInput* input) override;
    const StateTableRow* GetStateTable() const override;
    int GetMode() const { return m_mode; }

    void OnBegin(StateMachineInput* input);
    void OnPausingAfterPopLogin(StateMachineInput* input);
    void OnWaitingForMailFromAck(StateMachineInput* input);
    void OnWaitingForRcptToAck(StateMachineInput* input);
    void OnWaitingForDataAck(StateMachineInput* input);
    void OnSendingMsg(StateMachineInput* input);
    void OnWaitingForMsgAck(StateMachineInput* input);
    void OnCatchingUp(StateMachineInput* input);
    void OnFinishing(StateMachineInput* input);

private:
    // RCPT TO for the next recipient, or DATA after the last.
    void NextEnvelopeStep();
    // Blocking calls.
    void RunBuildEnvelope();
    void Drain();
    void RunHandBack();

    SendMailTask* m_task;
    int m_mode;
    int64_t m_pauseStartMs = 0;  // the task clock when the POP3 pause began
    std::string m_error;
};

class SendMailTask : public OutboxTask {
public:
    // The background channel that catches up and hands back: no connection.
    static constexpr int kBackgroundServer = 5;
    // POP-before-SMTP: not decided yet, a POP3 log-in is due, not needed (or done).
    enum PopState { PopUndecided = 0, PopNeeded = 1, PopDone = 2 };

    // UI thread. The message is the one stored in the row (list null and row -1 for a
    // message that is not stored); outboxFlag is handed back with the outcome.
    SendMailTask(std::unique_ptr<Message> message, ArticleList* list, int32_t row, bool outboxFlag);

    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    // A lost connection decides POP-before-SMTP again.
    int OnMachineDone(TaskChannel* channel, int status) override;
    void OnQueued() override;
    ServerRequest GetServerRequest() const override;

    // ---- the machine's steps
    // UI thread: the envelope from the message's fields; an error text, or empty.
    std::string BuildEnvelope();
    void OnPopLoginDone();
    // The next envelope entry, or null after the last; the sender comes first.
    const std::string* NextEnvelopeEntry();

    const std::vector<std::string>& GetEnvelope() const { return m_envelope; }
    bool IsEnvelopeEmpty() const { return m_envelope.empty(); }
    uint32_t GetSmtpServer() const { return m_smtpServer; }
    int GetPopState() const { return m_popState; }

protected:
    // Each part's transaction names the whole envelope again.
    void PrepareNext() override;

private:
    // Decided when the task next asks for a channel (only then: while a channel runs
    // the task, its UI-thread steps may be changing the task's other fields).
    void DecidePopLogin() const;

    mutable uint32_t m_popServer = 0;
    mutable int m_popState = PopUndecided;
    bool m_outboxFlag;
    uint32_t m_smtpServer = 0;
    std::vector<std::string> m_envelope;
    size_t m_cursor = 0;
};
