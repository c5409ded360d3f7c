#include "articles/headers/NewHeadersServices.h"

#include <mutex>
#include <utility>

namespace newheadersservices {

// Makers are installed while the program's statics start (from other folders, in no
// fixed order) and read by header tasks on the background thread: made on first use.
struct Services {
    std::mutex lock;
    HeaderFilterRunMaker filterMaker;
    DeskFolderLister deskLister;
};

Services& Get()
{
    static Services services;
    return services;
}

} // namespace newheadersservices

using newheadersservices::Get;

HeaderFilterRunMaker SetHeaderFilterRunMaker(HeaderFilterRunMaker maker)
{
    std::lock_guard lock(Get().lock);
    return std::exchange(Get().filterMaker, std::move(maker));
}

std::unique_ptr<HeaderFilterRun> MakeHeaderFilterRun()
{
    HeaderFilterRunMaker maker;
    {
        std::lock_guard lock(Get().lock);
        maker = Get().filterMaker;
    }
    return maker ? maker() : nullptr;
}

DeskFolderLister SetDeskFolderLister(DeskFolderLister lister)
{
    std::lock_guard lock(Get().lock);
    return std::exchange(Get().deskLister, std::move(lister));
}

bool ListDeskFolders(uint32_t deskUid, std::vector<DeskFolder>& folders)
{
    DeskFolderLister lister;
    {
        std::lock_guard lock(Get().lock);
        lister = Get().deskLister;
    }
    folders.clear();
    return lister && lister(deskUid, folders);
}
