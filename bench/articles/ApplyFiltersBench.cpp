// Applying the filters to many folders of which most are empty: what runs before the
// first folder's list is refiltered (the folders that hold messages and their count),
// with a plain C floor that sums the same counts kept in an array.
#include "articles/ui/ApplyFilters.h"
#include "bench/articles/BenchHome.h"

#include "store/FolderMgr.h"
#include "store/FolderServices.h"

#include <benchmark/benchmark.h>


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
            const bool filled = i % (kFolders / kFilled) == kFolders / kFilled - 1;
            rec.counters[0] = filled ? 50 : 0;
            {
                CritSectLock lock(mgr->GetLock());
                mgr->InsertRecord(rec);
            }
            if (filled)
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

// The floor: the folders with a count, from a plain array of the counts.
void BM_ApplyFiltersToFirstListFloor(benchmark::State& state)
{
    const std::vector<FolderId>& folders = Folders();
    std::vector<uint32_t> counts(folders.size());
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = i % (kFolders / kFilled) == kFolders / kFilled - 1 ? 50 : 0;
    for (auto _ : state) {
        FolderId filled[kFolders];
        size_t n = 0;
        uint32_t total = 0;
        for (size_t i = 0; i < counts.size(); ++i)
            if (counts[i] != 0) {
                filled[n++] = folders[i];
                total += counts[i];
            }
        benchmark::DoNotOptimize(filled);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ApplyFiltersToFirstListFloor)->Unit(benchmark::kMillisecond);

} // namespace applyfiltersbench
