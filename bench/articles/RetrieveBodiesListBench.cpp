// The work list of a body retrieval for 50,000 selected rows of a 1,000,000-row binary
// group with expand: every selected row's stored head read for its part counter, the
// posts of five parts gathered (the selection cuts the first and the last post, whose
// missing parts the neighbour scan finds), and the 10,001 groups put in row order.
//
// Only the rows the build reads have stored heads (the rest are header-only records
// without one); a read costs the same either way.
#include "articles/ArticleList.h"
#include "articles/bodies/RetrieveBodiesList.h"
#include "base/Format.h"
#include "bench/articles/BenchHome.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace retrievelistbench {

constexpr FolderId kFolder = 0x421;
constexpr int kRows = 1000000;
constexpr int kFirst = 400000;
constexpr int kSelected = 50000;
constexpr int kParts = 5;

// Row r is part (r + 2) % 5 + 1 of post (r + 2) / 5, so the selection starts at part 3
// of one post and ends at part 2 of another.
std::string HeadLine(int row)
{
    int post = (row + 2) / kParts, part = (row + 2) % kParts + 1;
    return Format("holiday%06d.rar (%d/%d) yEnc\tPoster <poster@example.com>\t<p%d.%d@example.com>\t\t0\t"
                  "$alt.binaries.bench #1 %d\r\n",
                  post, part, kParts, post, part, row + 1);
}

void MakeFolder()
{
    static bool made = [] {
        UseBenchHome();
        SetParamInt(PRM_Attachment_RequireFilenameWithTag, 1);
        GetFolderMgr()->MarkLoaded();
        {
            FolderRec rec;
            rec.id = kFolder;
            rec.name = "Bench";
            rec.state = FOLDER_LOADED;
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        std::vector<ArticleRec> records(size_t(kRows) + 1);
        memset(records.data(), 0, records.size() * sizeof(ArticleRec));
        for (int r = 1; r <= kRows; ++r) {
            records[size_t(r)].Init();
            records[size_t(r)].SetStatus(0);
            records[size_t(r)].SetSize(3000);
        }
        {
            BlkFile data(HomePath(FolderFileName(kFolder, "DAT")), 2048, true);
            for (int row = kFirst - 10; row < kFirst + kSelected + 10; ++row) {
                std::string text = HeadLine(row);
                StoreWriter writer;
                writer.Open(&data);
                writer.Write(text.data(), uint32_t(text.size()));
                writer.Commit();
                records[size_t(row) + 1].SetStoreBlock(writer.GetFirstBlock());
            }
            data.Sync();
        }
        memset(records[0].bytes + 4, 0xFF, 4);
        indexheader::SetCount(records[0], uint32_t(kRows) + 1);
        records[0].bytes[19] = 0x40;
        FileArray<ArticleRec> index(HomePath(FolderFileName(kFolder, "IDX")));
        index.Replace(records.data(), kRows + 1);
        return true;
    }();
    (void)made;
}

void BM_BuildListOfFiftyThousandRows(benchmark::State& state)
{
    MakeFolder();
    ArticleListView view(ArticleList::MakeKey(kFolder), true, false);
    ArticleList& list = *view.GetArticleList();
    BitSet rows;
    for (int r = kFirst; r < kFirst + kSelected; ++r)
        rows.Set(r);
    uint32_t items = 0;
    int listed = 0;
    for (auto _ : state) {
        ArticleListLock lock(list);
        RetrieveBodiesList work(list, rows, nullptr, true, nullptr);
        items = work.GetCount();
        listed = work.GetRows().Count();
        if (work.IsDeclined())
            state.SkipWithError("the list was declined");
    }
    state.counters["items"] = items;
    state.counters["rows"] = listed;
    if (items != kSelected / kParts + 1 || listed != kSelected + 5)
        state.SkipWithError("the posts were not gathered whole");
}
BENCHMARK(BM_BuildListOfFiftyThousandRows)->Unit(benchmark::kMillisecond);

} // namespace retrievelistbench
