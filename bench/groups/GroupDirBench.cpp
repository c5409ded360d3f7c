// The group directory at the size of a large provider: 300,000 groups carried by two
// servers, 40 % of them described. Loading the whole file, writing it anew (temporary
// file and rename included) and looking single groups up in the file without loading
// it, as the news plans do.
#include "groups/GroupDirData.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace groupdirbench {

constexpr size_t kGroups = 300000;

std::string GroupName(size_t i)
{
    static const char* const parts[] = {"alt", "comp", "lang", "binaries", "pictures", "misc", "rec", "sci",
                                        "soc", "talk", "news", "de", "fr", "music", "games", "os", "linux"};
    std::string name = parts[i % 17];
    name += '.';
    name += parts[(i / 17) % 17];
    name += '.';
    name += parts[(i / 289) % 17];
    name += ".g" + std::to_string(i);
    return name;
}


void TwoServers(ServerIndex& index)
{
    index.Add(1, "news.example.org", 0);
    index.Add(2, "news.example.net", 0);
    index.BuildDirect();
}

// The data directory with the synthetic groupdir.dat, made once.
const std::string& Home()
{
    static std::string home = [] {
        char pattern[] = "/tmp/pelbo-bench-groupdir-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        std::string dir = pattern;
        SetHomeDirectory(dir + "/");
        GroupDirData data(TwoServers);
        data.Load(true);
        for (size_t i = 0; i < kGroups; ++i) {
            const std::string name = GroupName(i);
            const bool described = i % 5 < 2;
            const std::string text = "Discussion of the topics of group number " + std::to_string(i);
            for (uint32_t uid : {1u, 2u})
                data.MergeGroup(uid, name.c_str(), described ? text.c_str() : nullptr, 1700000000u + uint32_t(i),
                                false);
        }
        int total, added, removed;
        data.FinishServer(1, false, total, added, removed, false);
        data.FinishServer(2, false, total, added, removed, true);
        return dir;
    }();
    malloc_trim(0);
    SetHomeDirectory(home + "/");
    return home;
}

long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void BM_LoadAll(benchmark::State& state)
{
    Home();
    long grown = 0;
    for (auto _ : state) {
        const long before = ResidentBytes();
        auto data = std::make_unique<GroupDirData>(TwoServers);
        data->Load(true);
        grown = std::max(grown, ResidentBytes() - before);
        if (data->GroupCount() != kGroups)
            state.SkipWithError("groups missing");
        state.PauseTiming();
        data.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["RSS_MB"] = double(grown) / (1 << 20);
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Write(benchmark::State& state)
{
    Home();
    GroupDirData data(TwoServers);
    data.Load(true);
    for (auto _ : state)
        data.Write();
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindGroupInFile(benchmark::State& state)
{
    Home();
    GroupDirData data(TwoServers);
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i)
        names.push_back(GroupName(random() % kGroups));
    data.FindGroup(names[0].c_str(), nullptr);  // reads the offsets once
    size_t i = 0;
    for (auto _ : state) {
        std::set<uint32_t> uids;
        if (!data.FindGroup(names[i++ % names.size()].c_str(), &uids) || uids.size() != 2)
            state.SkipWithError("group not found");
    }
    if (data.IsLoaded())
        state.SkipWithError("the look-ups loaded the file");
}
BENCHMARK(BM_FindGroupInFile)->Unit(benchmark::kMicrosecond)->Iterations(10000)->UseRealTime();

} // namespace groupdirbench
