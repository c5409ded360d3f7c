// The machines of a body retrieval: each runs one step of one article on one channel.
// A fetch asks a news server for one section (by number after selecting the group,
// or by Message-ID) and receives it into the article's stream (one section) or into
// the task's temporary file (several); a parse step feeds a fetched section into the
// article's stream on the article's parse thread; the finish step hands the body to
// the article list on the UI thread once the folder's header update has ended.
//
// All six classes share one state table, so that a trace names the same row for the
// same step whichever kind of machine runs it.
#pragma once

#include "sessions/NntpSession.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class BodySubTask;
class LiveSectionStream;
class SectionStream;
class TaskStream;

class BodyStateMachine : public NntpBaseStateMachine {
public:
    // Rows of the shared table (the first row is named "Begin" in traces).
    enum {
        BeginRow,
        WaitingForGroup,
        WaitingForArticle,
        ReceivingArticle,
        DumpingArticle,
        Parsing,
        WaitingForUpdateDone,
        Finishing,
        SendingAhead,
        End,
    };

    // Trace texts, formatted with the body number, the section index + 1 and the
    // section count (the finish step's with the body number alone).
    static constexpr const char* kBeginGet = "begin get body %lu section %d of %d";
    static constexpr const char* kEndGet = "end get body %lu section %d of %d";
    static constexpr const char* kBeginParse = "begin parse body %lu section %d of %d";
    static constexpr const char* kEndParse = "end parse body %lu section %d of %d";
    static constexpr const char* kBeginFinish = "begin finish body %lu";

    BodyStateMachine(BodySubTask* owner, uint32_t bodyNumber, int32_t section, int32_t sectionCount);
    ~BodyStateMachine() override;

    // While the finish step waits for the folder's header update: goes on once the
    // update has ended.
    void CheckIdle() override;
    const StateTableRow* GetStateTable() const override;

    // The machine's first step.
    virtual void Begin() = 0;
    // The stream that receives the article (null: none).
    virtual TaskStream* GetArticleStream() { return nullptr; }
    // The fetched section's id in the temporary file (0: it is not kept there).
    virtual uint32_t GetSectionId() { return 0; }
    // The fetch hands the section to the parse thread while it arrives.
    virtual bool FeedsWhileReceiving() const { return false; }
    // Hands on the rest of the section received that way.
    virtual void FlushReceived() {}
    // The fetch moved on to the section sent ahead.
    virtual void OnSectionAdvanced() {}
    // taskbg: the channel failed or was let go with sections asked for ahead and not
    // yet received: they go back to the article's sections not fetched.
    void ReleaseAhead();

    // How many sections are asked for beyond the one being received. With one, the
    // server (whose reply goes into the socket whole at once) waits for its next
    // command whenever the client is still reading the section before: the command
    // comes only with the reply it follows. With two it has a section in hand.
    static constexpr size_t kSectionsAhead = 2;

    // ---- rows
    void OnBegin(StateMachineInput* input);
    void OnWaitingForGroup(StateMachineInput* input);
    void OnWaitingForArticle(StateMachineInput* input);
    void OnReceivingArticle(StateMachineInput* input);
    void OnDumpingArticle(StateMachineInput* input);
    void OnParsing(StateMachineInput* input);
    void OnWaitingForUpdateDone(StateMachineInput* input);
    void OnFinishing(StateMachineInput* input);
    void OnSendingAhead(StateMachineInput* input);

    // The Message-ID a 220 reply names: its third blank-separated token up to the
    // first '>' or blank, closed with '>' when it opens with '<' and lacks one; empty
    // when the line has no third token.
    static std::string ReplyMessageId(const std::string& line);

