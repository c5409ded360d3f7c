// Writing and loading a folder list of 10,000 folders: the whole-file rewrite of
// "folders.dat" through the copy writer and its file transaction, and the reading of
// its entries into the folder records at start-up. The transaction syncs its files,
// so run it with PELBO_BENCH_DIR on a tmpfs (the default is /dev/shm) to leave the
// disk out.
#include "base/CritSect.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace folderlistbench {

constexpr FolderId kFolders = 10000;

std::string MakeBenchDir()
{
    const char* base = getenv("PELBO_BENCH_DIR");
    std::string pattern = std::string(base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
                          "/pelbo-folders-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void RemoveBenchDir(const std::string& dir)
{
    for (const char* name : {"folders.dat", "folders.tmp"})
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

// Half mail folders, half newsgroups, with names of typical length.
void FillFolders(FolderMgrX& mgr)
{
    for (FolderId id = 1; id <= kFolders; ++id) {
        FolderRec rec;
        rec.id = id;
        rec.state = FOLDER_LOADED;
        rec.name = "Folder number " + std::to_string(id);
        if (id % 2) {
            rec.newsgroup = "alt.binaries.example.group" + std::to_string(id);
            rec.isNewsgroup = true;
        }
        rec.counters[0] = id * 17;
        mgr.InsertRecord(rec);
    }
}

void BM_WriteFolderList(benchmark::State& state)
{
    std::string dir = MakeBenchDir();
    if (dir.empty()) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    SetHomeDirectory(dir + "/");
    {
        FolderMgrX mgr;
        FillFolders(mgr);
        for (auto _ : state)
            mgr.WriteFolderList();
        CritSectLock lock(mgr.GetLock());
        if (mgr.FindRec(kFolders)->recordOffset < 0)
            state.SkipWithError("the list was not written");
    }
    RemoveBenchDir(dir);
}
BENCHMARK(BM_WriteFolderList)->Unit(benchmark::kMillisecond);

void BM_LoadFolderList(benchmark::State& state)
{
    std::string dir = MakeBenchDir();
    if (dir.empty()) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    SetHomeDirectory(dir + "/");
    {
        FolderMgrX writer;
        FillFolders(writer);
        writer.WriteFolderList();
    }
    std::unique_ptr<FolderMgrX> mgr;
    bool dirty = false;
    for (auto _ : state) {
        state.PauseTiming();
        mgr.reset();
        mgr = std::make_unique<FolderMgrX>();
        for (FolderId id = 1; id <= kFolders; ++id) {
            FolderRec placeholder;
            placeholder.id = id;
            mgr->InsertRecord(placeholder);
        }
        state.ResumeTiming();
        dirty = mgr->ReadFolderList();
    }
    {
        CritSectLock lock(mgr->GetLock());
        if (dirty || mgr->FindRec(kFolders)->state != FOLDER_LOADED)
            state.SkipWithError("the list was not read back");
    }
    mgr.reset();
    RemoveBenchDir(dir);
}
BENCHMARK(BM_LoadFolderList)->Unit(benchmark::kMillisecond);

} // namespace folderlistbench
