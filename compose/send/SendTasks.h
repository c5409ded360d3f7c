// Sending an out-box row: QueueSend starts the tasks its transports need (posting for
// news, the mail task for mail or a news message's mail copy). A task holds the row's
// sending view from its creation to its deletion (the row stays marked as being sent)
// and hands each transport's outcome back to it on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class ArticleList;
class Message;
class MessageProps;
class MsgFields;

// The out-box row a task sends, as the task sees it.
class SendingRow {
public:
    virtual ~SendingRow() = default;
    // One transport finished (UI thread). kind 0: it succeeded, 1: it failed (the row
    // stays queued and is not filed); mail: the finished transport is mail; time: the
    // send time in seconds since 1970 (0: now). True when the message was filed.
    virtual bool OnSent(int kind, bool mail, int64_t time, Message* message, MsgFields& fields,
                        MessageProps& props) = 0;
};

// Makes the sending view of a row (UI thread); the out-box registers it. Without one a
// task has no row to report to, as when it sends a message that is not stored.
using SendingRowFactory = std::function<std::unique_ptr<SendingRow>(Message* message, ArticleList* list, int32_t row)>;
SendingRowFactory SetSendingRowFactory(SendingRowFactory factory);
std::unique_ptr<SendingRow> MakeSendingRow(Message* message, ArticleList* list, int32_t row);

// Queues the tasks of one out-box row (UI thread). priority: the send priority (6
// first in the queue, 4 ahead of other work, 0 none).
void QueueSend(ArticleList& list, int32_t row, int priority);
