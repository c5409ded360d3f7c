// The task log and the error log: appending with removals of old items, the first scan
// of a large log, random row reads for the task monitor, and instantly completing
// tasks retired with the monitor's document open.
#include "settings/Params.h"
#include "tasks/LogFile.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMgrDoc.h"
#include "tasks/TaskMsg.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

namespace {

std::string BenchDir()
{
    char pattern[] = "/tmp/pelbo-logbench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

std::string Item(long n)
{
    return TaskLogFile::MakeItem(uint32_t(n), 1700000000, 1700000060, "Get headers of alt.binaries.example",
                                 int(n % 3), "Retrieved 1234 headers");
}

// 100,000 items into a log of at most 10,000: every 256 appends one removal.
void BM_LogAppendWithRemovals(benchmark::State& state)
{
    SetParamInt(PRM_Online_MaxTaskLogItems, 10000);
    std::string dir = BenchDir();
    for (auto _ : state) {
        TaskLogFile log;
        log.SetPath(dir + "/tasklog.xml");
        unlink(log.GetPath().c_str());
        log.Load();
        for (long i = 0; i < state.range(0); ++i)
            log.Append(Item(i));
    }
    state.counters["items/s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogAppendWithRemovals)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 100,000 items posted to the log's running thread as finished tasks post
// them: items that wait together are appended as one batch with at most one removal.
void BM_LogPostBurst(benchmark::State& state)
{
    SetParamInt(PRM_Online_MaxTaskLogItems, 10000);
    std::string dir = BenchDir();
    struct Done : TaskMsg {
        explicit Done(std::atomic<bool>* done) : done(done) {}
        void Execute(TaskMgr*) override { *done = true; }
        std::string Describe() const override { return std::string(); }
        std::atomic<bool>* done;
    };
    for (auto _ : state) {
        TaskLogFile log;
        log.SetPath(dir + "/burst.xml");
        unlink(log.GetPath().c_str());
        log.Start();
        for (long i = 0; i < state.range(0); ++i)
            log.Post(Item(i));
        std::atomic<bool> done{false};
        log.PostMsg(new Done(&done));
        while (!done)
            usleep(200);
        log.Stop();
    }
    state.counters["items/s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogPostBurst)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same appends and removals in plain C: each removal writes the kept tail to a
// temporary file, syncs it and renames it over the log (the floor of the work).
void BM_LogAppendWithRemovalsFloor(benchmark::State& state)
{
    std::string dir = BenchDir();
    std::string path = dir + "/floor.xml", temporary = path + ".tmp";
    std::string item = "<item>" + Item(1) + "</item>\n";
    for (auto _ : state) {
        FILE* log = fopen(path.c_str(), "w+b");
        long count = 0;
        for (long i = 0; i < state.range(0); ++i) {
            fwrite(item.data(), 1, item.size(), log);
            fflush(log);
            if (++count - 10000 >= 256) {
                long keep = (count - 10000) / 64 * 64;
                std::vector<char> tail(size_t(count - keep) * item.size());
                fseek(log, long(keep * long(item.size())), SEEK_SET);
                size_t got = fread(tail.data(), 1, tail.size(), log);
                FILE* out = fopen(temporary.c_str(), "wb");
                fwrite(tail.data(), 1, got, out);
                fflush(out);
                fdatasync(fileno(out));
                fclose(out);
                fclose(log);
                rename(temporary.c_str(), path.c_str());
                log = fopen(path.c_str(), "r+b");
                fseek(log, 0, SEEK_END);
                count -= keep;
            }
        }
        fclose(log);
    }
}
BENCHMARK(BM_LogAppendWithRemovalsFloor)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A log of a million items, written once in plain C.
const std::string& BigLog(size_t& bytes)
{
    static std::string path;
    static size_t size = 0;
    if (path.empty()) {
        path = BenchDir() + "/tasklog.xml";
        FILE* out = fopen(path.c_str(), "wb");
        fputs("<?xml version=\"1.0\" ?>\n<tasklog>\n", out);
        for (long i = 0; i < 1000000; ++i)
            fprintf(out, "<item>%s</item>\n", Item(i).c_str());
        fputs("</tasklog>\n", out);
        size = size_t(ftell(out));
        fclose(out);
    }
    bytes = size;
    return path;
}

void BM_LogFirstScan(benchmark::State& state)
{
    SetParamInt(PRM_Online_MaxTaskLogItems, 1000000);
    size_t bytes = 0;
    const std::string& path = BigLog(bytes);
    for (auto _ : state) {
        TaskLogFile log;
        log.SetPath(path);
        log.Load();
        benchmark::DoNotOptimize(log.GetItemCount());
    }
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}
BENCHMARK(BM_LogFirstScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes read and searched for item tags in a few lines of plain C: the floor.
void BM_LogFirstScanFloor(benchmark::State& state)
{
    size_t bytes = 0;
    const std::string& path = BigLog(bytes);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        FILE* in = fopen(path.c_str(), "rb");
        long items = 0;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), in)) > 0)
            for (const char* p = buffer.data(); (p = static_cast<const char*>(memchr(p, '<', size_t(buffer.data() + n - p)))); ++p)
                items += p[1] == 'i';
        fclose(in);
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}
BENCHMARK(BM_LogFirstScanFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogRandomRowReads(benchmark::State& state)
{
    SetParamInt(PRM_Online_MaxTaskLogItems, 1000000);
    size_t bytes = 0;
    const std::string& path = BigLog(bytes);
    TaskLogFile log;
    log.SetPath(path);
    log.Load();
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> rows(0, log.GetCount() - 1);
    for (auto _ : state) {
        XmlElement item;
        benchmark::DoNotOptimize(log.ReadItem(rows(random), item));
    }
    state.counters["reads/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogRandomRowReads)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::atomic<long> g_retired{0};

class QuickTask : public TaskBase {
public:
    explicit QuickTask(uint32_t n) : TaskBase(TaskOrder{TK_MSG, 0, n}, "quick", 0, 0) {}
    ~QuickTask() override { ++g_retired; }
    void Schedule() override { Complete(nullptr); }
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel*) override { return nullptr; }
};

// 10,000 tasks queued and retired while the task monitor's document mirrors the list.
void BM_InstantTasksWithMonitor(benchmark::State& state)
{
    const long count = state.range(0);
    wxInitializer wx;
    SetParamBool(PRM_Online_LogErrors, false);
    StartTaskMgr();
    {
        TaskMgrDocView monitor;
        for (auto _ : state) {
            g_retired = 0;
            for (long i = 0; i < count; ++i)
                QueueTask(new QuickTask(uint32_t(i)));
            while (g_retired < count)
                wxAppConsole::GetInstance()->ProcessPendingEvents();
        }
    }
    StopTaskMgr();
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    state.counters["tasks/s"] = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InstantTasksWithMonitor)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
