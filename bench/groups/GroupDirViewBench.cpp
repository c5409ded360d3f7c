// Row sets of a directory view at the size of a large provider: 300,000 groups carried
// by three servers, 40 % described. One row per group without an expression, the same
// with a three-term expression, and one row per group and server; each build starts
// from the previous row set, so the row map is made as it is for a window.
#include "groups/GroupDirData.h"
#include "groups/GroupDirView.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace groupdirviewbench {

constexpr size_t kGroups = 300000;

ServerIndex Servers()
{
    ServerIndex servers;
    servers.Add(1, "news.example.org", 1700100000u);
    servers.Add(2, "news.example.net", 1700200000u);
    servers.Add(3, "news.example.com", 1700300000u);
    servers.BuildDirect();
    return servers;
}

// The directory, filled in memory once.
GroupDirData& Directory()
{
    static std::unique_ptr<GroupDirData> data = [] {
        char pattern[] = "/tmp/pelbo-bench-groupview-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        static std::string made = pattern;
        atexit([] { rmdir(made.c_str()); });
        SetHomeDirectory(made + "/");
        auto dir = std::make_unique<GroupDirData>([](ServerIndex&) {});
        static const char* const parts[] = {"alt", "comp", "lang", "binaries", "pictures", "misc", "rec", "sci",
                                            "soc", "talk", "news", "de", "fr", "music", "games", "os", "linux"};
        for (size_t i = 0; i < kGroups; ++i) {
            const std::string name = std::string(parts[i % 17]) + "." + parts[(i / 17) % 17] + "." +
                                     parts[(i / 289) % 17] + ".g" + std::to_string(i);
            const bool described = i % 5 < 2;
            const std::string text = "Discussion of the topics of group number " + std::to_string(i);
            for (uint32_t uid : {1u, 2u, 3u})
                dir->MergeGroup(uid, name.c_str(), described ? text.c_str() : nullptr, 1700000000u + uint32_t(i),
                                false);
        }
        dir->EnsureSorted();
        return dir;
    }();
    return *data;
}

void RunBuilds(benchmark::State& state, bool perServer, const char* query)
{
    GroupDirData& data = Directory();
    GroupExpnAnalyzer analyzer;
    if (query) {
        GFLTParser parser(analyzer);
        std::string error;
        if (!parser.ParseInto(query, error)) {
            state.SkipWithError(("query: " + error).c_str());
            return;
        }
    }
    auto old = std::make_shared<GroupIndex>();
    size_t rows = 0;
    for (auto _ : state) {
        GroupRowRequest request;
        request.perServer = perServer;
        request.servers = Servers();
        if (query)
            request.expression = std::make_unique<GroupExpnAnalyzer>(analyzer);
        auto built = std::make_shared<GroupIndex>();
        RowMap map;
        data.BuildRows(request, *old, *built, map, [] { return false; });
        rows = built->rows.size();
        state.PauseTiming();
        old = built;
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

} // namespace groupdirviewbench

using namespace groupdirviewbench;

static void BM_BuildRowsOnePerGroup(benchmark::State& state) { RunBuilds(state, false, nullptr); }
BENCHMARK(BM_BuildRowsOnePerGroup)->Unit(benchmark::kMillisecond)->Iterations(5);

// Three terms: the names of two hierarchies, or a word of the descriptions.
static void BM_BuildRowsThreeTermExpression(benchmark::State& state)
{
    RunBuilds(state, false, "comp* | linux* | topics");
}
BENCHMARK(BM_BuildRowsThreeTermExpression)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_BuildRowsPerServer(benchmark::State& state) { RunBuilds(state, true, nullptr); }
BENCHMARK(BM_BuildRowsPerServer)->Unit(benchmark::kMillisecond)->Iterations(5);
