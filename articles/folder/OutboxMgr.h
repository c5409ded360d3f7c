// The out-box: the Outbox folder's list, kept open while the program runs, whose
// waiting rows (the list's send selection) are the messages queued to be sent. The
// start-up opens it after the folder manager and the shut-down closes it.
#pragma once

#include <cstdint>
#include <memory>

class ArticleList;
class ArticleListView;

class OutboxMgrX {
public:
    OutboxMgrX();
    ~OutboxMgrX();
    OutboxMgrX(const OutboxMgrX&) = delete;
    OutboxMgrX& operator=(const OutboxMgrX&) = delete;

    // Opens the Outbox folder's list once and has it gather its queue from the stored
    // rows; nothing when it is open already or there is no Outbox folder. A failed
    // open leaves it closed and passes the error on.
    void Open();
    // Forgets the list and lets it go.
    void Close();
    bool IsOpen() const { return m_list != nullptr; }
    // False / 0 while closed.
    bool HasQueued() const;
    int32_t QueuedCount() const;
    // Null while closed.
    ArticleList* GetList() const { return m_list; }

private:
    std::unique_ptr<ArticleListView> m_view;
    ArticleList* m_list = nullptr;
};

// The module's out-box (made on first use, on the UI thread).
OutboxMgrX& GetOutboxMgr();
