/*
 * Turns one out-box row into the tasks that transmit it, and holds the replaceable factory through
 * which a task gets its view of that row. QueueSend loads the message, chooses mail, news or both,
 * and gives each task a message object of its own.
 */
#include "compose/send/SendTasks.h"

#include "articles/ArticleList.h"
#include "compose/send/PostArticleTask.h"
#include "compose/send/SendMailTask.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "tasks/TaskMgr.h"

namespace sendtasks {
SendingRowFactory g_factory;
} // namespace sendtasks

SendingRowFactory SetSendingRowFactory(SendingRowFactory factory)
{
    // After the swap the parameter holds the previous factory, so a caller can put it back later.
    std::swap(factory, sendtasks::g_factory);
    return factory;
}

std::unique_ptr<SendingRow> MakeSendingRow(Message* message, ArticleList* list, int32_t row)
{
    if (!sendtasks::g_factory)
        return nullptr;
    return sendtasks::g_factory(message, list, row);
}

void QueueSend(ArticleList& list, int32_t row, int priority)
{
    std::unique_ptr<Message> message = list.GetMessage(row);
    if (!message)
        return;
    const bool mail = message->IsMail();
    MsgFields& fields = message->GetFields();
    // A news message with recipients also goes out as mail.
    const bool mailCopy =
        !mail && !(fields.IsBlank(MsgField::To) && fields.IsBlank(MsgField::Cc) && fields.IsBlank(MsgField::Bcc));
    if (mail || mailCopy) {
        // Posting still needs the news message below, so its mail copy is loaded from the row a
        // second time.
        std::unique_ptr<Message> copy = mail ? std::move(message) : list.GetMessage(row);
        if (copy)
            QueueTask(new SendMailTask(std::move(copy), &list, row, mailCopy));
    }
    if (!mail)
        QueueTask(new PostArticleTask(std::move(message), &list, row, mailCopy, priority));
}
