// Folders of the folder manager for the composition tests: records added by hand and the
// manager destroyed after the test, so that the next one loads its own.
#pragma once

#include "base/ModuleStatics.h"
#include "store/FolderMgr.h"

namespace composetest {

inline void DestroyFolders()
{
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
            folders->Destroy();
}

inline void AddFolder(FolderId id, const char* name)
{
    FolderRec rec;
    rec.id = id;
    rec.name = name;
    rec.state = FOLDER_LOADED;
    CritSectLock lock(GetFolderMgr()->GetLock());
    GetFolderMgr()->InsertRecord(rec);
}

} // namespace composetest
