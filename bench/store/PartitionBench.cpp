// Writing a 50 MB partition through the copy writer: the stream, the padding, the
// header and the file transaction that puts the new file in place.
#include "settings/ProgramPaths.h"
#include "store/PartitionFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 50u << 20 is 52,428,800, which fits in 32 bits, so the shift in unsigned arithmetic loses
// nothing before it becomes a size_t.
constexpr size_t kPartitionBytes = 50u << 20;

void BM_WriteFiftyMegabytePartition(benchmark::State& state)
{
    char pattern[] = "/tmp/pelbo-bench-partition-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string dir = pattern;
    SetHomeDirectory(dir + "/");
    std::string path = dir + "/groupdir.dat";
    std::vector<char> chunk(64 * 1024);
    // 31 is odd, so the bytes run through all 256 values (7, 38, 69 and so on) before they repeat.
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 31 + 7);
    {
        PartitionFile file(path, PartitionMagic("Gzor"), 1);
        for (auto _ : state) {
            PartitionFileCopyWriter writer(file, nullptr, "groupdir.tmp");
            {
                // The inner block ends the stream's life before Commit, so the writer is committed
                // only after the stream's destructor has run.
                OPartitionFileStream out(writer, 0);
                // 52,428,800 / 65,536 is exactly 800 chunks. A chunk size that does not divide the
                // total would overshoot it and fail the size check below.
                for (size_t done = 0; done < kPartitionBytes; done += chunk.size())
                    out.write(chunk.data(), std::streamsize(chunk.size()));
            }
            writer.Commit();
        }
        if (file.GetPartitionSize(0) != kPartitionBytes)
            state.SkipWithError("the partition has the wrong size");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kPartitionBytes));
    unlink(path.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_WriteFiftyMegabytePartition)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
