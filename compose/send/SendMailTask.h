// Sending one out-box message as mail: the task finds the message's SMTP server, logs
// in to a POP3 server first where that server asks for it, builds the envelope (the
// sender, then every recipient) and sends each part the formatter makes as one mail
// transaction (MAIL FROM, RCPT TO for every recipient, DATA, the text, "."), one job
// per part. After a lost connection the parts already accepted are formatted again
// from the same pass record and dropped, not sent twice.
#pragma once

#include "compose/format/MsgFormatter.h"
#include "compose/send/SendTasks.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskProgress.h"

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

class SendMailTask : public SingleServerTask {
public:
    // The background channel that catches up and hands back: no connection.
    static constexpr int kBackgroundServer = 5;
    // POP-before-SMTP: not decided yet, a POP3 log-in is due, not needed (or done).
    enum PopState { PopUndecided = 0, PopNeeded = 1, PopDone = 2 };

    // UI thread. The message is the one stored in the row (list null and row -1 for a
    // message that is not stored); outboxFlag is handed back with the outcome.
    SendMailTask(std::unique_ptr<Message> message, ArticleList* list, int32_t row, bool outboxFlag);
    ~SendMailTask() override;

    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    int OnMachineDone(TaskChannel* channel, int status) override;
    // The task ends itself.
    void Complete(TaskChannel*) override {}
    void OnProgress(uint32_t bytes) override;
    void OnQueued() override;
    ServerRequest GetServerRequest() const override;

    // ---- the machine's steps
    // UI thread: the envelope from the message's fields; an error text, or empty.
    std::string BuildEnvelope();
    // The next part from the formatter (a new formatter after a retry).
    void PreparePart();
    // The current part as it goes to the server (dot-stuffed, without the final ".").
    const std::string& ReadPart();
    // Worker thread: reads the current part and sends nothing.
    void DrainPart();
    void OnPartAccepted();
    void OnPartSkipped();
    void OnPopLoginDone();
    // UI thread: the outcome to the out-box row.
    void HandBack();
    void Report();
    // The next envelope entry, or null after the last; the sender comes first.
    const std::string* NextEnvelopeEntry();

    const std::string& GetPartSubject() const { return m_partSubject; }
    const std::vector<std::string>& GetEnvelope() const { return m_envelope; }
    bool IsEnvelopeEmpty() const { return m_envelope.empty(); }
    uint32_t GetSmtpServer() const { return m_smtpServer; }
    int GetPopState() const { return m_popState; }
    int GetPartsAccepted() const { return m_partsAccepted; }
    bool IsGivenUp() const { return m_givenUp; }

private:
    // Decided when the task next asks for a channel (only then: while a channel runs
    // the task, its UI-thread steps may be changing the task's other fields).
    void DecidePopLogin() const;

    mutable uint32_t m_popServer = 0;
    mutable int m_popState = PopUndecided;
    bool m_outboxFlag;
    std::unique_ptr<Message> m_stored;   // the row's stored message, which the view names
    std::unique_ptr<Message> m_message;  // the message that is sent
    std::unique_ptr<SendingRow> m_view;
    MsgFields m_propsFields;
    std::unique_ptr<MessageProps> m_props;
    uint32_t m_smtpServer = 0;
    std::string m_subject;
    std::string m_partSubject;
    int m_partsPassed = 0;
    int m_partsAccepted = 0;
    bool m_envelopeReady = false;
    bool m_finished = false;
    bool m_givenUp = false;
    std::vector<std::string> m_envelope;
    size_t m_cursor = 0;
    FormatterPass m_pass;
    std::unique_ptr<MsgFormatter> m_formatter;
    std::string m_part;
    TaskProgress m_progress = TaskProgress::Rounding();
};
