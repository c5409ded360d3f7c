// Saving 998 attachments that all want the name "image.jpg" into one folder: each
// save asks for a unique name, creates the file and releases the reservation, so the
// last one walks 997 taken candidates. Runs in the current directory's file system
// unless PELBO_BENCH_DIR names another (use an ext4 folder for the figure that
// counts).
#include "store/UniqueName.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace uniquenamebench {

void SaveManyAlike(benchmark::State& state)
{
    const char* base = getenv("PELBO_BENCH_DIR");
    for (auto _ : state) {
        state.PauseTiming();
        std::string pattern = std::string(base ? base : ".") + "/pelbo-unique-XXXXXX";
        const std::string dir = mkdtemp(pattern.data()) ? pattern : std::string();
        state.ResumeTiming();
        for (int i = 0; i < 998; ++i) {
            UniqueName holder;
            if (!UniqueMgr::Instance().MakeUniqueName(dir, "image.jpg", UniqueMgr::MODE_NUMBER, holder)) {
                state.SkipWithError("no unique name");
                break;
            }
            const int fd = ::open(holder.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0 || ::write(fd, "jpeg", 4) != 4) {
                state.SkipWithError("cannot write");
                break;
            }
            ::close(fd);
            holder.Release();
        }
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
}
BENCHMARK(SaveManyAlike)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace uniquenamebench