    const std::string& GetMessageId() const { return m_messageId; }
    uint64_t GetArticleNumber() const { return m_articleNumber; }
    int32_t GetSection() const { return m_section; }
    int32_t GetSectionCount() const { return m_sectionCount; }
    BodySubTask* GetOwner() const { return m_owner; }
    uint32_t GetBodyNumber() const { return m_bodyNumber; }
    bool WasFetchedByNumber() const { return m_byNumber; }

protected:
    // A trace line when task logging is on.
    void Trace(const char* format);
    // The news server number of the channel.
    int GetServerNumber();
    // The first step of a fetch.
    void BeginGetBody();
    void BeginParseBody();
    void BeginFinishBody();
    // The section is not on this server: true when the machine failed (the loss ends
    // the retrieval).
    bool HandleMissing();
    void SendArticleByNumber();
    void SendArticleById();
    // While a section of several is received, the commands for the article's next
    // ones on this server go out behind it (up to kSectionsAhead, one at a time), so
    // that the server never waits for the client between two sections: true when one
    // was sent.
    bool SendAhead();
    // The first section sent ahead becomes the one fetched: true when there was one.
    bool TakeAhead();
    // Runs on the parse thread and on the UI thread.
    void RunParse();
    void RunFinish();
    void RunLiveEnd();

    std::string m_messageId;
    uint64_t m_articleNumber = 0;
    int32_t m_section;
    int32_t m_sectionCount;
    BodySubTask* m_owner;
    uint32_t m_bodyNumber;
    bool m_byNumber = false;
    std::unique_ptr<TaskStream> m_dump;

private:
    std::string m_group;
    bool m_waitingForUpdate = false;
    // A section whose command was sent ahead and how it was asked for; their replies
    // come in this order.
    struct Ahead {
        int32_t section = -1;
        std::string messageId;
        uint64_t articleNumber = 0;
        bool byNumber = false;
    };
    std::deque<Ahead> m_ahead;
    // The section's article turned out to be another one behind commands sent ahead:
    // it was asked for again by its id behind them, and the next one is taken once
    // that command is out.
    bool m_askedAgain = false;
    // The current section's command was sent ahead of its turn.
    bool m_sentAhead = false;
    // m_group is selected on the connection (an article was asked for by number).
    bool m_groupSelected = false;
};

// A fetch of one section; never made alone.
class GetBodyStateMachine : public BodyStateMachine {
public:
    using BodyStateMachine::BodyStateMachine;
    void Begin() override { BeginGetBody(); }
};

// The only section of an article: received straight into the article's stream.
class SingleSectionMachine : public GetBodyStateMachine {
public:
    SingleSectionMachine(BodySubTask* owner, uint32_t bodyNumber, int32_t section, int32_t sectionCount,
                         TaskStream* stream);
    TaskStream* GetArticleStream() override;

private:
    TaskStream* m_stream;  // the sub-task's
};

// One of several sections: received into a record of the task's temporary file, or,
// live, handed to the article's parse thread while it arrives (the section next in
// line); the live fetch ends once it is received, and a parse step waits for the
// parse thread to be through with it.
class MultiSectionMachine : public GetBodyStateMachine {
public:
    MultiSectionMachine(BodySubTask* owner, uint32_t bodyNumber, int32_t section, int32_t sectionCount, bool live);
    ~MultiSectionMachine() override;
    TaskStream* GetArticleStream() override;
    // Commits the received section and answers its first block.
    uint32_t GetSectionId() override;
    bool FeedsWhileReceiving() const override { return m_live; }
    void FlushReceived() override;
    void OnSectionAdvanced() override;

private:
    bool m_live;
    std::unique_ptr<SectionStream> m_stream;
    std::unique_ptr<HeldSectionStream> m_heldStream;
    std::unique_ptr<LiveSectionStream> m_liveStream;
};

// Feeds a fetched section into the article's stream on the article's parse thread.
class ParseBodyMachine : public BodyStateMachine {
public:
    using BodyStateMachine::BodyStateMachine;
    void Begin() override { BeginParseBody(); }
};

// Hands the finished body to the article list on the UI thread.
class FinishBodyMachine : public BodyStateMachine {
public:
    using BodyStateMachine::BodyStateMachine;
    void Begin() override { BeginFinishBody(); }
};
