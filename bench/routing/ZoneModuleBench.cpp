// The zone module's start-up over a data directory as a long-time user has it: a
// 100,000-word junk word list, a content classifier of 50,000 words over 50 folders
// and 30 days of routing log with their index (target 200 ms). The floor reads the
// same files whole in plain C. Run it with PELBO_BENCH_DIR on the disk that holds the
// data directory (default /tmp).
#include "junk/AnnoyFilter.h"
#include "routing/ZoneModule.h"
#include "routing/log/RouterLogMgr.h"
#include "settings/Params.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>
#include <unistd.h>

namespace zonemodulebench {

constexpr int kJunkWords = 100000;
constexpr int kContentWords = 50000;
constexpr uint32_t kFolders = 50;
constexpr int kLogDays = 30;
constexpr int kRecordsPerDay = 100;
constexpr uint32_t kNoPruning = 1u << 30;

std::string WordText(int i)
{
    std::string text;
    for (int v = i;; v /= 26) {
        text += char('a' + v % 26);
        if (v < 26)
            break;
    }
    return text + "q";
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size())
        abort();
    fclose(f);
}

std::string Record(int day, int i)
{
    return "<routeinfo logid=\"&lt;" + std::to_string(day) + "." + std::to_string(i) +
           "@bench.example&gt;\" messageid=\"&lt;" + std::to_string(day) + "." + std::to_string(i) +
           "@bench.example&gt;\" hdrsubject=\"Weekly report\" hdrfrom=\"ann@example.org\" hdrto=\"bob@example.org\" "
           "datetime=\"2026-01-01T12:00:00.0\" rule=\"RBI\" folder=\"0000002A\"><filters/>"
           "<rbi junkprob=\"0.25\" junkminprob=\"0.9\" rulematch=\"Sender\"/></routeinfo>\n";
}

// The data directory, made once per run.
const std::string& DataDir()
{
    static const std::string dir = [] {
        const char* base = getenv("PELBO_BENCH_DIR");
        std::string made = std::string(base && *base ? base : "/tmp") + "/pelbo-zonemodule-" + std::to_string(getpid());
        std::filesystem::remove_all(made);
        std::filesystem::create_directories(made + "/log");
        std::mt19937 rng(7);

        // Large enough limits that nothing is pruned away on the way to the files.
        AnnoyFilter junk;
        junk.cfg.SetPruneSize(kNoPruning);
        std::istringstream first("Subject: a\n\nfirst words\n");
        junk.Train(first, dictionaryWord::Junk, AnnoyFilter::Add);  // something to save
        dictionary& words = junk.GetDictionary();
        for (int i = 0; i < kJunkWords; ++i) {
            dictionaryWord& w = words.Entry(WordText(i));
            w.text = WordText(i);
            w.n[dictionaryWord::Mail] = rng() % 40;
            w.n[dictionaryWord::Junk] = rng() % 40;
        }
        words.nMailMessages = 4000;
        words.nJunkMessages = 3000;
        if (!junk.SaveDictionary(made + "/junk.zf"))
            abort();

        ZoneFilter content;
        content.GetConfig().SetPruneSize(kNoPruning);
        std::istringstream seed("Subject: b\n\nseed words\n");
        content.Train(seed, "00000001", false);  // something to save
        ZoneFilter::Lock lock(content);
        DictionaryEx& dictionaryEx = content.GetDictionary();
        for (uint32_t c = 2; c <= kFolders; ++c) {
            char id[16];
            snprintf(id, sizeof id, "%08X", c);
            dictionaryEx.messageCounts[dictionaryEx.AddCategory(id)] = 50 + rng() % 500;
        }
        for (int i = 0; i < kContentWords; ++i)
            for (int k = 0; k < 4; ++k)
                dictionaryEx.AddWordCount(WordText(i), rng() % kFolders, 1 + rng() % 20);
        if (!content.SaveAs(made + "/content.zf"))
            abort();

        const time_t now = time(nullptr);
        for (int d = 0; d < kLogDays; ++d) {
            const time_t when = now - time_t(d) * 86400;
            char day[16];
            strftime(day, sizeof day, "%Y-%m-%d", localtime(&when));
            std::string text = "<?xml version=\"1.0\"?>\n<routerlog>\n";
            for (int i = 0; i < kRecordsPerDay; ++i)
                text += Record(d, i);
            WriteText(made + "/log/RouterLog-" + day + ".xml", text + "</routerlog>\n");
        }
        // The index the program keeps beside the days.
        RouterLogMgr index(1);
        index.SetLogDir(made + "/log");
        index.LoadIdx(true);
        return made;
    }();
    return dir;
}

void InitZoneModuleOverAUsedDataDirectory(benchmark::State& state)
{
    const std::string& dir = DataDir();
    SetParamString(PRM_EMailFilters_LogPath, dir + "/log/");
    SetParamInt(PRM_EMailFilters_LogDaysToKeep, kLogDays);
    SetParamString(PRM_JunkStats_StartDate, "2026-01-01T00:00:00.0");
    SetParamString(PRM_JunkFilter_PruneSize, std::to_string(kNoPruning));
    SetParamString(PRM_ContentFilter_PruneSize, std::to_string(kNoPruning));
    for (auto _ : state)
        InitZoneModule(dir);
    state.counters["junk words"] = double(GetZonePelboStatics().junkFilter.GetDictionary().Size());
    state.counters["content words"] = double(GetZonePelboStatics().contentFilter.GetDictionary().size());
    GetRouterLogMgr()->LoadIdx(false);
    state.counters["log entries"] = double(GetRouterLogMgr()->GetEntryCount());
}
BENCHMARK(InitZoneModuleOverAUsedDataDirectory)->Unit(benchmark::kMillisecond);

// The floor: the two classifier files and the log index read whole.
void InitZoneModuleFloor(benchmark::State& state)
{
    const std::string& dir = DataDir();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        size_t total = 0;
        for (const char* name : {"/junk.zf", "/content.zf", "/log/RouterLog.idx"}) {
            FILE* f = fopen((dir + name).c_str(), "rb");
            if (!f)
                continue;
            for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), f)) > 0;)
                total += n;
            fclose(f);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(InitZoneModuleFloor)->Unit(benchmark::kMillisecond);

} // namespace zonemodulebench
