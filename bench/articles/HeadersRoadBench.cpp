// The whole road of Get New Headers: INN's nnrpd on loopback serves a group of
// 200,000 articles (threads with long References, a few thousand posts in five
// parts), the program's header retrieval task fetches them over the real channel
// into the folder's new-headers buffer of a fresh data directory, and the run ends
// when the folder's list is threaded and sorted. Reported: wall time, the process's
// processor time (user and system of every thread; nnrpd is another process), its
// peak resident memory and the resident bytes each header added.
// Beside it the floors (HeadersRoadFloorBench.cpp); the group and its server are in
// HeadersRoadSpool.cpp.
//
// The spool is generated once and kept beside the benchmark program
// ("headers-road-spool"; PELBO_HEADERS_ROAD_SPOOL names another place): building it
// and nnrpd's overview takes a minute, a run seconds. tools/headers-road.sh runs this
// beside two other newsreaders on the same server.
#include "articles/ArticleList.h"
#include "articles/ArticleListAccess.h"
#include "articles/sort/ArticleSorters.h"
#include "base/CritSect.h"
#include "base/Heap.h"
#include "bench/ProcessTimes.h"
#include "bench/WakingApp.h"
#include "bench/articles/HeadersRoadSpool.h"
#include "sessions/HeadersTask.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/SessionKinds.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"
#include "tests/articles/NewsFolderSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

namespace headersroadbench {

// ---- Measuring ----------------------------------------------------------------------

using benchsupport::ProcessCpuSeconds;

double PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

// The peak resident size since the last ResetPeakResident (VmHWM).
double PeakResidentSinceReset()
{
    double kib = 0;
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file))
            if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
                break;
        std::fclose(file);
    }
    return kib * 1024.0;
}

