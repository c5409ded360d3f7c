// Sending the messages that wait in the out-box (the Outbox folder's queue), by
// command or, with a question first, when the program closes or hangs up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ArticleList;

// Queues the background tasks that send one out-box row (news, mail, or both):
// QueueSend of the sending tasks unless replaced (tests); without one nothing is
// queued.
using QueueSendFn = std::function<void(ArticleList& list, int32_t row, int priority)>;
// Returns the previous one.
QueueSendFn SetQueueSendHandler(QueueSendFn handler);
// Runs the registered handler; false when there is none.
bool QueueSendRow(ArticleList& list, int32_t row, int priority);

// The task priority of a send asked for at once (with Shift, or "send now"); 0 is
// the ordinary one.
inline constexpr int kSendPriorityHigh = 6;

// Sends the out-box's queue: 5103 when sending started, 5104 when there was nothing
// to do or the user chose not to send, 5101 when cancelled. With query the user is
// asked first (SendMsgsQueryDlg, which ends itself after [Timing]
// SendMsgsQueryTimeout with autoCancel). A queued e-mail whose outgoing server is
// gone stays queued; the user is told so once. priority: sent ahead of other tasks.
int SendQueuedMessages(bool query, bool autoCancel, bool priority);

class MsgFields;

// Opens a composition window on a new e-mail with the fields' recipient and subject,
// the text and each file as an attachment; without a composer the user is told it is
// not available, and false.
bool ComposeWithAttachments(const MsgFields& fields, const std::string& text, const std::vector<std::string>& paths);
