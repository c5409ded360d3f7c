// A header retrieval's new-headers buffer fed by the overview headers stream:
// 1,000,000 XOVER lines into an empty folder (filters off), the same into a folder of
// 1,000,000 rows whose Message-ID index is built first, and 200,000 articles joined
// from the six XHDR passes. Each reports headers per second and the heap the buffer
// holds per header before the merge (the stored headers are in the data file). The
// blocks are written on a thread of the data file: the rates are per second of wall
// time, and the CPU column is the whole process's.
#include "articles/ArticleList.h"
#include "articles/headers/NewArticlesBuf.h"
#include "base/CritSect.h"
#include "bench/articles/BenchHome.h"
#include "platform/FileSyncer.h"
#include "sessions/HeadersTaskStream.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace newheadersbench {

constexpr FolderId kEmptyFolder = 0x31;
constexpr FolderId kFullFolder = 0x32;
constexpr FolderId kXhdrFolder = 0x33;
constexpr uint32_t kServer = 3;
constexpr size_t kOverviewLines = 1000000;
constexpr size_t kXhdrArticles = 200000;
constexpr int kFolderRows = 1000000;

void Setup()
{
    static bool done = [] {
        UseBenchHome();
        GetFolderMgr()->MarkLoaded();
        for (FolderId id : {kEmptyFolder, kFullFolder, kXhdrFolder}) {
            FolderRec rec;
            rec.id = id;
            rec.name = "alt.bench";
            rec.state = FOLDER_LOADED;
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        return true;
    }();
    (void)done;
}

// Overview data as a server sends it: distinct articles, a few with references; in the
// binary form every article is a part of a post of 20 parts.
std::string MakeOverviewText(bool binary)
{
    {
        std::mt19937 random(5);
        std::string out;
        out.reserve(kOverviewLines * 230);
        for (size_t i = 0; i < kOverviewLines; ++i) {
            const uint64_t number = 100000 + i;
            const std::string subject =
                binary ? "file" + std::to_string(i / 20) + ".rar (" + std::to_string(i % 20 + 1) + "/20) yEnc"
                       : "A subject line of some length " + std::to_string(random() % 100000);
            out += std::to_string(number) + "\t" + subject +
                   "\tposter@example.com (A Poster)\tSun, 13 Dec 2026 " + std::to_string(10 + i % 12) + ":" +
                   std::to_string(10 + i % 50) + ":13 +0000\t<" + std::to_string(number) + "." +
                   std::to_string(random()) + "@news.example.com>\t" +
                   (i % 3 == 0 ? "<parent" + std::to_string(i / 3) + "@example.com>" : std::string()) + "\t" +
                   std::to_string(random() % 900000) + "\t" + std::to_string(random() % 9000) +
                   "\tXref: news.example.com alt.bench:" + std::to_string(number) + "\r\n";
        }
        out += ".\r\n";
        return out;
    }
}

const std::string& OverviewText(bool binary)
{
    static const std::string plain = MakeOverviewText(false);
    static const std::string parts = MakeOverviewText(true);
    return binary ? parts : plain;
}

void RemoveFolderFiles(FolderId folder)
{
    for (const char* ext : {"IDX", "DAT", "TID", "BID"})
        std::remove(HomePath(FolderFileName(folder, ext)).c_str());
}

// Feeds the overview text in 64 KiB blocks through the stream into a buffer of the
// folder; the buffer's heap per header is reported as a counter.
void RunOverview(benchmark::State& state, FolderId folder, bool binary)
{
    const std::string& text = OverviewText(binary);
    double bytesPerHeader = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The folder is opened and closed (an empty folder's files removed) untimed.
        auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        {
            NewArticlesBufX buf(nullptr, folder, RK_AllHeaders);
            buf.Begin();
            buf.BeginNewHeaders(kServer, "alt.bench", kOverviewLines, 100000, 100000 + kOverviewLines - 1, false);
            HeadersTaskStream stream(&buf);
            stream.BeginData(HeadersTaskStream::kOverview, false);
            for (size_t at = 0; at < text.size(); at += 65536)
                if (!stream.OnReceive(text.data() + at, std::min<size_t>(65536, text.size() - at)))
                    break;
            buf.EndNewHeaders();
            state.PauseTiming();
            const NewHeadersStats stats = buf.GetStats();
            // Each header is a row of its own, or with a part grouper each part is
            // joined into its post's group row (the first part starts it).
            if (stats.added != kOverviewLines && stats.joined != kOverviewLines)
                state.SkipWithError("not every header was added");
            bytesPerHeader = double(mallinfo2().uordblks - before) / double(kOverviewLines);
        }
        view.reset();
        state.ResumeTiming();
    }
    state.counters["headers/s"] =
        benchmark::Counter(double(kOverviewLines) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["heap B/header"] = bytesPerHeader;
}

void BM_OverviewIntoEmptyFolder(benchmark::State& state)
{
    Setup();
    RemoveFolderFiles(kEmptyFolder);
    RunOverview(state, kEmptyFolder, false);
    RemoveFolderFiles(kEmptyFolder);
}
BENCHMARK(BM_OverviewIntoEmptyFolder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

// A folder of a million rows: the buffer builds its Message-ID index first, and every
// arriving header is looked up there; the headers are parts of 20-part posts, which the
// part grouper gathers into group rows.
void BM_OverviewIntoMillionRowFolder(benchmark::State& state)
{
    Setup();
    RemoveFolderFiles(kFullFolder);
    WriteBenchIndex(kFullFolder, kFolderRows, [](int) { return 0; });
    {
        FileArray<ArticleRec> index(HomePath(FolderFileName(kFullFolder, "IDX")));
        std::vector<ArticleRec> rows(kFolderRows);
        index.Read(1, rows.data(), kFolderRows);
        std::mt19937 random(9);
        for (ArticleRec& rec : rows) {
            rec.SetMsgIdHash(int32_t(random()));
            rec.SetSubjectHash(uint32_t(random()));
        }
        index.Write(1, rows.data(), kFolderRows);
    }
    RunOverview(state, kFullFolder, true);
    RemoveFolderFiles(kFullFolder);
}
BENCHMARK(BM_OverviewIntoMillionRowFolder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Five single-field passes into the spool files, then the References pass joins them.
void BM_XhdrJoin(benchmark::State& state)
{
    Setup();
    RemoveFolderFiles(kXhdrFolder);
    std::vector<std::string> fields[5];
    std::vector<std::string> refs;
    for (size_t i = 0; i < kXhdrArticles; ++i) {
        const std::string n = std::to_string(1000 + i);
        fields[0].push_back(n + " A subject line " + n);
        fields[1].push_back(n + " poster@example.com (A Poster)");
        fields[2].push_back(n + " " + std::to_string(i % 900));
        fields[3].push_back(n + " Sun, 13 Dec 2026 17:53:13 +0000");
        fields[4].push_back(n + " <" + n + "@news.example.com>");
        refs.push_back(n + (i % 3 == 0 ? " <parent@example.com>" : " "));
    }
    for (auto _ : state) {
        state.PauseTiming();
        ArticleListView view(ArticleList::MakeKey(kXhdrFolder), true, false);
        std::vector<std::string> lines[5] = {fields[0], fields[1], fields[2], fields[3], fields[4]};
        std::vector<std::string> refLines = refs;
        state.ResumeTiming();
        NewArticlesBufX buf(nullptr, kXhdrFolder, RK_AllHeaders);
        buf.Begin();
        buf.BeginNewHeaders(kServer, "alt.bench", kXhdrArticles, 1000, 1000 + kXhdrArticles - 1, false);
        buf.StartXhdrSpool();
        for (uint32_t field = 0; field < 5; ++field)
            for (std::string& line : lines[field])
                buf.AddXhdrField(field, line.data());
        for (std::string& line : refLines)
            buf.AddXhdrReferences(line.data());
        buf.EndNewHeaders();
        if (buf.GetStats().added != kXhdrArticles)
            state.SkipWithError("not every article was joined");
    }
    state.counters["articles/s"] =
        benchmark::Counter(double(kXhdrArticles) * double(state.iterations()), benchmark::Counter::kIsRate);
    RemoveFolderFiles(kXhdrFolder);
}
BENCHMARK(BM_XhdrJoin)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace newheadersbench

namespace newheadersbench {

// The floor of the store's share: each header's short line written as one block of
// its own with pwrite, as every stored message takes at least one block.
void BM_FloorOneBlockPerHeader(benchmark::State& state)
{
    Setup();
    const size_t block = size_t(state.range(0));
    const std::string path = HomePath("floor.dat");
    std::vector<char> buffer(block, 0);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        for (size_t i = 0; i < kXhdrArticles; ++i) {
            int n = std::snprintf(buffer.data(), block, "A subject line %zu\tposter@example.com\t<%zu@x>\t\t0\t$alt.bench #3 %zu\r\n",
                                  i, i, i);
            benchmark::DoNotOptimize(n);
            if (::pwrite(fd, buffer.data(), block, off_t(i * block)) != ssize_t(block))
                state.SkipWithError("write failed");
        }
        ::close(fd);
    }
    std::remove(path.c_str());
    state.counters["headers/s"] =
        benchmark::Counter(double(kXhdrArticles) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorOneBlockPerHeader)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(3);

// A floor's stored head of the i-th header: a block of zeros holding one head line.
void FillFloorBlock(char* block, size_t blockBytes, size_t i)
{
    std::memset(block, 0, blockBytes);
    int n = std::snprintf(block + 8, blockBytes - 8,
                          "A subject line %zu\tposter@example.com\t<%zu@x>\t\t0\t$alt.bench #3 %zu\r\n", i, i, i);
    benchmark::DoNotOptimize(n);
}

// A million headers, each in a block of its own, 128 blocks to a pwrite (what the
// overview benchmarks store); with synced, a sync is asked of a thread for every 4 MiB
// written, as the data file asks its own (store/BlkFileX.h, kWriteBackBytes) through
// the same syncer. Timed to the last write, as the intake, whose last syncs go on
// behind it.
void RunBatchedBlocksFloor(benchmark::State& state, bool synced)
{
    Setup();
    constexpr size_t kBlock = 2048, kRun = 128, kSyncBytes = 4 << 20;
    const std::string path = HomePath("floor.dat");
    std::vector<char> buffer(kBlock * kRun, 0);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        std::optional<platform::FileSyncer> syncer;
        if (synced)
            syncer.emplace(fd);
        size_t unsynced = 0;
        for (size_t i = 0; i < kOverviewLines; ++i) {
            FillFloorBlock(buffer.data() + (i % kRun) * kBlock, kBlock, i);
            if (i % kRun != kRun - 1)
                continue;
            if (::pwrite(fd, buffer.data(), buffer.size(), off_t((i + 1 - kRun) * kBlock)) != ssize_t(buffer.size()))
                state.SkipWithError("write failed");
            if (syncer && (unsynced += buffer.size()) >= kSyncBytes) {
                unsynced = 0;
                syncer->Request();
            }
        }
        state.PauseTiming();
        if (syncer && syncer->Finish() != 0)
            state.SkipWithError("sync failed");
        ::close(fd);
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    state.counters["headers/s"] =
        benchmark::Counter(double(kOverviewLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The floor of the store's share as the buffer writes now, in the page cache alone:
// 2 GB of dirty pages stay below the system's threshold for writing back on its own on
// a machine with some 20 GB free, and the file is removed before any of it reaches the
// disk.
void BM_FloorBatchedBlocks(benchmark::State& state) { RunBatchedBlocksFloor(state, false); }
BENCHMARK(BM_FloorBatchedBlocks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

// The floor of the intake on a disk: the same blocks with the syncs the data file makes
// while they are written. The store needs the heads on disk before the merge commits
// the index that names them, and the data file syncs them as they come so that the
// merge's sync finds little left: by the intake's end nearly all of its 2 GB are on
// the disk.
void BM_FloorBatchedBlocksSynced(benchmark::State& state) { RunBatchedBlocksFloor(state, true); }
BENCHMARK(BM_FloorBatchedBlocksSynced)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace newheadersbench
