// GetFolderProps of 2,000 folders, resolved, as the scheme assignment dialog and the
// property code ask for them: each call opens the folder's list for the call (the
// index header, its state and property record), resolves the record against the
// defaults and closes the list again. The folders are small ones made once in a
// temporary data directory (PELBO_BENCH_DIR, default /dev/shm).
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace folderpropsbench {

constexpr FolderId kFolders = 2000;

std::string MakeFolders()
{
    const char* base = getenv("PELBO_BENCH_DIR");
    std::string dir = std::string(base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
                      "/pelbo-folderprops-XXXXXX";
    if (!mkdtemp(dir.data()))
        return std::string();
    SetHomeDirectory(dir + "/");
    GetFolderMgr()->MarkLoaded();
    for (FolderId id = 1; id <= kFolders; ++id) {
        FolderRec rec;
        rec.id = id;
        rec.name = "Folder " + std::to_string(id);
        rec.state = FOLDER_LOADED;
        {
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        GroupPropsBase props(true);
        props.folderName = rec.name;
        props.Set32(GP_ICON, id % 9 + 1);
        SetFolderProps(ArticleList::MakeKey(id), props);
    }
    return dir;
}

void BM_GetFolderProps2000(benchmark::State& state)
{
    const std::string dir = MakeFolders();
    if (dir.empty()) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    uint64_t icons = 0;
    for (auto _ : state) {
        for (FolderId id = 1; id <= kFolders; ++id)
            icons += GetFolderProps(ArticleList::MakeKey(id), true).Get32(GP_ICON);
        benchmark::DoNotOptimize(icons);
    }
    if (GetFolderProps(ArticleList::MakeKey(9), false).Get32(GP_ICON) != 1)
        state.SkipWithError("a folder lost its properties");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GetFolderProps2000)->Unit(benchmark::kMillisecond);

} // namespace folderpropsbench
