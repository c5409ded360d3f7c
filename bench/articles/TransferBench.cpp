// Copying, refiltering and emptying at the sizes users reach: 10,000 messages of 5 KB
// copied into a folder of 100,000 rows (one index rewrite for the whole copy), a
// folder of 10,000 messages refiltered with half of them filed elsewhere, and a Trash
// of 100,000 rows emptied. Beside each, the floor: the same bytes moved and the same
// index written anew, fsynced and renamed, in plain C.
#include "articles/ArticleList.h"
#include "articles/ArticleListAccess.h"
#include "articles/data/ArticleListData.h"
#include "articles/folder/Refilter.h"
#include "bench/articles/BenchHome.h"
#include "base/Hash.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"
#include "ui/Resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>

namespace transferbench {

constexpr FolderId kSource = 0x701;
constexpr FolderId kLarge = 0x702;
constexpr FolderId kFiltered = 0x703;
constexpr FolderId kFiledTo = 0x704;
constexpr FolderId kTrash = 0x705;
constexpr int kCopied = 10000;
constexpr int kLargeRows = 100000;
constexpr int kFilteredRows = 10000;
constexpr int kTrashRows = 100000;
constexpr size_t kMessageBytes = 5000;

// A copy of many messages shows its progress window: the toolkit and the dialogs are
// started once (run under a display, xvfb-run).
void KnowFolders()
{
    static bool done = [] {
        static int argc = 1;
        static char name[] = "bench_articles";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv))
            return false;
        Resources::Install();
        const std::string resources = PELBO_SOURCE_DIR "/build";
        Resources::InitFrom({resources}, "");
        UseBenchHome();
        InstallArticleLists();
        GetFolderMgr()->MarkLoaded();
        for (FolderId id : {kSource, kLarge, kFiltered, kFiledTo, kTrash}) {
            FolderRec rec;
            rec.id = id;
            rec.name = "Bench " + std::to_string(id);
            rec.state = FOLDER_LOADED;
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        return true;
    }();
    (void)done;
}

std::string MessageText(int i, size_t bytes)
{
    const std::string id = "<" + std::to_string(i) + "@bench>";
    std::string text = "message " + std::to_string(i) + "\tsender@example.com\t" + id + "\t\t0\t\r\n" +
                       "From: sender@example.com\r\nSubject: message " + std::to_string(i) + "\r\nMessage-ID: " + id +
                       "\r\n\r\n";
    while (text.size() + 2 < bytes)
        text += std::string(std::min<size_t>(70, bytes - text.size() - 2), char('a' + i % 26)) + "\r\n";
    return text;
}

// A folder of n mail messages with their bodies (or of n old header-only rows),
// written straight into its files; any earlier files of the folder go first.
void MakeFolder(FolderId folder, int n, size_t bytes)
{
    for (const char* extension : {"IDX", "DAT"})
        unlink(HomePath(FolderFileName(folder, extension)).c_str());
    std::vector<ArticleRec> records(size_t(n) + 1);
    memset(records.data(), 0, records.size() * sizeof(ArticleRec));
    BlkFile data(HomePath(FolderFileName(folder, "DAT")), 2048, true);
    for (int r = 1; r <= n; ++r) {
        ArticleRec& record = records[size_t(r)];
        record.Init();
        record.SetDate(1000000000);
        const std::string id = "<" + std::to_string(r - 1) + "@bench>";
        record.SetMsgIdHash(HashStringPrime(id.c_str()));
        if (bytes == 0) {
            record.SetStatus(0);
            continue;
        }
        const std::string text = MessageText(r - 1, bytes);
        StoreWriter writer;
        writer.Open(&data);
        writer.Write(text.data(), uint32_t(text.size()));
        writer.Commit();
        record.SetStoreBlock(writer.GetFirstBlock());
        record.SetStatus(1);
        record.SetFlag(ArticleRec::FlagMail, true);
        record.SetSize(int32_t(bytes / 72));
    }
    data.Sync();
    memset(records[0].bytes + 4, 0xFF, 4);
    indexheader::SetCount(records[0], uint32_t(n) + 1);
    records[0].bytes[19] = 0x40;
    FileArray<ArticleRec> index(HomePath(FolderFileName(folder, "IDX")));
    index.Replace(records.data(), n + 1);
}

BitSet AllRows(int n)
{
    BitSet rows;
    rows.SetAll(n);
    return rows;
}