// The peak starts again from the resident size now.
void ResetPeakResident()
{
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// ---- The program's side ---------------------------------------------------------------

using benchsupport::WakingApp;

// What the program sets up before a header retrieval, in a fresh data directory: the
// server list with nnrpd as news server 1, the article lists as the tasks' buffer, the
// task manager.
class Program {
public:
    static Program& Get(uint16_t port)
    {
        static Program program(port);
        return program;
    }
    // The UI thread's part of the work as the program's event loop runs it: asleep
    // until something is posted to it (a loop that polls would charge its own
    // wake-ups to the run); what ends without a last event is seen within 20 ms.
    static void PumpUntil(const std::function<bool()>& done)
    {
        while (!benchsupport::PumpUntil(done, 60000)) {
        }
    }

private:
    explicit Program(uint16_t port)
    {
        // As the program's entry does first.
        HeapStartup();
        char pattern[] = "/tmp/pelbo-bench-headersroad-XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "";
        SetHomeDirectory(m_dir + "/");
        InstallServerLists();
        NewsServers servers;
        NewsServer server = servers.CreateServer("nnrpd", "127.0.0.1", false, 0, "", false, "");
        server.SetPort(true, port);
        NewsServerMgrX::ReplaceServers(servers);
        RegisterSessionKinds();
        InstallArticleLists();
        GetFolderMgr()->MarkLoaded();
        StartTaskMgr();
    }
    ~Program()
    {
        StopTaskMgr();
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        UninstallArticleLists();
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    // The application object is given before the toolkit starts (which would make one).
    struct AppGiven {
        AppGiven() { wxAppConsole::SetInstance(new WakingApp); }
    } m_app;
    wxInitializer m_wx;
    std::string m_dir;
};

// The program set up against the road's server; false once the benchmark is skipped.
bool ProgramUp(benchmark::State& state)
{
    const uint16_t port = ServerPortOrSkip(state);
    if (port != 0)
        Program::Get(port);
    return port != 0;
}

// A new folder of the group, its list open and planned on the server.
std::unique_ptr<ArticleListView> OpenGroupFolder(FolderId folder, const char* group = kGroup)
{
    {
        FolderRec rec;
        rec.id = folder;
        rec.name = group;
        rec.state = FOLDER_LOADED;
        CritSectLock lock(GetFolderMgr()->GetLock());
        GetFolderMgr()->InsertRecord(rec);
    }
    auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
    newsfoldertest::PlanGroupOnServer1(*view->GetArticleList(), group, false);
    return view;
}

// Get New Headers of a group the server holds no article of, once per process: the
// peak of a large retrieval is then measured above what any retrieval costs the
// program (its threads' heaps, the connection, the task's code), as a peer's peak is
// measured above its run over an empty group.
void RunEmptyRetrievalOnce(FolderId folder)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto view = OpenGroupFolder(folder, kEmptyGroup);
    ArticleList& list = *view->GetArticleList();
    QueueTask(new HeadersTask(HeadersTask::OrderOf(folder), folder, RK_NewHeaders, 0));
    Program::PumpUntil([&] { return !HasHeadersTask(folder) && !list.IsUpdating(); });
}

void BM_GetNewHeaders200k(benchmark::State& state)
{
    if (!ProgramUp(state))
        return;
    // Arg 1: the whole range in one command, as before the chunks.
    if (state.range(0) == 1)
        HeadersTask::SetChunkSizesForTest(uint64_t(1) << 40, uint64_t(1) << 40, UINT64_MAX);
    // "first,most[,bytes]": other chunk sizes for a try.
    if (const char* sizes = std::getenv("PELBO_BENCH_CHUNKS"); sizes && state.range(0) == 0) {
        unsigned long long first = 0, most = 0, bytes = HeadersTask::kChunkBytes;
        if (std::sscanf(sizes, "%llu,%llu,%llu", &first, &most, &bytes) >= 2)
            HeadersTask::SetChunkSizesForTest(first, most, bytes);
    }
    static FolderId nextFolder = 0x40;
    RunEmptyRetrievalOnce(nextFolder++);
    double cpu = 0, user = 0, perHeader = 0, peakPerHeader = 0, transferMs = 0, tailMs = 0;
    int32_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder of the group each round: fresh files, nothing cached.
        const FolderId folder = nextFolder++;
        auto view = OpenGroupFolder(folder);
        ArticleList& list = *view->GetArticleList();
        const double residentBefore = ResidentBytes();
        ResetPeakResident();
        const double cpuBefore = ProcessCpuSeconds();
        const double userBefore = benchsupport::ProcessUserSeconds();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        QueueTask(new HeadersTask(HeadersTask::OrderOf(folder), folder, RK_NewHeaders, 0));
        // The folder's update begins once the last reply is in: the transfer ends there,
        // and the merge, threading, sorting and commit follow.
        std::chrono::steady_clock::time_point transferEnd{};
        Program::PumpUntil([&] {
            const bool updating = list.IsUpdating();
            if (updating && transferEnd == std::chrono::steady_clock::time_point{})
                transferEnd = std::chrono::steady_clock::now();
            return !HasHeadersTask(folder) && !updating;
        });
        // The list as the window shows it: threaded and sorted, every row placed.
        rows = list.GetRowCount();
        if (rows > 0)
            benchmark::DoNotOptimize(list.GetRow(rows - 1, true));
        const auto end = std::chrono::steady_clock::now();
        if (transferEnd == std::chrono::steady_clock::time_point{})
            transferEnd = end;
        transferMs = std::chrono::duration<double, std::milli>(transferEnd - start).count();
        tailMs = std::chrono::duration<double, std::milli>(end - transferEnd).count();

        state.PauseTiming();
        cpu = ProcessCpuSeconds() - cpuBefore;
        user = benchsupport::ProcessUserSeconds() - userBefore;
        perHeader = (ResidentBytes() - residentBefore) / double(kArticles);
        peakPerHeader = (PeakResidentSinceReset() - residentBefore) / double(kArticles);
        if (uint64_t(rows) != kArticles)
            state.SkipWithError(("the list holds " + std::to_string(rows) + " rows").c_str());
        view.reset();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu;
    state.counters["user_s"] = user;
    state.counters["peak_rss_MiB"] = PeakResidentBytes() / 1048576.0;
    state.counters["resident_B/header"] = perHeader;
    // The peak above the resident size before the run, per header.
    state.counters["peak_B/header"] = peakPerHeader;
    state.counters["rows"] = rows;
    // Where the time goes: the fetch (beside BM_XoverTransferFloor) and what follows it.
    state.counters["transfer_ms"] = transferMs;
    state.counters["tail_ms"] = tailMs;
    HeadersTask::SetChunkSizesForTest(HeadersTask::kFirstChunk, HeadersTask::kMaxChunk);
}
BENCHMARK(BM_GetNewHeaders200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The fetched folder closed and opened again, then sorted as the user picks an order:
// flat by date (51), by subject (49) or by author (50), each from the threaded order
// (60) it had before it was closed. Timed: the reopen and the sort; open_ms is the
// reopen's share. The folder is fetched once per run (untimed). Arg 1: 0, the text
// keys made anew from the stored heads (none kept from an earlier opening); 1, the
// folder sorted by that order once before it was closed, its keys kept.
void BM_ReopenSort200k(benchmark::State& state)
{
    if (!ProgramUp(state))
        return;
    static const FolderId folder = [] {
        const FolderId id = 0x3F;
        auto view = OpenGroupFolder(id);
        ArticleList& list = *view->GetArticleList();
        QueueTask(new HeadersTask(HeadersTask::OrderOf(id), id, RK_NewHeaders, 0));
        Program::PumpUntil([&] { return !HasHeadersTask(id) && !list.IsUpdating(); });
        return id;
    }();
    const int32_t code = int32_t(state.range(0));
    const bool kept = state.range(1) != 0;
    if (kept) {
        auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
        view->GetArticleList()->Resort(code, -1);
    }
    double openMs = 0, cpu = 0;
    int32_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
            view->GetArticleList()->Resort(60, -1);
        }
        if (!kept)
            SortKeyCache::DropForFolder(folder);
        state.ResumeTiming();
        const double cpuBefore = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
        ArticleList& list = *view->GetArticleList();
        rows = list.GetRowCount();
        const auto t1 = std::chrono::steady_clock::now();
        list.Resort(code, -1);
        benchmark::DoNotOptimize(list.GetRow(rows - 1, true));
        openMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        cpu = ProcessCpuSeconds() - cpuBefore;
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = openMs;
    state.counters["cpu_s"] = cpu;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ReopenSort200k)
    ->Args({51, 0})
    ->Args({49, 0})
    ->Args({50, 0})
    ->Args({49, 1})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace headersroadbench
