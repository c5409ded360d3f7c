// Retrieval of one article by its Message-ID from the news servers of the default
// news plan, asked one after the other (each on a channel of its own) until one has
// it. The article goes into the folder of its newsgroup, or the Download folder, and
// the UI is asked to show it; when no server has it the user is told.
#pragma once

#include "sessions/BodyTaskStream.h"
#include "sessions/MailTaskStream.h"
#include "sessions/NntpSession.h"
#include "store/NewsPlan.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskMsg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MsgTask;

class MsgStateMachine : public NntpBaseStateMachine {
public:
    enum { Begin, WaitingForArticle, ReceivingArticle, WritingArticle, End };

    explicit MsgStateMachine(MsgTask* task) : m_task(task) {}
    const StateTableRow* GetStateTable() const override;

    void OnBegin(StateMachineInput* input);
    void OnWaitingForArticle(StateMachineInput* input);
    void OnReceivingArticle(StateMachineInput* input);
    void OnWritingArticle(StateMachineInput* input);

private:
    // On the UI thread: the end of the article, which stores it.
    void FinishArticle();

    MsgTask* m_task;
};

class MsgTask : public SingleServerTask, public BodyTaskStream {
public:
    explicit MsgTask(const std::string& messageId);
    ~MsgTask() override;

    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    // The task ends itself (found, or not found anywhere).
    void Complete(TaskChannel* channel) override;
    void OnQueued() override;
    ServerRequest GetServerRequest() const override;

    // Logs whom the article is asked of; the Message-ID.
    const std::string& LogAsking(const std::string& serverName);
    // The stream that receives the article from the server.
    BodyTaskStream* PrepareReceive(const std::string& serverName);
    // The server does not have it: the next one is asked, or the user is told.
    void OnNotFound();
    void OnArticleStored();

    const std::string& GetMessageId() const { return m_messageId; }
    // The servers still to ask, first the one being asked.
    const std::vector<BodyServer>& GetServers() const { return m_servers; }
    bool WasAlreadyPresent() const { return m_present; }
    static TaskOrder Order() { return TaskOrder{TK_MSG, 0, 0}; }

protected:
    StoreWriter* CreateWriter(const MsgFields& fields, uint32_t& prefixLength) override;
    void OnHeaderDone() override;
    void OnStored(uint32_t streamId, uint32_t bodyLines) override;
    bool GetFolderSettings(BodyFolderSettings& settings) override;

private:
    std::string m_messageId;
    std::shared_ptr<MailFolderList> m_list;
    bool m_present = false;
    std::vector<BodyServer> m_servers;
    uint8_t m_flags = 0;
    MailRecord m_record;
    BlkFile* m_file = nullptr;
    std::string m_groupName;
};

// Tells the user on the UI thread that no server has the article.
class MsgTaskFailedTaskMsg : public TaskMsg {
public:
    explicit MsgTaskFailedTaskMsg(const std::string& messageId) : m_messageId(messageId) {}
    void Execute(TaskMgr* mgr) override;

private:
    std::string m_messageId;
};

// A Message-ID that may be asked of a server: "<", one or more characters that are
// neither blanks, control characters nor angle brackets, ">".
bool IsValidMessageIdForRetrieval(const std::string& messageId);

// Queues the retrieval. A Message-ID that is not valid (it may come from another
// program) is refused before anything is queued, with the not-found box.
void StartMsgTask(const std::string& messageId);

// Shows a stored article (folder and Message-ID) in a browse window; registered by
// the browse windows.
using StoredArticleShower = void (*)(FolderId folder, const std::string& messageId);
StoredArticleShower SetStoredArticleShower(StoredArticleShower shower);
