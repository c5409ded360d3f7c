/*
 * Holds two replaceable callbacks behind one mutex; each setter returns the previous callback, so
 * a caller can put it back.
 */
#include "articles/NewHeadersServices.h"

#include <mutex>
#include <utility>

namespace newheadersservices {

// Makers are installed at start-up on the UI thread and read by header tasks on the
// background thread.
std::mutex g_lock;
HeaderFilterRunMaker g_filterMaker;
DeskFolderLister g_deskLister;

} // namespace newheadersservices

HeaderFilterRunMaker SetHeaderFilterRunMaker(HeaderFilterRunMaker maker)
{
    std::lock_guard lock(newheadersservices::g_lock);
    return std::exchange(newheadersservices::g_filterMaker, std::move(maker));
}

std::unique_ptr<HeaderFilterRun> MakeHeaderFilterRun()
{
    HeaderFilterRunMaker maker;
    {
        std::lock_guard lock(newheadersservices::g_lock);
        // Copied under the lock but called after its release: a slow maker doesn't block the other
        // thread, and one that calls a function here doesn't deadlock on the non-recursive mutex.
        maker = newheadersservices::g_filterMaker;
    }
    return maker ? maker() : nullptr;
}

DeskFolderLister SetDeskFolderLister(DeskFolderLister lister)
{
    std::lock_guard lock(newheadersservices::g_lock);
    return std::exchange(newheadersservices::g_deskLister, std::move(lister));
}

bool ListDeskFolders(uint32_t deskUid, std::vector<DeskFolder>& folders)
{
    DeskFolderLister lister;
    {
        std::lock_guard lock(newheadersservices::g_lock);
        lister = newheadersservices::g_deskLister;
    }
    // Cleared first, so without a lister the caller gets false and an empty list, not stale
    // entries.
    folders.clear();
    return lister && lister(deskUid, folders);
}