// The floor: n messages of `bytes` read from one file and appended to another, and an
// index of `rows` records written to a new file, both fsynced, the index renamed.
void Floor(int n, size_t bytes, int rows)
{
    const std::string dir = HomePath("");
    const std::string from = dir + "floor.src", to = dir + "floor.dst", index = dir + "floor.idx",
                      fresh = dir + "floor.tid";
    std::vector<char> message(bytes, 'x');
    int in = open(from.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    for (int i = 0; i < n; ++i)
        (void)!write(in, message.data(), bytes);
    fsync(in);
    lseek(in, 0, SEEK_SET);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    for (int i = 0; i < n; ++i) {
        (void)!read(in, message.data(), bytes);
        (void)!write(out, message.data(), bytes);
    }
    fsync(out);
    std::vector<char> records(size_t(rows) * 32, 0);
    int old = open(index.c_str(), O_RDONLY);
    if (old >= 0) {
        (void)!read(old, records.data(), records.size());
        close(old);
    }
    int idx = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)!write(idx, records.data(), records.size());
    fsync(idx);
    close(idx);
    rename(fresh.c_str(), index.c_str());
    close(in);
    close(out);
    unlink(from.c_str());
    unlink(to.c_str());
    unlink(index.c_str());
}

void BM_CopyTenThousandIntoHundredThousandRows(benchmark::State& st)
{
    KnowFolders();
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    MakeFolder(kSource, kCopied, kMessageBytes);
    for (auto _ : st) {
        st.PauseTiming();
        MakeFolder(kLarge, kLargeRows, 0);
        ArticleListView source(ArticleList::MakeKey(kSource), true, false);
        ArticleListView target(ArticleList::MakeKey(kLarge), true, false);
        st.ResumeTiming();
        source.GetArticleList()->MoveMessages(AllRows(kCopied), ArticleList::MakeKey(kLarge), 0, false, false, 0,
                                              nullptr, nullptr);
        st.PauseTiming();
        if (target.GetArticleList()->GetRowCount() != kLargeRows + kCopied)
            st.SkipWithError("not every message was copied");
        st.ResumeTiming();
    }
    st.counters["messages/s"] = benchmark::Counter(double(kCopied) * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyTenThousandIntoHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CopyFloor(benchmark::State& st)
{
    UseBenchHome();
    for (auto _ : st)
        Floor(kCopied, kMessageBytes, kLargeRows + kCopied + 1);
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Files the even messages into another folder and marks the odd ones read.
class HalfElsewhere : public RefilterRun {
public:
    void ProcessHeader(std::string_view, std::string_view, std::string_view, uint32_t, RefilterDecision&) override {}
    bool ProcessMessage(const MsgFields& fields, uint32_t, RefilterDecision& decision) override
    {
        std::string id;
        fields.LookupByName("Message-ID", id);
        const int number = atoi(id.c_str() + 1);
        decision = RefilterDecision();
        decision.code = 1;
        decision.target = number % 2 == 0 ? kFiledTo : kFiltered;
        return true;
    }
};

void BM_RefilterTenThousandHalfMoved(benchmark::State& st)
{
    KnowFolders();
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    RefilterRunMaker previous =
        SetRefilterRunMaker([](FolderId) { return std::make_unique<HalfElsewhere>(); });
    for (auto _ : st) {
        st.PauseTiming();
        MakeFolder(kFiltered, kFilteredRows, 1000);
        MakeFolder(kFiledTo, 0, 0);
        ArticleListView view(ArticleList::MakeKey(kFiltered), true, false);
        st.ResumeTiming();
        view.GetArticleList()->Refilter(nullptr, -1, 3);
        st.PauseTiming();
        if (view.GetArticleList()->GetRowCount() != kFilteredRows / 2)
            st.SkipWithError("not half of the messages moved");
        st.ResumeTiming();
    }
    SetRefilterRunMaker(previous);
    st.counters["rows/s"] = benchmark::Counter(double(kFilteredRows) * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefilterTenThousandHalfMoved)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RefilterFloor(benchmark::State& st)
{
    UseBenchHome();
    for (auto _ : st)
        Floor(kFilteredRows / 2, 1000, kFilteredRows / 2 + 1);
}
BENCHMARK(BM_RefilterFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What emptying the Trash does once the user agreed: every row's deletion time (else
// its date) read, then the rows deleted in one index rewrite. The progress window is
// left out: the benchmark program has no display.
void BM_EmptyHundredThousandRowTrash(benchmark::State& st)
{
    KnowFolders();
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    for (auto _ : st) {
        st.PauseTiming();
        MakeFolder(kTrash, kTrashRows, 0);
        ArticleListView view(ArticleList::MakeKey(kTrash), true, false);
        ArticleList& list = *view.GetArticleList();
        st.ResumeTiming();
        BitSet doomed;
        for (int32_t row = 0; row < list.GetRowCount(); ++row) {
            const ArticleRow value = list.GetRow(row, true);
            const int64_t time = value.GetDeletedDate() > 0 ? value.GetDeletedDate() : value.date;
            if (time < 2000000000)
                doomed.Set(row);
        }
        list.DeleteMessages(doomed, false, false, false, false, 0, nullptr);
        st.PauseTiming();
        if (list.GetRowCount() != 0)
            st.SkipWithError("rows are left");
        st.ResumeTiming();
    }
}
BENCHMARK(BM_EmptyHundredThousandRowTrash)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_EmptyTrashFloor(benchmark::State& st)
{
    UseBenchHome();
    for (auto _ : st)
        Floor(0, 0, 1);
}
BENCHMARK(BM_EmptyTrashFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace transferbench
