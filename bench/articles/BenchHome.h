// The home directory of the article-list benchmarks: one for the whole program (the
// home directory is process-wide, so every benchmark's files must live in the same
// one), made at the first use and removed with its contents at exit.
#pragma once

#include "articles/data/ArticleRec.h"
#include "articles/folder/FolderStore.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FileArray.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline void UseBenchHome()
{
    static bool made = [] {
        // PELBO_BENCH_TMP puts the files elsewhere (a memory file system shows the
        // processor's share of a run apart from the disk's).
        const char* base = std::getenv("PELBO_BENCH_TMP");
        static std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelbo-articlesbench-XXXXXX";
        static char* dir = pattern.data();
        bool ok = mkdtemp(dir) != nullptr;
        SetHomeDirectory(std::string(dir) + "/");
        SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
        atexit([] {
            std::error_code error;
            std::filesystem::remove_all(dir, error);
        });
        return ok;
    }();
    (void)made;
}

// A folder's index file in the current format with `rows` records made by Init, row r
// with status(r), and no state behind them.
inline void WriteBenchIndex(FolderId folder, int rows, int (*status)(int row))
{
    std::vector<ArticleRec> records(size_t(rows) + 1);
    memset(records.data(), 0, records.size() * sizeof(ArticleRec));
    for (int r = 1; r <= rows; ++r) {
        records[size_t(r)].Init();
        records[size_t(r)].SetStatus(status(r - 1));
    }
    memset(records[0].bytes + 4, 0xFF, 4);
    indexheader::SetCount(records[0], uint32_t(rows) + 1);
    records[0].bytes[19] = 0x40;
    FileArray<ArticleRec> index(HomePath(FolderFileName(folder, "IDX")));
    index.Replace(records.data(), rows + 1);
}
