// The desk table at the size of a large installation: 20,000 folders on the
// all-folders desk and on the newsgroups desk (40,002 rows). Each change of structure
// remembers the rows, changes, rebuilds the rows and maps old rows to new ones; the
// save writes the FolderTree and Desks blocks and commits PELBO.INI through the file
// transaction. Run it with PELBO_BENCH_DIR on a tmpfs (the default is /dev/shm) to
// leave the disk out.
#include "base/CritSect.h"
#include "base/Format.h"
#include "browser/DeskMgr.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/IniSave.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace deskbench {

constexpr FolderId kFolders = 20000;

std::string BenchDir()
{
    const char* base = getenv("PELBO_BENCH_DIR");
    std::string pattern = std::string(base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
                          "/pelbo-desks-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The program's state once: the settings file, the folders, the desks. The desk
// manager is a singleton, so every benchmark shares it.
DeskMgrX* Setup()
{
    static DeskMgrX* desks = [] {
        const std::string dir = BenchDir();
        if (dir.empty())
            return static_cast<DeskMgrX*>(nullptr);
        const std::string path = dir + "/PELBO.INI";
        std::ofstream(path, std::ios::binary) << "; Pelbo settings\r\n";
        SetHomeDirectory(dir + "/");
        ResetParams();
        IniFile& ini = GetParamsStatics().Ini();
        ini.Read(path);
        BindParams();
        InstallIniFileWriter();
        SetParamBool(PRM_Misc_FlushFileBuffers, false);

        FolderMgrX* folders = GetFolderMgr();
        {
            CritSectLock lock(folders->GetLock());
            for (FolderId id = 1; id <= kFolders; ++id) {
                FolderRec rec;
                rec.id = id;
                rec.state = FOLDER_LOADED;
                rec.name = Format("Folder number %u", id);
                rec.counters[0] = id * 17;
                folders->InsertRecord(rec);
            }
        }
        folders->MarkLoaded();
        std::string block;
        for (const char* head : {"<Desk><UID>1</UID><Name>All</Name><Type>1</Type><Folders>",
                                 "<Desk><UID>2</UID><Name>Newsgroups</Name><Type>2</Type><Folders>"}) {
            block += head;
            for (FolderId id = 1; id <= kFolders; ++id)
                block += Format("<U>%08X</U>", id);
            block += "</Folders></Desk>";
        }
        SetIniXmlBlock("Desks", block);
        CommitParams();
        return GetDeskMgr();
    }();
    return desks;
}

// The change pattern every structural operation follows, without the save.
template <class Change>
void RebuildAndMap(DeskMgrX& desks, Change change)
{
    const int oldCount = desks.GetRowCount();
    desks.RememberRows();
    change();
    desks.RebuildRows();
    RowMap map;
    desks.MapRows(map, oldCount);
    benchmark::DoNotOptimize(map.Get(oldCount - 1));
}

void BM_DeskRenameFolder(benchmark::State& state)
{
    DeskMgrX* desks = Setup();
    if (!desks) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    FolderTree* node = GetFolderNode(kFolders / 2);
    uint32_t round = 0;
    for (auto _ : state)
        RebuildAndMap(*desks, [&] {
            GetFolderMgr()->RenameFolder(node->GetFolder(), Format("Renamed %u", ++round), false);
            node->OnRenamed();
        });
    state.counters["rows"] = desks->GetRowCount();
}
BENCHMARK(BM_DeskRenameFolder)->Unit(benchmark::kMillisecond);

void BM_DeskMoveFolder(benchmark::State& state)
{
    DeskMgrX* desks = Setup();
    if (!desks) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    DeskFolderList& list = *desks->GetDesks()[0].folders;
    for (auto _ : state)
        RebuildAndMap(*desks, [&] {
            // The last folder of the desk to the front, as a drop inside the desk.
            Ptr<FolderTree> node = list.GetNodes().back();
            list.InsertNodes(0, {node});
        });
    state.counters["rows"] = desks->GetRowCount();
}
BENCHMARK(BM_DeskMoveFolder)->Unit(benchmark::kMillisecond);

void BM_DeskCreateFolder(benchmark::State& state)
{
    DeskMgrX* desks = Setup();
    if (!desks) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    FolderMgrX* folders = GetFolderMgr();
    DeskFolderList& all = *desks->GetDesks()[0].folders;
    FolderId next = kFolders + 1;
    for (auto _ : state) {
        // The folder manager's record as its creation leaves it; its file writing is
        // the folder list's own benchmark.
        const FolderId id = next++;
        {
            CritSectLock lock(folders->GetLock());
            FolderRec rec;
            rec.id = id;
            rec.state = FOLDER_LOADED;
            rec.name = Format("Created %u", id);
            folders->InsertRecord(rec);
        }
        RebuildAndMap(*desks, [&] { all.Add(desks->GetRoot()->AddFolder(id)); });
    }
    state.counters["rows"] = desks->GetRowCount();
}
BENCHMARK(BM_DeskCreateFolder)->Unit(benchmark::kMillisecond);

void BM_DeskSave(benchmark::State& state)
{
    DeskMgrX* desks = Setup();
    if (!desks) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    for (auto _ : state)
        desks->Save();
    state.counters["desks_block_bytes"] = double(GetIniXmlBlock("Desks").value_or("").size());
}
BENCHMARK(BM_DeskSave)->Unit(benchmark::kMillisecond);

} // namespace deskbench
