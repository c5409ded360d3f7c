// Block allocation in a fresh block file, reuse of freed blocks, and insertion at the
// front of a large record file.
#include "store/BlkFile.h"
#include "store/FileArray.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string TempPath(const char* name)
{
    // The directory is made once, on the first call, and shared by the benchmarks below. A new
    // file name also has to go into the list in the exit handler, because rmdir removes only an
    // empty directory.
    static std::string dir = [] {
        // Static, so that the exit handler can still read it without a capture. mkdtemp replaces
        // the X's in place, so the handler sees the real name.
        static char pattern[] = "/tmp/pelbo-bench-XXXXXX";
        std::string made = mkdtemp(pattern);
        atexit([] {
            for (const char* name : {"alloc.DAT", "reuse.DAT", "insert.IDX"})
                unlink((std::string(pattern) + "/" + name).c_str());
            rmdir(pattern);
        });
        return made;
    }();
    return dir + "/" + name;
}

constexpr int kBlocks = 1000000;

void BM_AllocateInFreshFile(benchmark::State& state)
{
    for (auto _ : state) {
        // The clock is stopped while the old file is deleted and a new one opened, and again while
        // it is closed, so the time is that of the million allocations alone.
        state.PauseTiming();
        std::string path = TempPath("alloc.DAT");
        unlink(path.c_str());
        auto file = std::make_unique<BlkFile>(path, 2048, true);
        state.ResumeTiming();
        for (int i = 0; i < kBlocks; ++i)
            benchmark::DoNotOptimize(file->AllocateBlock());
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_AllocateInFreshFile)->Unit(benchmark::kMillisecond);

void BM_FreeEveryOtherAndReallocate(benchmark::State& state)
{
    std::string path = TempPath("reuse.DAT");
    unlink(path.c_str());
    BlkFile file(path, 2048, true);
    std::vector<uint32_t> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(file.AllocateBlock());
    std::vector<char> data(2048);
    file.WriteBlock(blocks.back(), data.data());  // the blocks lie inside the file
    // Each pass frees the 500,000 even entries and only then allocates as many again. The returned
    // numbers go back into the same slots, so the next pass again frees blocks that are allocated.
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; i += 2)
            file.FreeBlock(blocks[size_t(i)]);
        for (int i = 0; i < kBlocks; i += 2)
            blocks[size_t(i)] = file.AllocateBlock();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);  // a free and an allocation for half of them
}
BENCHMARK(BM_FreeEveryOtherAndReallocate)->Unit(benchmark::kMillisecond);

// At 32 bytes each, the million records hold 32,000,000 bytes of data.
struct Record {
    uint8_t bytes[32];
};

void BM_InsertAtFrontOfMillionRecords(benchmark::State& state)
{
    std::string path = TempPath("insert.IDX");
    unlink(path.c_str());
    FileArray<Record> file(path);
    std::vector<Record> records(kBlocks);
    file.Write(0, records.data(), kBlocks);
    Record fresh{};
    for (auto _ : state) {
        file.InsertAt(0, fresh);
        state.PauseTiming();
        // The insertion leaves kBlocks + 1 records. Cutting back to kBlocks off the clock makes
        // each timed insertion start from the same count instead of a growing one.
        file.SetCount(kBlocks);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertAtFrontOfMillionRecords)->Unit(benchmark::kMillisecond);

} // namespace
