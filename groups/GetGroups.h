// Fetching a news server's group list into the group directory.
//
// GetGroupsTask is the background task of one server: it holds the directory as a
// running retrieval (the last retrieval to end posts the directory's write) and runs
// GetGroupsStateMachine on a news channel. The machine asks for the whole list (LIST)
// or only the groups created since the last retrieval (NEWGROUPS), optionally the
// descriptions after it (LIST NEWSGROUPS, all at once or group by group), merges each
// line into the directory and finishes the server's entries at the end.
#pragma once

#include "base/DateTime.h"
#include "groups/GroupDir.h"
#include "sessions/NntpSession.h"
#include "sessions/TaskStream.h"
#include "tasks/TaskBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GetGroupsTask;
class GetGroupsStateMachine;
class NewsServer;

// The data phase of the machine's lists: complete lines go to the machine's parser;
// the pieces of a line longer than the stream's buffer are dropped, all of them.
class GetGroupsTaskStream : public TaskStream {
public:
    explicit GetGroupsTaskStream(GetGroupsStateMachine* owner) : m_owner(owner) {}
    void OnLine(const char* text, bool complete, bool continued, char terminator) override;

private:
    GetGroupsStateMachine* m_owner;
};

class GetGroupsStateMachine : public NntpBaseStateMachine {
public:
    enum {
        Begin,
        ReadingDir,
        WaitingForNewGroups,
        ReceivingNewGroups,
        WaitingForAllGroups,
        ReceivingAllGroups,
        WaitingForOneDesc,
        ReceivingOneDesc,
        WaitingForAllDesc,
        ReceivingAllDesc,
        End,
    };
    // What the data lines are.
    enum ListMode { NewGroupsList = 0, AllGroupsList = 1, Descriptions = 2 };

    explicit GetGroupsStateMachine(GetGroupsTask* task);

    const StateTableRow* GetStateTable() const override;

    // One complete line of a data phase.
    void ParseLine(const char* line);

    // ---- rows
    void OnBegin(StateMachineInput* input);
    void OnReadingDir(StateMachineInput* input);
    void OnWaitingForNewGroups(StateMachineInput* input);
    void OnReceivingNewGroups(StateMachineInput* input);
    void OnWaitingForAllGroups(StateMachineInput* input);
    void OnReceivingAllGroups(StateMachineInput* input);
    void OnWaitingForOneDesc(StateMachineInput* input);
    void OnReceivingOneDesc(StateMachineInput* input);
    void OnWaitingForAllDesc(StateMachineInput* input);
    void OnReceivingAllDesc(StateMachineInput* input);

    // A name that may go into a command of its own: printable ASCII without blanks
    // and without the wildmat characters * ? [ \ ! and the list comma.
    static bool IsCommandSafeGroupName(const char* name);
    // The description of a LIST NEWSGROUPS line after the name's separator: leading
    // blanks and tabs skipped, a leading "no description" (any case) and one blank
    // after it removed, tabs made blanks, cut to 511 characters.
    static std::string CleanDescription(const char* rest);

private:
    // Runs on "groupdir" while the channel waits: a load failure does not stop the
    // retrieval, which goes on with what the directory holds.
    void LoadDirectory();
    void StartReceiving(int mode, int next);
    void SendNewGroups();
    void NextDescription();
    void Finish();

    GetGroupsTask* m_task;
    BaseGroupDir& m_directory;
    uint32_t m_serverUid;
    bool m_use4DigitYear = false;
    uint32_t m_retrievalTime = 0;
    GetGroupsTaskStream m_stream{this};
    std::string m_serverName;
    int m_listMode = AllGroupsList;
    unsigned long m_groupsReceived = 0;  // lines of the list phase handed to ParseLine
    int m_existingCount = 0;
    std::vector<const char*> m_newGroupNames;
    size_t m_nextName = 0;
};

class GetGroupsTask : public SingleServerTask {
public:
    GetGroupsTask(const ServerKey& server, const std::string& serverName, bool newGroupsOnly, bool wantDescriptions,
                  const DateTime& since);
    ~GetGroupsTask() override;

    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;

    uint32_t GetServerUid() const { return m_serverUid; }
    bool IsNewGroupsOnly() const { return m_newGroupsOnly; }
    bool WantsDescriptions() const { return m_wantDescriptions; }
    const DateTime& GetSince() const { return m_since; }
    BaseGroupDir& GetDirectory() { return *m_directory; }

    // The order that names the group-list task of a server.
    static TaskOrder OrderOf(uint32_t serverUid) { return TaskOrder{TK_GETGROUPS, serverUid, 0}; }

private:
    uint32_t m_serverUid;
    bool m_newGroupsOnly;
    bool m_wantDescriptions;
    DateTime m_since;
    std::unique_ptr<BaseGroupDir> m_directory;
};

// Queues the full group list with descriptions of the server.
void StartGetGroups(const NewsServer& server);
