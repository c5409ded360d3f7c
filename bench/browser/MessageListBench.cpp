// The message list's model over large folders on disk, in threads of ten: showing a
// folder of 1,000,000 and of 500,000 messages and coming back to it, a renumbering of
// a shown 500,000-row folder with 100,000 rows selected (10,000 rows leave it, as a
// merge or purge reports them), and opening and closing 100,000 threads at once.
// Run it under xvfb-run (the busy cursor needs a display).
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/ArticleRec.h"
#include "bench/articles/BenchHome.h"
#include "browser/list/ArticleListWinView.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace cabinetbench {
bool StartGui();
}

namespace messagelistbench {

constexpr FolderId kMillion = 0x31, kHalf = 0x32, kSmall = 0x33, kMerge = 0x34;

// Rows in threads of ten (a root and nine replies below it), every third unread.
void WriteThreadedIndex(FolderId folder, int rows)
{
    std::vector<ArticleRec> records(size_t(rows) + 1);
    std::memset(records.data(), 0, records.size() * sizeof(ArticleRec));
    for (int r = 1; r <= rows; ++r) {
        ArticleRec& rec = records[size_t(r)];
        rec.Init();
        rec.SetDate(int64_t(1600000000) + r * 60);
        rec.SetSize(r % 3000);
        const int k = (r - 1) % 10;
        rec.SetDepth(k == 0 ? 0 : 1);
        rec.SetListBit(ArticleRec::ThreadRoot, k == 0);
        rec.SetListBit(ArticleRec::ThreadEnd, k == 9 || r == rows);
    }
    std::memset(records[0].bytes + 4, 0xFF, 4);
    indexheader::SetCount(records[0], uint32_t(rows) + 1);
    records[0].bytes[16] = 60;
    records[0].bytes[19] = 0x40;
    FileArray<ArticleRec> index(HomePath(FolderFileName(folder, "IDX")));
    index.Replace(records.data(), rows + 1);
}

bool Setup()
{
    static const bool ready = [] {
        if (!cabinetbench::StartGui())
            return false;
        UseBenchHome();
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        SetParamInt(PRM_Browser_CollapseThreads, 1);
        FolderMgrX* folders = GetFolderMgr();
        folders->MarkLoaded();
        CritSectLock lock(folders->GetLock());
        for (FolderId id : {kMillion, kHalf, kSmall, kMerge}) {
            FolderRec rec;
            rec.id = id;
            rec.name = "Folder";
            rec.state = FOLDER_LOADED;
            rec.sortOrder = 60;
            folders->InsertRecord(rec);
        }
        WriteThreadedIndex(kMillion, 1000000);
        WriteThreadedIndex(kHalf, 500000);
        WriteThreadedIndex(kSmall, 100);
        return true;
    }();
    return ready;
}

double Ms(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Showing the folder, then another one and back again.
void BM_AttachFolder(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    const FolderId folder = state.range(0) == 1000000 ? kMillion : kHalf;
    double first = 0, back = 0;
    for (auto _ : state) {
        ArticleListWinView view(nullptr);
        auto t0 = std::chrono::steady_clock::now();
        view.Attach(ArticleList::MakeKey(folder), false, false);
        first = Ms(t0);
        view.Attach(ArticleList::MakeKey(kSmall), false, false);
        auto t1 = std::chrono::steady_clock::now();
        view.Attach(ArticleList::MakeKey(folder), false, false);
        back = Ms(t1);
        benchmark::DoNotOptimize(view.CountRows());
    }
    state.counters["attach ms"] = first;
    state.counters["switch back ms"] = back;
}
BENCHMARK(BM_AttachFolder)->Arg(1000000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The view's part of a renumbering: what runs on the UI thread when the document
// tells it that rows moved.
class TimedView : public ArticleListWinView {
public:
    TimedView() : ArticleListWinView(nullptr) {}
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        auto t0 = std::chrono::steady_clock::now();
        ArticleListWinView::OnDocChange(hint, value, data);
        if (hint == ALH_Renumbered)
            lastMs = Ms(t0);
    }
    double lastMs = 0;
};

void BM_RenumberShownFolder(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    double worst = 0, total = 0;
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteThreadedIndex(kMerge, 510000);
        auto view = std::make_unique<TimedView>();
        view->Attach(ArticleList::MakeKey(kMerge), false, false);
        view->ExpandAll();
        for (int row = 0; row < 500000; row += 5)
            view->selection.Set(row);
        view->current = 250000;
        BitSet gone;
        for (int32_t row = 5; row < 510000; row += 51)
            gone.Set(row);
        ArticleList* list = view->GetArticleList();
        state.ResumeTiming();
        {
            ArticleListLock lock(*list);
            list->GetData()->DeleteRows(gone, true);
        }
        state.PauseTiming();
        worst = std::max(worst, view->lastMs);
        total += view->lastMs;
        lines = view->CountRows();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["UI thread ms (worst)"] = worst;
    state.counters["UI thread ms (mean)"] = total / double(state.iterations());
    state.counters["lines after"] = lines;
}
BENCHMARK(BM_RenumberShownFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every thread of a million rows in threads of ten opened, then closed.
void BM_ExpandCollapseAll(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    ArticleListWinView view(nullptr);
    view.Attach(ArticleList::MakeKey(kMillion), false, false);
    double expand = 0, collapse = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        view.ExpandAll();
        expand = Ms(t0);
        auto t1 = std::chrono::steady_clock::now();
        view.CollapseAll();
        collapse = Ms(t1);
    }
    state.counters["threads"] = view.CountRows();
    state.counters["ExpandAll ms"] = expand;
    state.counters["CollapseAll ms"] = collapse;
}
BENCHMARK(BM_ExpandCollapseAll)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace messagelistbench
