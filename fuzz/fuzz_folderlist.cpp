// folders.dat as it may be found: the partition file's header and the folder entries
// with their names and newsgroups. The folders with ids 1 to 4 exist (their files were
// found); the list is read into them, rewritten and read again, and the second
// reading must give every folder the same name and newsgroup.
#include "base/CritSect.h"
#include "base/XError.h"
#include "fuzz/FuzzFiles.h"
#include "platform/DamagedFile.h"
#include "store/FolderMgr.h"

#include <memory>

namespace {

std::unique_ptr<FolderMgrX> Open()
{
    auto mgr = std::make_unique<FolderMgrX>();
    for (FolderId id = 1; id <= 4; ++id) {
        FolderRec placeholder;
        placeholder.id = id;
        mgr->InsertRecord(placeholder);
    }
    return mgr;
}

FolderRec Rec(FolderMgrX& mgr, FolderId id)
{
    CritSectLock lock(mgr.GetLock());
    FolderRec* rec = mgr.FindRec(id);
    return rec ? *rec : FolderRec();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHomeWithFile("folders.dat", data, size);
    try {
        auto mgr = Open();
        mgr->ReadFolderList();
        platform::TakeDamagedFileNotes();
        mgr->WriteFolderList();
        FolderRec before[5];
        for (FolderId id = 1; id <= 4; ++id) {
            before[id] = Rec(*mgr, id);
            if (!before[id].newsgroup.empty())
                mgr->FolderByNewsgroup(before[id].newsgroup);
        }
        mgr.reset();
        auto again = Open();
        if (again->ReadFolderList())
            __builtin_trap();
        for (FolderId id = 1; id <= 4; ++id) {
            FolderRec after = Rec(*again, id);
            if (after.name != before[id].name || after.newsgroup != before[id].newsgroup)
                __builtin_trap();
        }
    } catch (const XError&) {
        // A list that cannot be opened is reported by the loader.
    }
    return 0;
}
