// What posting and sending mail share: the message of an out-box row copied once, so
// that every pass formats the same text; the formatter's parts read one at a time;
// after a lost connection the message starts over and the parts already passed are
// formatted again and dropped on a background channel; the outcome handed back to the
// row; the end report. Each task keeps its own protocol steps.
#pragma once

#include "compose/format/MsgFormatter.h"
#include "compose/send/SendTasks.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskProgress.h"

#include <cstdint>
#include <memory>
#include <string>

class OutboxTask : public SingleServerTask {
public:
    // The end report's texts: one part, several parts (the count), the whole message
    // (its subject).
    struct ReportTexts {
        uint32_t onePart;
        uint32_t parts;
        uint32_t done;
    };

    ~OutboxTask() override;

    // Given up (1): one more run on the background channel hands the failure back.
    // Failed at once (2): the task ends. A lost connection: the message starts over
    // once its formatting has begun, and the channel retries its connection.
    int OnMachineDone(TaskChannel* channel, int status) override;
    // The task ends itself.
    void Complete(TaskChannel*) override {}
    void OnProgress(uint32_t bytes) override;

    // ---- the machines' steps
    // The current part as it goes to the server (dot-stuffed, without the final "."
    // line); the previous one is dropped.
    const std::string& ReadPart();
    // Worker thread: reads the current part and sends nothing.
    void DrainPart();
    // The server took the part; the next one is prepared.
    void OnPartAccepted();
    // A part passed before the connection was lost, formatted again and dropped.
    void OnPartSkipped();
    // UI thread: the outcome to the out-box row.
    void HandBack();
    // The counts and the message's subject unless the task gave up; the task ends.
    void Report();

    const std::string& GetPartSubject() const { return m_partSubject; }
    int GetPartsAccepted() const { return m_partsAccepted; }
    int GetPartsPassed() const { return m_partsPassed; }
    bool IsGivenUp() const { return m_givenUp; }
    const FormatterPass& GetPass() const { return m_pass; }

protected:
    // UI thread. The message is the one stored in the row (list null and row -1 for a
    // message that is not stored); the task's name is nameId with the subject.
    OutboxTask(const TaskOrder& order, uint32_t nameId, int priority, std::unique_ptr<Message> message,
               ArticleList* list, int32_t row, bool mail, ReportTexts texts);

    // The next part from the formatter (a new formatter starts the message over).
    virtual void PrepareNext();
    // The background channel is wanted: the parts already passed are being caught up,
    // or the outcome is due.
    bool WantsBackground() const { return m_finished || m_partsPassed < m_partsAccepted; }
    bool IsFinished() const { return m_finished; }

    std::unique_ptr<Message> m_message;  // the pristine copy, never changed
    MsgFields m_propsFields;
    std::unique_ptr<MessageProps> m_props;
    std::string m_subject;

private:
    bool m_mail;
    ReportTexts m_texts;
    std::unique_ptr<Message> m_stored;  // the row's stored message, which the view names
    std::unique_ptr<SendingRow> m_view;
    std::string m_partSubject;
    int m_partsPassed = 0;
    int m_partsAccepted = 0;
    bool m_finished = false;
    bool m_givenUp = false;
    FormatterPass m_pass;
    std::unique_ptr<MsgFormatter> m_formatter;
    std::string m_part;
    TaskProgress m_progress = TaskProgress::Rounding();
};
