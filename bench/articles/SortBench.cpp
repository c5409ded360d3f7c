// A million rows with realistic references: the threading build, re-sorting a folder
// on disk (threaded, flat, by date), subject and author keys, the display rows of a
// view with the lines built from them, and the line operations of a list window.
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/views/ThreadDisplayState.h"
#include "bench/articles/BenchHome.h"
#include "base/Hash.h"
#include "base/RowMap.h"
#include "content/MsgHeader.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace sortbench {

constexpr FolderId kFolder = 0x13;
constexpr uint32_t kRows = 1000000;

// Threads of one to thirty rows; a reply names its parent (and, one time in three,
// its grandparent too); dates rise with a little disorder.
struct Rows {
    std::vector<ArticleRec> records;  // entry 0: the header
    std::vector<std::string> subjects, authors;

    Rows()
    {
        std::mt19937 random(7);
        records.assign(kRows + 1, ArticleRec{});
        std::memset(records[0].bytes, 0, sizeof records[0].bytes);
        subjects.resize(kRows + 1);
        authors.resize(kRows + 1);
        uint32_t threadStart = 1, threadLength = 1;
        for (uint32_t r = 1; r <= kRows; ++r) {
            ArticleRec& rec = records[r];
            rec.Init();
            rec.SetStoreBlock(r);
            rec.SetMsgIdHash(HashStringPrime(("<" + std::to_string(r) + "@news>").c_str()));
            rec.SetDate(int64_t(1000000000) + r * 60 + random() % 600);
            rec.SetSize(int32_t(random() % 2000));
            rec.SetStatus(random() % 3 == 0 ? 1 : 0);
            if (r >= threadStart + threadLength) {
                threadStart = r;
                threadLength = 1 + random() % 30;
            }
            uint32_t thread = threadStart;
            subjects[r] = (r == thread ? "" : "Re: ") + std::string("Subject number ") + std::to_string(thread);
            authors[r] = "Author " + std::to_string(random() % 5000) + " <a@x>";
            rec.SetSubjectHash(uint32_t(HashStringPrime(("subject number " + std::to_string(thread)).c_str())));
            if (r != thread) {
                uint32_t parent = thread + random() % (r - thread);
                rec.SetParentHash(uint32_t(records[parent].GetMsgIdHash()));
                if (random() % 3 == 0 && parent != thread)
                    rec.SetFlag(ArticleRec::FlagManyRefs, true);
            }
            if (random() % 4)
                rec.SetListBit(liststate::UnreadShown, true);
        }
    }
};

const Rows& TheRows()
{
    static Rows rows;
    return rows;
}

// Heads from memory; a reply with more references names its thread's root too.
class MemoryHeads : public RowHeaderReader {
public:
    bool ReadRowHead(const ArticleRec& record, MsgHeader& header, MsgLead& lead) override
    {
        const Rows& rows = TheRows();
        uint32_t r = record.GetStoreBlock();
        std::string line = rows.subjects[r] + "\t" + rows.authors[r] + "\t<id>\t\t0\t\n";
        std::istringstream in(line);
        lead.time = r;
        return header.ReadShort(in, 0);
    }
};

