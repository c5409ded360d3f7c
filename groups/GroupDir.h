// The one group directory of the process and how the rest of the program reaches it.
//
// GroupDirHolder keeps the shared GroupDirData alive while anybody uses it: the
// directory's document (GroupDir, created when the first view of its key attaches),
// each group-list retrieval task and each queued write. BaseGroupDir is the scope
// object every such user holds. Loading and writing run on the task manager's
// thread "groupdir" (below normal priority), so the UI never waits for the file
// unless a caller asks for a synchronous load.
#pragma once

#include "groups/GroupDirData.h"
#include "store/Document.h"
#include "tasks/TaskMsg.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class GroupDirHolder {
public:
    using Factory = std::function<std::unique_ptr<GroupDirData>()>;

    // The process-wide holder, built during static initialisation.
    static GroupDirHolder& Instance();

    // A holder of its own (tests); without a factory it builds a GroupDirData of
    // groupdir.dat in the data directory.
    explicit GroupDirHolder(Factory factory = {});
    // Only the lock goes: a directory still held at exit is not deleted.
    ~GroupDirHolder();
    GroupDirHolder(const GroupDirHolder&) = delete;
    GroupDirHolder& operator=(const GroupDirHolder&) = delete;

    // Builds the directory for the first user. The use count rises only once the
    // directory exists: a failed build passes its error on and the next Acquire
    // tries again.
    GroupDirData* Acquire();
    // The directory with one more use when it exists; null (not counted) otherwise.
    GroupDirData* AcquireIfExists();
    GroupDirData* Peek() { return AcquireIfExists(); }
    // The last release deletes the directory.
    void Release();

    int UseCount();
    // Replaces how the directory is built (tests: a directory over servers of their
    // own); the previous factory is returned.
    Factory SetFactory(Factory factory);

private:
    FCriticalSection m_lock;
    int m_useCount = 0;
    GroupDirData* m_data = nullptr;
    Factory m_factory;
};

// A reference to the shared directory for the lifetime of the object.
class BaseGroupDir {
public:
    BaseGroupDir();
    // A reference held through another holder (tests).
    explicit BaseGroupDir(GroupDirHolder& holder);
    ~BaseGroupDir();
    BaseGroupDir(const BaseGroupDir&) = delete;
    BaseGroupDir& operator=(const BaseGroupDir&) = delete;

    GroupDirData* GetData() const { return m_data; }

    // Loads on the calling thread (quietly) or queues the load on "groupdir", which
    // then reports to the task channel (0: nobody waits).
    void StartLoad(uint32_t channelId, bool sync);
    int CountAndMark(uint32_t uid) { return m_data->CountAndMark(uid); }
    const char* MergeGroup(uint32_t uid, const char* name, const char* description, uint32_t firstSeen,
                           bool descriptionsOnly)
    {
        return m_data->MergeGroup(uid, name, description, firstSeen, descriptionsOnly);
    }
    void FinishServer(uint32_t uid, bool removeUnconfirmed, int& total, int& added, int& removed, bool writeNow)
    {
        m_data->FinishServer(uid, removeUnconfirmed, total, added, removed, writeNow);
    }
    bool FindGroup(const char* name, std::set<uint32_t>* uids) { return m_data->FindGroup(name, uids); }
    bool IsEmpty() { return m_data->IsEmpty(); }
    void AddUser() { m_data->AddUser(); }
    void ReleaseUser() { m_data->ReleaseUser(); }

private:
    GroupDirHolder* m_holder;
    GroupDirData* m_data;
};

// The document of the group directory (kind 20435, every other key word 0): the
// directory's views attach to it, and it holds the directory while it exists.
class GroupDir : public Document, public BaseGroupDir {
public:
    static DocKey Key() { return DocKey(DK_GroupDir); }
    ~GroupDir() override;
};

// Hands a message to the thread "groupdir" (started on demand); false, with the
// message deleted, when the thread takes no messages.
bool PostToGroupDirThread(TaskMsg* msg);

// Loads the directory on "groupdir" when somebody still holds it, then tells the
// waiting channel (with the load's error text, if any).
class InitGroupDirMsg : public FGExecMsg {
public:
    explicit InitGroupDirMsg(uint32_t channelId) : FGExecMsg(channelId) {}
    void Run() override;
};

// Writes groupdir.dat; holds the directory until it has run.
class WriteGroupDirTaskMsg : public TaskMsg {
public:
    WriteGroupDirTaskMsg() = default;
    void Execute(TaskMgr* mgr) override;

private:
    BaseGroupDir m_dir;
};
