// CommitParams after one changed key, on an INI file of about 100 KB: the merge-save
// rewrites the whole file through the file transaction each time. Files are not
// flushed on close; the transaction's own syncs remain, so run it with
// PELBO_BENCH_DIR on a tmpfs (the default is /dev/shm) to leave the disk out.
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string BenchDir()
{
    const char* base = getenv("PELBO_BENCH_DIR");
    std::string pattern = std::string(base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
                          "/pelbo-ini-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// A settings file as a long-used installation has it: every parameter, a long list
// section and an XML block of window layouts.
std::string MakeIni(const std::string& dir)
{
    std::string path = dir + "/PELBO.INI";
    std::string text = "; Pelbo settings\r\n[FolderMenu]\r\n";
    char line[128];
    for (int i = 0; i < 1450; ++i) {
        snprintf(line, sizeof line, "Item%04d=news.example.group.number%04d,%d\r\n", i, i, i * 7);
        text += line;
    }
    text += "<Windows>\r\n";
    for (int i = 0; i < 400; ++i) {
        snprintf(line, sizeof line, "<Window id=\"%d\" x=\"%d\" y=\"%d\" w=\"640\" h=\"480\"/>\r\n", i, i, i);
        text += line;
    }
    text += "</Windows>\r\n";
    std::ofstream(path, std::ios::binary) << text;

    SetHomeDirectory(dir + "/");
    ResetParams();
    IniFile& ini = GetParamsStatics().Ini();
    ini.Read(path);
    BindParams();
    ini.Save("pelboini.bak", "pelboini.tmp");  // writes every key binding added
    return path;
}

void BM_CommitParamsOneKey(benchmark::State& state)
{
    InstallIniFileWriter();
    std::string dir = BenchDir();
    if (dir.empty()) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    std::string path = MakeIni(dir);
    SetParamBool(PRM_Misc_FlushFileBuffers, false);
    CommitParams();
    struct stat st;
    stat(path.c_str(), &st);

    int32_t value = 0;
    for (auto _ : state) {
        SetParamInt(PRM_Online_RetryMaxDuration, ++value);
        CommitParams();
    }
    state.counters["file_bytes"] = double(st.st_size);
    if (GetParamInt(PRM_Online_RetryMaxDuration) != value)
        state.SkipWithError("the value was not kept");

    ResetParams();
    for (const char* name : {"PELBO.INI", "pelboini.bak", "pelboini.tmp"})
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_CommitParamsOneKey)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace
