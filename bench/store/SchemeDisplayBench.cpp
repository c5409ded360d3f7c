// 1,000,000 look-ups of a scheme's display values, as the folder list makes them
// whenever it computes a folder's icon: a hash-table look-up under the cache's own
// lock. The schemes (the five built-in ones and 45 more) are loaded once in a
// temporary data directory.
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "base/XError.h"
#include "settings/ProgramPaths.h"
#include "store/SchemeMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace schemedisplaybench {

constexpr int kLookups = 1000000;

void BM_GetSchemeDisplayInfo(benchmark::State& state)
{
    const char* base = getenv("PELBO_BENCH_DIR");
    std::string dir = std::string(base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
                      "/pelbo-schemes-XXXXXX";
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    SetHomeDirectory(dir + "/");
    // A first start: no scheme lists yet.
    ResetParams();
    SetIniBuildNumber(2000);
    try {
        SchemeMgrX* mgr = g_schemeMgr.Get();
        SchemeSet copy;
        mgr->GetSchemeCopy(copy);
        for (int i = 0; i < 45; ++i)
            copy.AddScheme(Scheme{"Scheme " + std::to_string(100 + i), GroupPropsBase(true)});
        mgr->ApplySchemeCopy(copy);
        uint64_t sum = 0;
        for (auto _ : state) {
            for (int i = 0; i < kLookups; ++i)
                sum += mgr->GetSchemeDisplayInfo(SchemeUid(i % 64)).icon;
            benchmark::DoNotOptimize(sum);
        }
        if (mgr->GetSchemeDisplayInfo(5).icon != 9)
            state.SkipWithError("the binary scheme shows another icon");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    g_schemeMgr.Destroy();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GetSchemeDisplayInfo)->Unit(benchmark::kMillisecond);

} // namespace schemedisplaybench
