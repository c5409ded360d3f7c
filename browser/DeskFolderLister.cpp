// The folders of a desk in desk order, as the cross-post rule of a header retrieval
// reads them (articles/headers/NewHeadersServices.h).
#include "articles/headers/NewHeadersServices.h"
#include "browser/DeskMgr.h"
#include "browser/FolderTree.h"

namespace deskfolderlister {

bool ListFolders(uint32_t deskUid, std::vector<DeskFolder>& folders)
{
    // Only a desk manager that exists already: a header task never creates it.
    DeskMgrX* mgr = FindDeskMgr();
    if (!mgr || !IsDeskUid(deskUid))
        return false;
    VisitDeskFolders(deskUid, [&folders](FolderTree& node) {
        if (node.GetFolder() != 0)
            folders.push_back(DeskFolder{node.GetFolder(), node.GetName()});
    });
    return true;
}

// The program links the browser folder whole, so the lister is there before the
// first header task.
const bool g_registered = (SetDeskFolderLister(ListFolders), true);

} // namespace deskfolderlister
