// The settings blocks of the folder tree and the desks as PELBO.INI hands them over:
// crafted text is read into a tree of a few known folders and into desks, and what is
// read must save again and read back to the same text.
#include "browser/Desk.h"
#include "browser/FolderTree.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

FolderMgrX* Folders()
{
    static FolderMgrX* folders = [] {
        char dir[] = "/tmp/pelbo-fuzz-XXXXXX";
        if (mkdtemp(dir))
            SetHomeDirectory(std::string(dir) + "/");
        FolderMgrX* mgr = GetFolderMgr();
        CritSectLock lock(mgr->GetLock());
        for (FolderId id : {1u, 2u, 3u, 0x2Au, 0xFFFFFFFFu}) {
            FolderRec rec;
            rec.id = id;
            rec.name = "Folder " + std::to_string(id % 7);  // some names clash
            rec.state = FOLDER_LOADED;
            mgr->InsertRecord(rec);
        }
        mgr->MarkLoaded();
        return mgr;
    }();
    return folders;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Folders();
    const std::string text(reinterpret_cast<const char*>(data), size);
    FolderTree root;
    FolderTree* previous = SetFolderTreeRoot(&root);
    root.LoadFromText(text);
    const std::string tree = root.SaveToText();
    std::vector<Desk> desks;
    bool modified = false;
    LoadDesksText(text, desks, modified);
    const std::string saved = SaveDesksText(desks);

    // What was written reads back to the same text.
    std::vector<Desk> again;
    bool repaired = false;
    LoadDesksText(saved, again, repaired);
    if (SaveDesksText(again) != saved || repaired)
        abort();
    FolderTree copy;
    SetFolderTreeRoot(&copy);
    copy.LoadFromText(tree);
    if (copy.SaveToText() != tree)
        abort();

    again.clear();
    desks.clear();
    SetFolderTreeRoot(previous);
    return 0;
}
