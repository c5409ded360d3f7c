/*
 * Keeps one use-counted group directory for the process and moves its loading and writing onto a
 * worker thread. The first user to acquire it from the holder builds the directory, and the last
 * release deletes it. Queued writes and running loads count as users too, so the directory cannot
 * disappear under them. An import hook fills the same directory from an old store, one server at a
 * time, with AddGroup calls closed by EndGroups.
 */
#include "groups/GroupDir.h"

#include "store/FolderOpsServices.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskThread.h"

#include <map>

namespace groupdir {

// Defined ahead of the import object below, so it is constructed first and destroyed last; a
// reference the import still holds at exit is released into a living holder.
GroupDirHolder g_holder;

class GroupDirIndexEntry : public DocIndexEntry {
public:
    GroupDirIndexEntry() : DocIndexEntry(DK_GroupDir) {}
    Document* CreateDocument(const DocKey&) override { return new GroupDir; }
};
GroupDirIndexEntry g_indexEntry;

// The conversion of an old store fills the directory as a retrieval would: loaded
// on the calling thread, the server's groups merged, the server finished and the
// file written at once.
class GroupDirImport : public GroupDirInterface {
public:
    GroupDirImport() { SetGroupDir(this); }
    void AddGroup(uint32_t server, const std::string& group, int64_t listedAt) override
    {
        if (!m_dir) {
            m_dir = std::make_unique<BaseGroupDir>();
            m_dir->StartLoad(0, true);
        }
        // The insert succeeds only for a server's first group, so its existing entries are counted
        // and marked once, before anything is merged.
        if (m_marked.insert(server).second)
            m_dir->CountAndMark(server);
        // Zero and negative times become 0, and times beyond 32 bits stop at UINT32_MAX instead of
        // wrapping round.
        const uint32_t seen = listedAt > 0 ? uint32_t(std::min<int64_t>(listedAt, UINT32_MAX)) : 0;
        m_dir->MergeGroup(server, group.c_str(), nullptr, seen, false);
    }
    void EndGroups(uint32_t server) override
    {
        if (!m_dir)
            return;
        int total = 0, added = 0, removed = 0;
        m_marked.erase(server);
        // With servers 1 and 2 open, ending 1 keeps the directory for 2. Ending 2 moves it into
        // the local pointer, whose destruction after FinishServer gives up the import's reference.
        std::unique_ptr<BaseGroupDir> dir = m_marked.empty() ? std::move(m_dir) : nullptr;
        (dir ? dir.get() : m_dir.get())->FinishServer(server, false, total, added, removed, true);
    }

private:
    std::unique_ptr<BaseGroupDir> m_dir;
    std::set<uint32_t> m_marked;
};
GroupDirImport g_import;

} // namespace groupdir

// ---- GroupDirHolder ----------------------------------------------------------------

GroupDirHolder& GroupDirHolder::Instance() { return groupdir::g_holder; }

GroupDirHolder::GroupDirHolder(Factory factory) : m_factory(std::move(factory)) {}

GroupDirHolder::~GroupDirHolder() = default;

GroupDirData* GroupDirHolder::Acquire()
{
    CritSectLock lock(m_lock);
    if (m_useCount == 0) {
        // Built before the count rises: a failure leaves the holder as it was.
        std::unique_ptr<GroupDirData> data = m_factory ? m_factory() : std::make_unique<GroupDirData>();
        m_data = data.release();
    }
    ++m_useCount;
    return m_data;
}

GroupDirData* GroupDirHolder::AcquireIfExists()
{
    CritSectLock lock(m_lock);
    if (m_useCount <= 0)
        return nullptr;
    ++m_useCount;
    return m_data;
}

void GroupDirHolder::Release()
{
    CritSectLock lock(m_lock);
    if (m_useCount <= 0)
        return;
    // Deleted while the lock is held, so a concurrent Acquire sees either the old directory with
    // its count or none at all.
    if (--m_useCount == 0) {
        delete m_data;
        m_data = nullptr;
    }
}

GroupDirHolder::Factory GroupDirHolder::SetFactory(Factory factory)
{
    CritSectLock lock(m_lock);
    // A directory already built stays in use; the new factory serves the next Acquire that finds
    // the count at 0.
    std::swap(m_factory, factory);
    return factory;
}

int GroupDirHolder::UseCount()
{
    CritSectLock lock(m_lock);
    return m_useCount;
}

// ---- BaseGroupDir ------------------------------------------------------------------

BaseGroupDir::BaseGroupDir() : BaseGroupDir(GroupDirHolder::Instance()) {}

BaseGroupDir::BaseGroupDir(GroupDirHolder& holder) : m_holder(&holder), m_data(holder.Acquire()) {}

BaseGroupDir::~BaseGroupDir() { m_holder->Release(); }

void BaseGroupDir::StartLoad(uint32_t channelId, bool sync)
{
    if (sync)
        m_data->Load(true);
    else
        PostToGroupDirThread(new InitGroupDirMsg(channelId));
}

GroupDir::~GroupDir() = default;

// ---- the thread and its messages ---------------------------------------------------

bool PostToGroupDirThread(TaskMsg* msg)
{
    TaskThread& thread = TaskMgr::Get()->GetGroupDirThread();
    try {
        thread.Start();
    } catch (...) {
        delete msg;
        return false;
    }
    return thread.PostMsg(msg);
}

void InitGroupDirMsg::Run()
{
    GroupDirHolder& holder = GroupDirHolder::Instance();
    GroupDirData* data = holder.AcquireIfExists();
    if (!data)
        return;  // nobody holds the directory any more: nothing to load
    // Gives the use back even when Load throws. If the other users left during the load, this
    // release deletes the directory.
    struct Releaser {
        GroupDirHolder& holder;
        ~Releaser() { holder.Release(); }
    } releaser{holder};
    data->Load(false);
}

void WriteGroupDirTaskMsg::Execute(TaskMgr*) { m_dir.GetData()->Write(); }

// The message takes its reference here, on the posting thread, so the directory outlives the wait
// in the queue.
void PostGroupDirWrite() { PostToGroupDirThread(new WriteGroupDirTaskMsg); }