void BM_ThreadingBuild(benchmark::State& st)
{
    const Rows& source = TheRows();
    MemoryHeads heads;
    std::vector<ArticleRec> rows;
    std::vector<uint32_t> indexes(kRows + 1);
    for (auto _ : st) {
        st.PauseTiming();
        rows = source.records;
        std::iota(indexes.begin(), indexes.end(), 0u);
        st.ResumeTiming();
        ThreadingRun run(rows.data(), indexes.data(), kRows + 1, &heads);
        auto t0 = std::chrono::steady_clock::now();
        run.BuildTree();
        auto t1 = std::chrono::steady_clock::now();
        run.SortThreads(SortOrder(60));
        run.Layout();
        run.MarkThreadEnds(nullptr);
        auto t2 = std::chrono::steady_clock::now();
        st.counters["tree ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        st.counters["layout ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
}
BENCHMARK(BM_ThreadingBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keys computed for every row from the heads, then the flat sort.
void BM_FlatSortByText(benchmark::State& st)
{
    const Rows& source = TheRows();
    MemoryHeads heads;
    std::vector<uint32_t> indexes(kRows + 1);
    for (auto _ : st) {
        std::iota(indexes.begin(), indexes.end(), 0u);
        SortOrder order(st.range(0));
        std::unique_ptr<AlistSorter> sorter = MakeFlatSorter(&heads, source.records.data(), kRows + 1, order);
        SortRowIndexes(indexes.data(), kRows + 1, *sorter, true);
    }
}
BENCHMARK(BM_FlatSortByText)->Arg(49)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);

void MakeFolder()
{
    static bool made = [] {
        UseBenchHome();
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        std::vector<ArticleRec> records = TheRows().records;
        for (uint32_t r = 1; r <= kRows; ++r) {
            // No stored messages: a reference past the parent is not looked up.
            records[r].SetStoreBlock(0);
            records[r].SetFlag(ArticleRec::FlagManyRefs, false);
        }
        std::memset(records[0].bytes + 4, 0xFF, 4);
        indexheader::SetCount(records[0], kRows + 1);
        records[0].bytes[19] = 0x40;
        FileArray<ArticleRec> index(HomePath(FolderFileName(kFolder, "IDX")));
        index.Replace(records.data(), int32_t(kRows + 1));
        return true;
    }();
    (void)made;
}

// Threaded and flat by turns, then by date descending.
void BM_SetSortOrder(benchmark::State& st)
{
    MakeFolder();
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    for (int32_t r = 0; r < int32_t(kRows); r += 3)
        data.GetSets().unread.Add(r);
    const int32_t codes[] = {60, 51, 52};
    size_t next = size_t(st.range(0));
    for (auto _ : st) {
        RowMap positions;
        data.SetSortOrder(codes[next], positions);
        if (st.range(0) < 2)
            next = 1 - next;
    }
}
BENCHMARK(BM_SetSortOrder)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(4);

// The rewrite alone, records in their order: the floor under any re-sort.
void BM_RewriteFloor(benchmark::State& st)
{
    MakeFolder();
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    std::vector<ArticleRec> rows(kRows + 1);
    std::vector<uint32_t> indexes(kRows + 1);
    for (auto _ : st) {
        ReadIndexRecords(data, rows.data() + 1, int32_t(kRows));
        std::iota(indexes.begin(), indexes.end(), 0u);
        data.WriteSortedRows(rows.data(), indexes.data(), kRows + 1);
    }
}
BENCHMARK(BM_RewriteFloor)->Unit(benchmark::kMillisecond)->Iterations(4);

// What opening a folder's window costs: its load, the display rows and the lines.
void BM_OpenAndDisplay(benchmark::State& st)
{
    MakeFolder();
    {
        ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
        RowMap positions;
        data.SetSortOrder(60, positions);
    }
    double build = 0, rebuild = 0;
    for (auto _ : st) {
        ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
        ThreadDisplayState state;
        auto t0 = std::chrono::steady_clock::now();
        data.BuildDisplayRows(0, nullptr, state);
        auto t1 = std::chrono::steady_clock::now();
        state.Rebuild();
        auto t2 = std::chrono::steady_clock::now();
        build = std::chrono::duration<double, std::milli>(t1 - t0).count();
        rebuild = std::chrono::duration<double, std::milli>(t2 - t1).count();
        benchmark::DoNotOptimize(state.GetLineCount());
    }
    st.counters["BuildDisplayRows ms"] = build;
    st.counters["Rebuild ms"] = rebuild;
}
BENCHMARK(BM_OpenAndDisplay)->Unit(benchmark::kMillisecond)->Iterations(3);

// Line operations in the middle of a million rows in threads of ten, every row shown.
void BM_LineOperations(benchmark::State& st)
{
    ThreadDisplayState state;
    state.Resize(kRows);
    for (uint32_t r = 0; r < kRows; ++r)
        state.SetRowFlags(r, r % 10 == 0, r % 10 == 9, r % 2, false, r % 7 != 3, false);
    state.Rebuild();
    const uint32_t line = state.GetLineCount() / 2;
    for (auto _ : st) {
        uint32_t first = 0, out = 0, count = 0, changed = 0, added = 0;
        state.Expand(line, false);
        state.Collapse(line, first);
        int32_t row = state.RowOfLine(line) + 3;  // hidden in its thread
        state.RevealRow(nullptr, row, true, out, count, changed, added);
        state.Collapse(out, first);
        st.PauseTiming();
        state.SetRowFlags(uint32_t(row), false, false, row % 2, false, false, false);
        state.Rebuild();
        st.ResumeTiming();
    }
    st.counters["ops/iteration"] = 4;
}
BENCHMARK(BM_LineOperations)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace sortbench
