// The routing log's costs: appending a record to a day that already holds 10 or
// 10,000 records with LogFast on (target 2 ms each, flat with the day's size),
// loading a binary index of 100,000 entries (100 ms; the log's open also counts the
// records of the 50 days), finding a record in a day of
// 5,000 (50 ms) and pruning 300 expired days (2 s). The floors do the same file work
// in a few lines of plain C: an append in place with its sync, and reading the index
// file whole. Run it with PELBO_BENCH_DIR on the disk that holds the data directory
// (default /tmp).
#include "content/MsgFields.h"
#include "routing/log/RouterLogMgr.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"

#include <benchmark/benchmark.h>

#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace routelogbench {

std::string BenchDir(const std::string& name)
{
    const char* base = getenv("PELBO_BENCH_DIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/pelbo-routelog-" + name + "-" +
                      std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

SystemTime Day(int year, int month, int day)
{
    SystemTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = 12;
    return t;
}

xmlNodePtr MakeRecord(int i)
{
    MsgFields fields;
    fields.Add("Message-ID", "<" + std::to_string(i) + ".routing@bench.example>");
    fields.Add("Subject", "Weekly report number " + std::to_string(i));
    fields.Add("From", "Ann Example <ann@example.org>");
    fields.Add("To", "bob@example.org");
    fields.Add("Date", "Tue, 12 May 2009 09:00:00 +0000");
    InitXmlLibrary();
    xmlNodePtr record = xmlNewNode(nullptr, BAD_CAST "routeinfo");
    xmlNodePtr rbi = xmlNewChild(record, nullptr, BAD_CAST "rbi", nullptr);
    XmlSetAttrString(rbi, "junkprob", "0.25");
    XmlSetAttrString(rbi, "junkminprob", "0.9");
    XmlSetAttrString(rbi, "rulematch", "Sender");
    WriteRouteLogRecord(record, RLR_Rbi, Day(2009, 5, 12), "0000002A", fields);
    return record;
}

// A day file of n records, written as the log writes it.
void WriteDay(const std::string& path, int n, int first = 0)
{
    XmlDocNodeObj doc("routerlog");
    for (int i = 0; i < n; ++i)
        xmlAddChild(doc.GetNode(), MakeRecord(first + i));
    doc.SaveAs(path);
}

std::unique_ptr<RouterLogMgr> MakeLog(const std::string& dir, const SystemTime& now)
{
    SetParamBool(PRM_EMailFilters_LogFast, true);
    auto log = std::make_unique<RouterLogMgr>(XmlLogMgr::IdxBinary);
    log->SetLogDir(dir);
    log->SetClock([now] { return now; });
    return log;
}

void BM_AddRecord(benchmark::State& state)
{
    const std::string dir = BenchDir("add");
    WriteDay(dir + "/RouterLog-2009-05-12.xml", int(state.range(0)));
    auto log = MakeLog(dir, Day(2009, 5, 12));
    log->AddRecord(MakeRecord(-1)); // opens the day and makes the index
    int i = 0;
    for (auto _ : state)
        log->AddRecord(MakeRecord(i++));
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AddRecord)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same bytes appended in place before the closing tag and to the index, each
// file synced, in plain C.
void BM_AddRecordFloor(benchmark::State& state)
{
    const std::string dir = BenchDir("addfloor");
    const std::string day = dir + "/day.xml", idx = dir + "/day.idx";
    WriteDay(day, int(state.range(0)));
    XmlNodeObj record(MakeRecord(0));
    const std::string text = record.GetXml() + "\n</routerlog>\n";
    const std::string entry(300, 'e');
    for (auto _ : state) {
        int fd = open(day.c_str(), O_RDWR);
        off_t end = lseek(fd, 0, SEEK_END);
        char tail[64];
        pread(fd, tail, sizeof tail, end - off_t(sizeof tail));
        pwrite(fd, text.data(), text.size(), end - 13);
        fsync(fd);
        close(fd);
        int ix = open(idx.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        write(ix, entry.data(), entry.size());
        close(ix);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AddRecordFloor)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

// 100,000 entries over 50 days of 2,000 records.
struct BigIndex {
    std::string dir;
    BigIndex()
    {
        dir = BenchDir("index");
        auto log = MakeLog(dir, Day(2009, 6, 30));
        std::string bytes = std::string("\x03\0\0\0", 4);
        for (int day = 0; day < 50; ++day) {
            char dayText[16];
            snprintf(dayText, sizeof dayText, "2009-%02d-%02d", 4 + day / 30, 1 + day % 30);
            // The records themselves: the log's open counts each day's records
            // against its entries.
            WriteDay(dir + "/RouterLog-" + std::string(dayText) + ".xml", 2000, day * 2000);
            for (int i = 0; i < 2000; ++i) {
                xmlNodePtr record = MakeRecord(day * 2000 + i);
                const std::string tag = std::string(dayText) + "." + std::to_string(i * 700);
                xmlNodePtr entry = log->MakeIndexNode(record, tag);
                log->WriteIndexFields(entry, tag, bytes);
                xmlFreeNode(entry);
                xmlFreeNode(record);
            }
        }
        std::ofstream(dir + "/RouterLog.idx", std::ios::binary) << bytes;
    }
    ~BigIndex() { std::filesystem::remove_all(dir); }
};

void BM_LoadBinaryIdx(benchmark::State& state)
{
    BigIndex index;
    auto log = MakeLog(index.dir, Day(2009, 6, 30));
    for (auto _ : state) {
        log->LoadIdx(true);
        benchmark::DoNotOptimize(log->GetEntryCount());
    }
    state.counters["entries"] = double(log->GetEntryCount());
}
BENCHMARK(BM_LoadBinaryIdx)->Unit(benchmark::kMillisecond);

// The log's open over the same index: each day's records are counted against its
// entries before the list is shown.
void BM_OpenBinaryIdx(benchmark::State& state)
{
    BigIndex index;
    auto log = MakeLog(index.dir, Day(2009, 6, 30));
    for (auto _ : state) {
        log->InvalidateIdx();
        log->LoadIdx(false);
        benchmark::DoNotOptimize(log->GetEntryCount());
    }
    state.counters["entries"] = double(log->GetEntryCount());
}
BENCHMARK(BM_OpenBinaryIdx)->Unit(benchmark::kMillisecond);

void BM_LoadBinaryIdxFloor(benchmark::State& state)
{
    BigIndex index;
    const std::string path = index.dir + "/RouterLog.idx";
    for (auto _ : state) {
        FILE* file = fopen(path.c_str(), "rb");
        fseek(file, 0, SEEK_END);
        long size = ftell(file);
        fseek(file, 0, SEEK_SET);
        std::string data(size_t(size), '\0');
        benchmark::DoNotOptimize(fread(data.data(), 1, data.size(), file));
        fclose(file);
    }
}
BENCHMARK(BM_LoadBinaryIdxFloor)->Unit(benchmark::kMillisecond);

void BM_FindRecord(benchmark::State& state)
{
    const std::string dir = BenchDir("find");
    WriteDay(dir + "/RouterLog-2009-05-11.xml", 5000);
    auto log = MakeLog(dir, Day(2009, 5, 12));
    const std::string id = "<2500.routing@bench.example>";
    for (auto _ : state) {
        xmlNodePtr found = log->FindRecord(id, "2009-05-11.0", true);
        if (!found)
            state.SkipWithError("not found");
        xmlFreeNode(found);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FindRecord)->Unit(benchmark::kMillisecond);

void BM_Prune(benchmark::State& state)
{
    const std::string dir = BenchDir("prune");
    const std::string model = dir + "/model.xml";
    WriteDay(model, 20);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 300; ++i) {
            char name[64];
            snprintf(name, sizeof name, "/RouterLog-%04d-%02d-%02d.xml", 2008 + i / 336, 1 + i / 28 % 12,
                     1 + i % 28);
            std::filesystem::copy_file(model, dir + name, std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::remove(dir + "/RouterLog.idx");
        auto log = MakeLog(dir, Day(2009, 6, 30));
        log->LoadIdx(true);
        state.ResumeTiming();
        log->Prune(30);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Prune)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace routelogbench
