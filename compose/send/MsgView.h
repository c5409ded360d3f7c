// The view of one outgoing message's row: the composition window that edits a stored
// message, or the task that sends an out-box row, holds one. While it lives the row
// is marked (open for editing, or being sent), so that no one else sends or edits it
// meanwhile; the mark follows the row through renumbering and goes with the view.
// When a transport has finished, OnSent records the outcome in the row and files the
// message.
#pragma once

#include "articles/ArticleList.h"
#include "base/Ptr.h"
#include "compose/send/SendTasks.h"

#include <cstdint>
#include <memory>

class Message;
class MessageProps;
class MsgFields;

// How a composed message is stored: queued and sent at once, queued in the Outbox
// folder, or kept without queuing (a draft).
enum class StoreMode { SendNow = 0, Queue = 1, Save = 2 };

class MsgView : public ArticleListView, public SendingRow {
public:
    // The view a sending task holds: the row is marked as being sent at once.
    MsgView(Message* message, ArticleList* list, int32_t row);
    // The view a composition window holds: it owns its message; a stored row (list
    // and row, else none and -1) is marked open for editing while the view lives.
    // flags: what the list told of the stored row (GetOutgoingInfo).
    MsgView(std::unique_ptr<Message> message, ArticleList* list, int32_t row, const bool flags[4] = nullptr);
    ~MsgView() override;

    void Mark();
    void Unmark();
    // This view's row is that row of that folder (both stored).
    bool IsRow(FolderId folder, int32_t row) const;
    int32_t GetRowNumber() const { return m_row; }
    Message* GetMessage() const { return m_message; }
    bool GetRowFlag(int index) const { return m_flags[index]; }
    bool IsMarked() const { return m_marked; }

    // After one transport finished (UI thread). kind 0: it succeeded; 1: it failed,
    // and the row stays queued: it is neither filed nor logged as sent. mail: the
    // transport was mail (else the post). time: seconds since 1970, 0 for now. When
    // the row has nothing left to send, the message is filed as its properties say
    // (none, the Outbox itself, or a folder) and leaves the Outbox when it is filed
    // elsewhere. True when the message was filed or left the Outbox.
    bool OnSent(int kind, bool mail, int64_t time, Message* message, MsgFields& fields,
                MessageProps& props) override;

    // Stores the composed message. Save keeps it unqueued in its own folder, or,
    // while it was never stored, in the drafts folder its folder's properties name
    // for its kind (the Outbox folder when there is none); Queue and SendNow put it into the
    // Outbox's queue, and SendNow starts its sending tasks at once (priority: ahead of
    // every other task). changed: a news message with mail recipients, which goes out
    // as a mail copy too. A message that has gone already is asked about first (No
    // keeps the old row and stores a new one; Cancel returns false). The view moves
    // to the new row and the old one goes only once the new one is stored. An error
    // of the store raises XError and leaves the old row as it was.
    bool Store(bool changed, StoreMode mode, bool priority);

    // Rows renumbered: the row follows.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

private:
    Message* m_message;
    std::unique_ptr<Message> m_ownedMessage;
    bool m_flags[4] = {false, false, false, false};
    int32_t m_row;
    bool m_markValue;
    bool m_marked = false;
};

// The routing log's record of a filed e-mail (kind 4 with the local time, the filing
// folder (0 when none) with its description, and the fields); the routing log
// registers it.
using SentMailLogger = void (*)(FolderId folder, const std::string& folderDescription, const MsgFields& fields);
SentMailLogger SetSentMailLogger(SentMailLogger logger);
