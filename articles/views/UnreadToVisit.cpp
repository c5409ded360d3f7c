#include "articles/views/UnreadToVisit.h"

#include <mutex>
#include <unordered_map>

namespace unreadtovisit {

// Written by the lists' update threads, read on the UI thread.
std::mutex g_lock;

std::unordered_map<FolderId, uint32_t>& Known()
{
    static std::unordered_map<FolderId, uint32_t> known;
    return known;
}

} // namespace unreadtovisit

void NoteUnreadWithBody(FolderId folder, uint32_t count)
{
    std::lock_guard<std::mutex> lock(unreadtovisit::g_lock);
    unreadtovisit::Known()[folder] = count;
}

void ForgetUnreadWithBody(FolderId folder)
{
    std::lock_guard<std::mutex> lock(unreadtovisit::g_lock);
    unreadtovisit::Known().erase(folder);
}

int64_t KnownUnreadWithBody(FolderId folder)
{
    std::lock_guard<std::mutex> lock(unreadtovisit::g_lock);
    auto found = unreadtovisit::Known().find(folder);
    return found == unreadtovisit::Known().end() ? -1 : int64_t(found->second);
}

bool HasUnreadToVisit(const DocKey& folderKey, bool restricted)
{
    const FolderId folder = folderKey[2];
    if (folder == 0)
        return false;
    FolderMgrX* mgr = GetFolderMgr();
    if (!mgr || !mgr->FolderExists(folder))
        return false;
    if (mgr->GetFolderDisplayInfo(folder).counters[1] == 0)
        return false;
    if (!restricted)
        return true;
    return KnownUnreadWithBody(folder) != 0;
}
