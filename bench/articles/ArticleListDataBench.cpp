// A folder of 1,000,000 rows with a full state: its load (header, state, sets,
// properties, keyed name list), a save of its state (the records copied into a new
// index file, the state written behind them, fsync and the replacement) and the
// removal of one row.
#include "articles/data/ArticleListData.h"
#include "base/CritSect.h"
#include "bench/articles/BenchHome.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace articlelistdatabench {

constexpr FolderId kFolder = 0x11;
constexpr int kRows = 1000000;

void MakeFolder()
{
    static bool made = [] {
        UseBenchHome();
        WriteBenchIndex(kFolder, kRows, [](int row) { return (row + 1) % 2; });
        ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
        FolderRowSets& sets = data.GetSets();
        for (int r = 0; r < kRows; ++r) {
            if (r % 3)
                sets.unread.Add(r);
            if (r % 50 == 0)
                sets.keep.Add(r);
            if (r % 97 == 0)
                sets.markMap.Set(r, 1 + r % 2);
            if (r % 13 == 0)
                sets.retrievalMarks.Set(r, 1 + r % 3);
        }
        data.SetModified();
        return true;
    }();
    (void)made;
}

void BM_LoadFolder(benchmark::State& st)
{
    MakeFolder();
    size_t added = 0;
    for (auto _ : st) {
        size_t before = mallinfo2().uordblks;
        ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
        added = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(data.GetUnreadCount());
        st.PauseTiming();
        // The close saves nothing: the state did not change.
        st.ResumeTiming();
    }
    st.counters["bytes/row"] = double(added) / kRows;
}
BENCHMARK(BM_LoadFolder)->Unit(benchmark::kMillisecond);

void BM_SaveState(benchmark::State& st)
{
    MakeFolder();
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    for (auto _ : st) {
        data.SetModified();
        data.SaveIfDirty();
    }
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMillisecond);

// One row of the million removed: the records read, the new index written with the
// state and committed, the sets remapped. Each run removes the next first row; the
// records name no stored messages, so no chain is freed.
void BM_DeleteOneRow(benchmark::State& st)
{
    MakeFolder();
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    BitSet first;
    first.Set(0);
    for (auto _ : st)
        benchmark::DoNotOptimize(data.DeleteRows(first, true));
    st.counters["rows"] = data.GetRowCount();
}
BENCHMARK(BM_DeleteOneRow)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of a removal: the index read whole, its first record dropped, the rest
// written to a new file behind the header, synced and renamed (beside the index, which
// the other benchmarks keep using).
void BM_DeleteOneRowFloor(benchmark::State& st)
{
    MakeFolder();
    std::string path = HomePath(FolderFileName(kFolder, "IDX"));
    std::string fresh = HomePath(FolderFileName(kFolder, "TID"));
    std::string target = HomePath(FolderFileName(kFolder, "RID"));
    for (auto _ : st) {
        FILE* in = fopen(path.c_str(), "rb");
        fseek(in, 0, SEEK_END);
        long bytes = ftell(in);
        fseek(in, 0, SEEK_SET);
        std::vector<char> data{};
        data.resize(size_t(bytes));
        size_t got = fread(data.data(), 1, data.size(), in);
        fclose(in);
        memmove(data.data() + 32, data.data() + 64, got - 64);
        FILE* out = fopen(fresh.c_str(), "wb");
        fwrite(data.data(), 1, got - 32, out);
        fflush(out);
        fsync(fileno(out));
        fclose(out);
        rename(fresh.c_str(), target.c_str());
    }
    unlink(target.c_str());
}
BENCHMARK(BM_DeleteOneRowFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every row of the million handed out without its header, as the message list asks
// for them, each under the list's lock.
void BM_GetRowWithoutHeader(benchmark::State& st)
{
    MakeFolder();
    BitSet queued, active, second;
    ArticleListData data(nullptr, ArticleListDocSets{&queued, &active, &second, {}}, kFolder);
    FCriticalSection lock;
    int32_t n = data.GetRowCount();
    for (auto _ : st) {
        int64_t unread = 0;
        for (int32_t row = 0; row < n; ++row) {
            CritSectLock hold(lock);
            ArticleRow out = data.MakeRow(row, false);
            unread += out.unread;
        }
        benchmark::DoNotOptimize(unread);
    }
    st.counters["rows"] = n;
}
BENCHMARK(BM_GetRowWithoutHeader)->Unit(benchmark::kMillisecond);

// The floor: the same records read in one piece and their status taken.
void BM_GetRowFloor(benchmark::State& st)
{
    MakeFolder();
    std::string path = HomePath(FolderFileName(kFolder, "IDX"));
    for (auto _ : st) {
        FILE* file = fopen(path.c_str(), "rb");
        std::vector<ArticleRec> records(kRows + 1);
        size_t got = fread(records.data(), sizeof(ArticleRec), records.size(), file);
        fclose(file);
        int64_t sum = 0;
        for (size_t i = 1; i < got; ++i)
            sum += records[i].GetBodyState();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GetRowFloor)->Unit(benchmark::kMillisecond);

} // namespace articlelistdatabench
