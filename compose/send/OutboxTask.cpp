/*
 * Carries one outgoing message through as many runs as its parts and any lost connections need.
 * The constructor keeps an unchanged copy of the message, PrepareNext steps the formatter to the
 * next part, and the derived task's machine reads that part and reports it accepted or skipped.
 * Comparing the parts passed in this formatting with the parts accepted overall tells whether a
 * part is sent or dropped. When no part is left, HandBack gives the row its outcome and Report
 * ends the task.
 */
#include "compose/send/OutboxTask.h"

#include "base/Format.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"

namespace outboxtask {

constexpr uint32_t kLogCount = 128;
constexpr uint32_t kLogEnd = 267;
constexpr size_t kReadBlock = 4096;

std::string SubjectOf(Message& message) { return message.GetFields().Get(MsgField::Subject); }

} // namespace outboxtask

OutboxTask::OutboxTask(const TaskOrder& order, uint32_t nameId, int priority, std::unique_ptr<Message> message,
                       ArticleList* list, int32_t row, bool mail, ReportTexts texts)
    : SingleServerTask(order, FormatMsg(nameId, outboxtask::SubjectOf(*message).c_str()), 0, priority, ServerKey()),
      m_mail(mail),
      m_texts(texts)
{
    // Made while message still owns the row's object; the moves below change only the owner, so
    // the object the view names stays where it is.
    m_view = MakeSendingRow(message.get(), list, row);
    // A stored message is read once into a message of its own that the task keeps as
    // it is: every pass formats the same text.
    if (message->IsStored()) {
        m_message = std::make_unique<Message>(*message, nullptr);
        m_stored = std::move(message);
    } else {
        m_message = std::move(message);
    }
    m_subject = outboxtask::SubjectOf(*m_message);
    m_propsFields = m_message->GetFields();
    m_props = std::make_unique<MessageProps>(m_propsFields, true, false);
}

OutboxTask::~OutboxTask()
{
    // The view goes first: it unmarks the row of the message it names.
    m_view.reset();
}

int OutboxTask::OnMachineDone(TaskChannel*, int status)
{
    if (status == 1) {
        // m_finished makes WantsBackground true, so the next run hands back the failure and sends
        // no further part.
        m_finished = m_givenUp = true;
        SetResult(TR_FAILED);
        RequestChannelAgain();
        return status;
    }
    if (status == 2) {
        SetResult(TR_FAILED);
        SetDone();
        return status;
    }
    if (m_formatter) {
        // m_partsAccepted survives the restart: with 2 parts accepted, passed drops to 0, two
        // parts are drained and the third is sent. m_finished has to be cleared before
        // PrepareNext, which otherwise returns at once.
        m_formatter.reset();
        m_finished = false;
        PrepareNext();
    }
    RequestChannelAgain();
    return 3;
}

void OutboxTask::OnProgress(uint32_t bytes)
{
    if (m_progress.Advance(bytes) != 0)
        SetProgress(m_progress.GetPercent());
}

void OutboxTask::PrepareNext()
{
    if (m_finished)
        return;
    if (!m_formatter) {
        m_formatter = std::make_unique<MsgFormatter>(m_message.get());
        m_formatter->Begin(*m_props, m_mail, false, m_pass);
        m_partsPassed = 0;
    }
    uint32_t size = 0;
    if (m_formatter->NextArticle(m_partSubject, size)) {
        m_progress.SetTotal(size);
        SetProgress(0);
    } else {
        m_finished = true;
    }
}

const std::string& OutboxTask::ReadPart()
{
    // The returned reference holds this part until the next read or OnPartAccepted.
    m_part.clear();
    char buffer[outboxtask::kReadBlock];
    for (size_t n; m_formatter && (n = m_formatter->Read(buffer, sizeof buffer)) > 0;)
        m_part.append(buffer, n);
    return m_part;
}

void OutboxTask::DrainPart()
{
    ReadPart();
    m_part.clear();
    m_part.shrink_to_fit();
}

void OutboxTask::OnPartAccepted()
{
    m_part.clear();
    m_part.shrink_to_fit();
    ++m_partsPassed;
    ++m_partsAccepted;
    PrepareNext();
    RequestChannelAgain();
}

void OutboxTask::OnPartSkipped()
{
    // The accepted count stays, so passed catches up with it.
    ++m_partsPassed;
    PrepareNext();
    RequestChannelAgain();
}

void OutboxTask::HandBack()
{
    if (!m_view)
        return;
    const int64_t time = m_pass.filled ? int64_t(m_pass.time) : 0;
    m_view->OnSent(m_givenUp ? 1 : 0, m_mail, time, m_message.get(), m_message->GetFields(), *m_props);
}

void OutboxTask::Report()
{
    if (!m_givenUp) {
        Log(outboxtask::kLogCount, FormatMsg(m_partsAccepted == 1 ? m_texts.onePart : m_texts.parts,
                                             unsigned(m_partsAccepted)));
        Log(outboxtask::kLogEnd, FormatMsg(m_texts.done, m_subject.c_str()));
    }
    SetDone();
}
