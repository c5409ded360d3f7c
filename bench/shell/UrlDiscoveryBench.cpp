// The desktop's scheme handlers over 300 desktop entries (a quarter of them scheme
// handlers, a cache file naming a third of those): a cold scan, a scan kept between
// calls, and the floor of the cold scan, the same files opened and read whole in plain
// C.
#include "shell/url/UrlMgr.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Writes a temporary tree of desktop entries that the benchmarks share; it is created on first
// use, before a timed loop starts, and removed when the static object is destroyed at exit. Of the
// 300 entries 75 name a scheme, and 25 of those are in the cache file too: app12 is in both, app4
// only in its own entry, app5 in neither. The scans get both folders, while the floor reads only
// the first, as the second stays empty.
struct Entries {
    std::string root;

    Entries()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/pelbo-urlbench-XXXXXX";
        root = mkdtemp(pattern);
        const std::string apps = root + "/data/applications";
        std::filesystem::create_directories(apps);
        std::filesystem::create_directories(root + "/sys/applications");
        std::ofstream cache(apps + "/mimeinfo.cache");
        cache << "[MIME Cache]\n";
        for (int i = 0; i < 300; ++i) {
            std::ofstream entry(apps + "/app" + std::to_string(i) + ".desktop");
            entry << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nGenericName=Tool\n"
                  << "Comment=Does something useful with files of many kinds\nIcon=app" << i << "\n"
                  << "Exec=app" << i << " --open %U\nTerminal=false\nCategories=Utility;\n";
            if (i % 4 == 0) {
                entry << "MimeType=text/plain;x-scheme-handler/s" << i << ";\n";
                if (i % 12 == 0)
                    cache << "x-scheme-handler/s" << i << "=app" << i << ".desktop;\n";
            } else {
                entry << "MimeType=text/plain;image/png;\n";
            }
        }
    }
    ~Entries() { std::filesystem::remove_all(root); }
    std::vector<std::string> Folders() const { return {root + "/data/applications", root + "/sys/applications"}; }
};

Entries& TheEntries()
{
    static Entries entries;
    return entries;
}

// Cold means a new scan object on each pass, with nothing kept from the last. The system's own
// file cache is not emptied.
void BM_SchemeScanCold(benchmark::State& state)
{
    const auto folders = TheEntries().Folders();
    for (auto _ : state) {
        SchemeHandlerScan scan;
        scan.SetFolders(folders);
        benchmark::DoNotOptimize(scan.Get().size());
    }
}
BENCHMARK(BM_SchemeScanCold)->Unit(benchmark::kMillisecond);

void BM_SchemeScanCached(benchmark::State& state)
{
    SchemeHandlerScan scan;
    scan.SetFolders(TheEntries().Folders());
    // The first call does the scan before timing starts, so the loop measures only repeated calls.
    scan.Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.Get().size());
}
BENCHMARK(BM_SchemeScanCached)->Unit(benchmark::kMicrosecond);

void BM_SchemeScanFloor(benchmark::State& state)
{
    const std::string apps = TheEntries().root + "/data/applications";
    char buffer[4096];
    for (auto _ : state) {
        size_t total = 0;
        DIR* dir = opendir(apps.c_str());
        while (dirent* item = readdir(dir)) {
            std::string path = apps + "/" + item->d_name;
            // readdir also returns "." and "..". On Linux they can be opened for reading, but
            // fread gets nothing from them, so they add 0 to the total.
            if (FILE* file = fopen(path.c_str(), "rb")) {
                // One read is enough, because each file written above, the cache file included, is
                // shorter than 4096 bytes.
                total += fread(buffer, 1, sizeof buffer, file);
                fclose(file);
            }
        }
        closedir(dir);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SchemeScanFloor)->Unit(benchmark::kMillisecond);

} // namespace
