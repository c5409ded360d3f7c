// The global search's idle step over a stored folder of 100,000 news headers, with a
// header-only expression that matches none of them: the search dialog's own idle
// calls, one after another, until the search has tested every row. Reports the rows
// tested per second, the call that opens the folder, and the longest and median of
// the other calls (each tests rows for a slice of 5 ms). Needs a display (Xvfb) and the
// everyday tree's built archive (build/).
#include "filters/search/SearchDlg.h"
#include "filters/search/Searcher.h"
#include "bench/ui/BenchGui.h"

#include "articles/data/ArticleRec.h"
#include "articles/folder/FolderStore.h"
#include "base/CritSect.h"
#include "base/Hash.h"
#include "base/UiStrings.h"
#include "browser/DeskTable.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"
#include "store/IniSave.h"
#include "store/StoreStream.h"
#include "ui/Resources.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace searchidlebench {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace searchidlebench

wxIMPLEMENT_APP_NO_MAIN(searchidlebench::BenchApp);

namespace searchidlebench {

constexpr FolderId kFolder = 0x21;
constexpr uint32_t kRows = 100000;

// Every folder of the desks, the current one none.
class WholeDeskHost : public BrowseSearchHost {
public:
    BitSet GetScopeRows(int, bool, int& currentRow) override
    {
        currentRow = -1;
        DeskTableDocView view;
        return view.GetDeskTable() ? view.GetDeskTable()->GetFolderRows(true) : BitSet();
    }
    BitSet GetRowsToSearch(ArticleList& list, bool, int32_t& currentRow) override
    {
        currentRow = -1;
        BitSet rows;
        for (int32_t row = 0; row < list.GetRowCount(); ++row)
            rows.Set(row);
        return rows;
    }
    void ShowSearchHit(ArticleList&, int32_t, bool) override {}
    void MarkSearchHits(FolderId, const BitSet&, const std::string&) override {}
    bool HasSearchMarks() override { return false; }
    void ClearSearchMarks() override {}
    bool GetCurrentMessage(FolderId&, int32_t&) override { return false; }
    bool IsSearchHostActive() override { return false; }
    wxWindow* GetSearchHostWindow() override { return nullptr; }
};

std::string FolderPath(const char* ext) { return HomePath(FolderFileName(kFolder, ext)); }

// The settings, the folder with its heads and the desk holding it, made once in a
// private directory removed at exit.
bool Setup()
{
    static bool made = [] {
        const char* base = std::getenv("PELBO_BENCH_TMP");
        static std::string dir = std::string(base && *base ? base : "/tmp") + "/pelbo-searchbench-XXXXXX";
        if (!mkdtemp(dir.data()))
            return false;
        atexit([] {
            std::error_code error;
            std::filesystem::remove_all(dir, error);
        });
        const std::string ini = dir + "/PELBO.INI";
        std::ofstream(ini, std::ios::binary) << "; Pelbo settings\r\n";
        SetHomeDirectory(dir + "/");
        ResetParams();
        GetParamsStatics().Ini().Read(ini);
        BindParams();
        InstallIniFileWriter();
        SetParamBool(PRM_Misc_FlushFileBuffers, false);
        SetParamInt(PRM_Misc_DATFileLargeBlocks, 0);
        SetParamBool(PRM_Search_Usenet, true);
        SetParamBool(PRM_Search_Email, true);

        // Heads as the overview fills a newsgroup: subject, author, id, references,
        // size, the cross-reference line.
        std::vector<ArticleRec> records(kRows + 1);
        std::memset(records[0].bytes, 0, sizeof records[0].bytes);
        {
            BlkFile data(FolderPath("DAT"), 2048, true);
            for (uint32_t r = 1; r <= kRows; ++r) {
                const std::string id = "<" + std::to_string(r) + "@bench.example>";
                const std::string line = "Question about the topic number " + std::to_string(r % 6000) +
                                         "\tPoster " + std::to_string(r % 2000) + " <p" + std::to_string(r % 2000) +
                                         "@example.com>\t" + id + "\t\t0\t$alt.test #1 " + std::to_string(r) + "\r\n";
                StoreWriter writer;
                writer.Open(&data);
                writer.Write(line.data(), uint32_t(line.size()));
                writer.Commit();
                ArticleRec& rec = records[r];
                rec.Init();
                rec.SetStoreBlock(writer.GetFirstBlock());
                rec.SetMsgIdHash(HashStringPrime(id.c_str()));
                rec.SetDate(int64_t(1000000000) + r * 60);
                rec.SetSize(int32_t(10 + r % 200));
            }
            data.Sync();
        }
        std::memset(records[0].bytes + 4, 0xFF, 4);
        indexheader::SetCount(records[0], kRows + 1);
        records[0].bytes[19] = 0x40;
        FileArray<ArticleRec> index(FolderPath("IDX"));
        index.Replace(records.data(), int32_t(kRows + 1));
        index.Close();

        FolderMgrX* folders = GetFolderMgr();
        {
            CritSectLock lock(folders->GetLock());
            FolderRec rec;
            rec.id = kFolder;
            rec.state = FOLDER_LOADED;
            rec.name = "alt.test";
            folders->InsertRecord(rec);
        }
        folders->MarkLoaded();
        SetIniXmlBlock("FolderTree", "<Folder><U>21</U></Folder>");
        SetIniXmlBlock("Desks", "<Desk><UID>1</UID><Name>All</Name><Type>1</Type><Folders><U>00000021</U>"
                                "</Folders></Desk>");
        CommitParams();

        benchgui::GuiStarted gui;
        Resources::InitFrom({std::string(PELBO_SOURCE_DIR) + "/build"}, "");
        Resources::Install();
        return true;
    }();
    return made;
}

// A search of every row for a word no subject holds, run by the dialog's idle calls.
void BM_SearchIdleStep(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no bench directory");
        return;
    }
    WholeDeskHost host;
    Searcher searcher(host);
    searcher.OpenDialog();
    SearchDlg* dialog = searcher.GetDialog();
    if (!dialog) {
        state.SkipWithError("no search dialog");
        return;
    }
    dialog->SetControlText(SearchDlg::ID_EXPRESSION, "subject: nowhereword");
    uint64_t tested = 0;
    double seconds = 0;
    double longestOpen = 0;  // the call that opens the folder
    std::vector<double> calls;  // every other call
    for (auto _ : state) {
        dialog->StartSearch(3);
        const auto start = std::chrono::steady_clock::now();
        for (bool first = true; dialog->IsSearching(); first = false) {
            const auto before = std::chrono::steady_clock::now();
            dialog->OnIdle();
            const std::chrono::duration<double, std::milli> call = std::chrono::steady_clock::now() - before;
            if (first)
                longestOpen = std::max(longestOpen, call.count());
            else
                calls.push_back(call.count());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tested += dialog->GetTested();
    }
    std::sort(calls.begin(), calls.end());
    state.counters["rows"] = double(tested) / double(state.iterations());
    state.counters["rows_per_s"] = seconds > 0 ? double(tested) / seconds : 0;
    state.counters["open_ms"] = longestOpen;
    if (!calls.empty()) {
        state.counters["longest_step_ms"] = calls.back();
        state.counters["median_step_ms"] = calls[calls.size() / 2];
        state.counters["steps_over_10ms"] = double(calls.end() - std::upper_bound(calls.begin(), calls.end(), 10.0));
    }
    dialog->SaveAndClose();
}
BENCHMARK(BM_SearchIdleStep)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace searchidlebench
