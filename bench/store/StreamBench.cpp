// Storing and reading messages as block chains in a folder data file (2048-byte
// blocks): each message committed on its own, the maps synced once at the end.
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file in a private directory that is removed at exit; each benchmark removes its
// own file.
std::string StreamFile(int64_t size)
{
    static char dir[] = "/tmp/pelbo-streams-XXXXXX";
    // The initialiser of a static runs once, so the first call makes the directory and registers
    // its removal. dir is static too, and mkdtemp writes the final name into it for the handler
    // and for later calls.
    static bool made = [] {
        atexit([] { rmdir(dir); });
        return mkdtemp(dir) != nullptr;
    }();
    (void)made;
    // The name depends on the message size alone, so the write and the read benchmark share
    // 1024.DAT and 65536.DAT. That is why both unlink the path before they open it.
    return std::string(dir) + "/" + std::to_string(size) + ".DAT";
}

// Returns the first block of each message in writing order, which is what a StoreReader needs to
// find a message again. The final Sync is part of the work, so a caller that times this call times
// the sync too.
std::vector<uint32_t> WriteMessages(BlkFile& file, const std::string& message, int64_t count)
{
    std::vector<uint32_t> ids;
    ids.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(message.data(), uint32_t(message.size()));
        writer.Commit();
        ids.push_back(writer.GetFirstBlock());
    }
    file.Sync();
    return ids;
}

// Arguments: message size, message count.
void BM_WriteAndCommit(benchmark::State& state)
{
    std::string message(size_t(state.range(0)), 'm');
    std::string path = StreamFile(state.range(0));
    for (auto _ : state) {
        // Deleting, opening and closing the file stay off the clock; the commits and the one sync
        // are on it.
        state.PauseTiming();
        unlink(path.c_str());
        auto file = std::make_unique<BlkFile>(path, 2048, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(WriteMessages(*file, message, state.range(1)));
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.SetBytesProcessed(state.iterations() * state.range(1) * state.range(0));
}
// The two cases move 102,400,000 and 655,360,000 bytes per iteration.
BENCHMARK(BM_WriteAndCommit)->Args({1024, 100000})->Args({65536, 10000})->Unit(benchmark::kMillisecond);

void BM_ReadBack(benchmark::State& state)
{
    std::string message(size_t(state.range(0)), 'm');
    std::string path = StreamFile(state.range(0));
    unlink(path.c_str());
    BlkFile file(path, 2048, true);
    // Written before the loop, so only reading is timed, and each pass reads the same messages
    // again.
    std::vector<uint32_t> ids = WriteMessages(file, message, state.range(1));
    std::vector<char> buffer(message.size());
    for (auto _ : state) {
        // One reader is opened anew for each message. The buffer has the message's size, so a
        // single Read asks for the whole of it.
        StoreReader reader;
        for (uint32_t id : ids) {
            reader.Open(&file, id);
            benchmark::DoNotOptimize(reader.Read(buffer.data(), uint32_t(buffer.size())));
        }
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.SetBytesProcessed(state.iterations() * state.range(1) * state.range(0));
}
BENCHMARK(BM_ReadBack)->Args({1024, 100000})->Args({65536, 10000})->Unit(benchmark::kMillisecond);

} // namespace
