// The group directory at the size of a large provider: 300,000 groups carried by two
// servers, 40 % of them described. Loading the whole file, writing it anew (temporary
// file and rename included) and looking single groups up in the file without loading
// it, as the news plans do.
#include "groups/GroupDirData.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace groupdirbench {

// Measures loading, rewriting and searching a group directory file, with a plain C parse of the
// same file as the lower bound for loading. Each benchmark calls Home() first: its first call
// builds the directory through MergeGroup and FinishServer, and every call selects that home
// directory for the GroupDirData objects made afterwards. The objects get their servers from
// TwoServers, whose uids 1 and 2 are those the groups were merged under. The plain C loop goes
// round GroupDirData and walks the file's bytes itself.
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
        // atexit takes a plain function pointer, so the lambda cannot capture; it reaches the path
        // through this static. The handler is registered after the string is constructed and
        // therefore runs before its destruction.
        static std::string made = dir;
        atexit([] {
            unlink((made + "/groupdir.dat").c_str());
            unlink((made + "/groupdir.tmp").c_str());
            rmdir(made.c_str());
        });
        SetHomeDirectory(dir + "/");
        GroupDirData data(TwoServers);
        data.Load(true);
        for (size_t i = 0; i < kGroups; ++i) {
            const std::string name = GroupName(i);
            // Remainders 0 and 1 of 5 are described: 120,000 of the 300,000 groups.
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
    // Hands freed heap pages back to the system; otherwise a load could reuse pages still resident
    // from the set-up and BM_LoadAll would count too little growth.
    malloc_trim(0);
    // Repeated on every call because the block above runs once, while another benchmark may have
    // set a home directory of its own since.
    SetHomeDirectory(home + "/");
    return home;
}

// Reads the second field of statm, resident pages, and multiplies it by the page size: 25,600
// pages of 4,096 bytes are 104,857,600 bytes. Yields 0 when the file cannot be opened or parsed.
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
    // A look-up that loaded the directory would turn the rest into searches in memory, so the
    // result is then rejected.
    if (data.IsLoaded())
        state.SkipWithError("the look-ups loaded the file");
}
BENCHMARK(BM_FindGroupInFile)->Unit(benchmark::kMicrosecond)->Iterations(10000)->UseRealTime();

// The floor of the load: partition 0 read with one fread and parsed in plain C into
// one heap block, names hashed (lower-cased ELF hash) into a chained table of the
// same size; no descriptions pooled, no server check, no code page.
void BM_LoadAllPlainC(benchmark::State& state)
{
    const std::string path = Home() + "/groupdir.dat";
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("no file");
            return;
        }
        unsigned char header[64];
        if (fread(header, 1, sizeof header, f) != sizeof header) {
            fclose(f);
            state.SkipWithError("short file");
            return;
        }
        // The header's first partition entry: offset and size (see the partition file).
        uint32_t offset, size;
        memcpy(&offset, header + 16, 4);
        memcpy(&size, header + 20, 4);
        unsigned char* bytes = static_cast<unsigned char*>(malloc(size));
        fseek(f, long(offset), SEEK_SET);
        if (fread(bytes, 1, size, f) != size)
            state.SkipWithError("short read");
        fclose(f);
        // Name and entries point into the file block, so that block has to outlive the nodes.
        struct Node {
            Node* next;
            const char* name;
            const unsigned char* entries;
        };
        const uint32_t buckets = 196613;
        Node** table = static_cast<Node**>(calloc(buckets, sizeof(Node*)));
        Node* nodes = static_cast<Node*>(malloc(sizeof(Node) * kGroups));
        size_t count = 0;
        uint32_t at = 4;
        // Each group starts with a 2-byte entry count and a 4-byte name length. The second
        // condition keeps the count within the node array.
        while (at + 6 <= size && count < kGroups) {
            uint32_t entries = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
            uint32_t length;
            memcpy(&length, bytes + at + 2, 4);
            const char* name = reinterpret_cast<const char*>(bytes + at + 6);
            at += 6 + length;
            const unsigned char* first = bytes + at;
            for (uint32_t e = 0; e < entries; ++e) {
                uint32_t d;
                // An entry is 12 fixed bytes, the last four of them the length of the data that
                // follows: with d = 45, at moves on by 57.
                memcpy(&d, bytes + at + 8, 4);
                at += 12 + d;
            }
            uint32_t h = 0;
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
                // Lower-casing sends names that differ only in case to one bucket. The letters d
                // and e give 100, then 100 * 16 + 101 = 1701.
                h = (h << 4) + unsigned(tolower(*p));
                // The top four bits are folded into bits 4 to 7 and then cleared, so h stays below
                // 2^28 and the next shift loses no bits.
                uint32_t g = h & 0xF0000000u;
                if (g)
                    h ^= g >> 24;
                h &= ~g;
            }
            Node* node = &nodes[count++];
            node->name = name;
            node->entries = first;
            node->next = table[h % buckets];
            table[h % buckets] = node;
        }
        if (count != kGroups)
            state.SkipWithError("groups missing");
        benchmark::DoNotOptimize(table);
        free(table);
        free(nodes);
        free(bytes);
    }
}
BENCHMARK(BM_LoadAllPlainC)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace groupdirbench
