// Applying the filters to many folders of which most are empty: what runs before the
// first folder's list is refiltered (the folders that hold messages and their count),
// with a plain C floor that only asks the file system for each folder's index file.
#include "articles/ui/ApplyFilters.h"
#include "bench/articles/BenchHome.h"

#include "store/FolderMgr.h"
#include "store/FolderServices.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace applyfiltersbench {

constexpr int kFolders = 1000;
constexpr int kFilled = 10;
constexpr FolderId kFirst = 0x6A0000;

int Unread(int) { return 0; }

// 1,000 folder records; every hundredth folder holds 50 messages.
const std::vector<FolderId>& Folders()
{
    static const std::vector<FolderId> folders = [] {
        UseBenchHome();
        std::vector<FolderId> ids;
        FolderMgrX* mgr = GetFolderMgr();
        for (int i = 0; i < kFolders; ++i) {
            const FolderId id = kFirst + FolderId(i);
            FolderRec rec;
            rec.id = id;
            rec.name = "f" + std::to_string(i);
            rec.state = FOLDER_LOADED;
            {
                CritSectLock lock(mgr->GetLock());
                mgr->InsertRecord(rec);
            }
            if (i % (kFolders / kFilled) == kFolders / kFilled - 1)
                WriteBenchIndex(id, 50, Unread);
            ids.push_back(id);
        }
        return ids;
    }();
    return folders;
}

void BM_ApplyFiltersToFirstList(benchmark::State& state)
{
    const std::vector<FolderId>& folders = Folders();
    for (auto _ : state) {
        uint32_t total = 0;
        std::vector<FolderId> filled = FoldersWithMessages(folders, total);
        benchmark::DoNotOptimize(filled.data());
        if (filled.size() != kFilled || total != kFilled * 50)
            state.SkipWithError("wrong folders");
    }
}
BENCHMARK(BM_ApplyFiltersToFirstList)->Unit(benchmark::kMillisecond);

// The floor: one stat of each folder's index file.
void BM_ApplyFiltersToFirstListFloor(benchmark::State& state)
{
    const std::vector<FolderId>& folders = Folders();
    std::vector<std::string> paths;
    for (FolderId id : folders)
        paths.push_back(HomePath(FolderFileName(id, "IDX")));
    for (auto _ : state) {
        int found = 0;
        struct stat st;
        for (const std::string& path : paths)
            found += stat(path.c_str(), &st) == 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ApplyFiltersToFirstListFloor)->Unit(benchmark::kMillisecond);

} // namespace applyfiltersbench
