// Posting one out-box message to a news server: the task chooses a server of the
// message's news plan that carries its newsgroups, has the formatter cut the message
// into articles and posts each with POST, one job per article.
//
// A lost connection starts the message again from its first article: the formatter
// of the new pass works from the same pass record, so every article comes out byte for
// byte as before (Message-IDs, subjects, boundaries), and the articles already posted
// are formatted and dropped on the background channel instead of being sent again.
#pragma once

#include "compose/send/OutboxTask.h"
#include "sessions/NntpSession.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NewsPlan;
class PostArticleTask;

// The news server a message to the groups goes to: the first server of the plan that
// carries them (any of them, or with mustCarryAll every one, as the group directory
// knows them); 0 with the error text when there is none.
uint32_t ChoosePostServer(const std::vector<std::string>& groups, const std::string& newsgroups, const NewsPlan* plan,
                          bool mustCarryAll, std::string& error);

class PostArticleStateMachine : public NntpBaseStateMachine {
public:
    enum { Begin, WaitingForPostStart, SendingMsg, WaitingForPostAck, CatchingUp, Finishing, End };
    // Modes: skip an article already posted, post the next one, hand the outcome back.
    enum Mode { CatchUp = 0, PostNext = 1, Finish = 2 };

    PostArticleStateMachine(PostArticleTask* task, int mode) : m_task(task), m_mode(mode) {}
    const StateTableRow* GetStateTable() const override;
    int GetMode() const { return m_mode; }

    void OnBegin(StateMachineInput* input);
    void OnWaitingForPostStart(StateMachineInput* input);
    void OnSendingMsg(StateMachineInput* input);
    void OnWaitingForPostAck(StateMachineInput* input);
    void OnCatchingUp(StateMachineInput* input);
    void OnFinishing(StateMachineInput* input);

private:
    // Blocking calls.
    void Drain();
    void HandBack();

    PostArticleTask* m_task;
    int m_mode;
};

class PostArticleTask : public OutboxTask {
public:
    // The background channel that catches up and hands back: no connection.
    static constexpr int kBackgroundServer = 4;

    // UI thread. The message is the one stored in the row (list null and row -1 for a
    // message that is not stored).
    PostArticleTask(std::unique_ptr<Message> message, ArticleList* list, int32_t row, bool hasMailCopy,
                    int priority);

    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    void OnQueued() override;
    ServerRequest GetServerRequest() const override;

    const std::string& GetNewsgroups() const { return m_newsgroups; }
    uint32_t GetChosenServer() const { return m_server; }

    // The newsgroups of a "Newsgroups" value: split at blanks, tabs and commas.
    static std::vector<std::string> SplitNewsgroups(const std::string& value);

private:
    bool m_hasMailCopy;
    uint32_t m_server = 0;
    std::string m_newsgroups;
};
