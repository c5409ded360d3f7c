// Compressed overview data through the overview headers stream into a sink that only
// counts lines, in random blocks of 1 to 64 KiB; beside it the floor: zlib alone into
// the same 64 KiB buffer with the lines counted by memchr.
#include "sessions/HeadersSink.h"
#include "sessions/HeadersTaskStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// OverviewData generates the overview text and its zlib form once, on first use, and both
// benchmarks call it before their timed loops, so the generating is not measured. BlockSizes cuts
// the compressed bytes into the same blocks for both. One benchmark pushes those blocks through
// HeadersTaskStream into a CountingSink and checks the count; the other runs inflate itself. Both
// report bytes of plain text, not of compressed input, so their rates can be compared.
constexpr size_t kLines = 1000000;

struct Data {
    std::string text;
    std::string compressed;
};

const Data& OverviewData()
{
    static const Data data = [] {
        std::mt19937 random(7);
        Data out;
        out.text.reserve(kLines * 250 + 8);
        unsigned long number = 100000;
        for (size_t i = 0; i < kLines; ++i) {
            std::string line = std::to_string(number++) + "\tRe: a subject line of some length (" +
                               std::to_string(random() % 1000) + "/1000)\tposter@example.com (A Poster)\t" +
                               "Sun, 13 Dec 2026 17:53:13 +0000\t<" + std::to_string(random()) +
                               "@news.example.com>\t<parent@example.com>\t" + std::to_string(random() % 900000) +
                               "\t" + std::to_string(random() % 9000) + "\tXref: news.example.com alt.test:1";
            // The fields come to at most 211 characters, so this pads with spaces and cuts
            // nothing. With CR LF each line is 250 bytes, which is what the reserve above counts
            // on.
            line.resize(248, ' ');
            out.text += line;
            out.text += "\r\n";
        }
        out.text += ".\r\n";
        // compress2 needs room for the worst case and writes the real length back into size; the
        // second resize then cuts the buffer to that length.
        uLongf size = compressBound(uLong(out.text.size()));
        out.compressed.resize(size);
        compress2(reinterpret_cast<Bytef*>(out.compressed.data()), &size,
                  reinterpret_cast<const Bytef*>(out.text.data()), uLong(out.text.size()), Z_DEFAULT_COMPRESSION);
        out.compressed.resize(size);
        return out;
    }();
    return data;
}

// The fixed seed gives the same blocks on each call with the same total. The sum may run past the
// total, so callers must cut the last block to what is left.
std::vector<size_t> BlockSizes(size_t total)
{
    std::mt19937 random(11);
    std::vector<size_t> sizes;
    for (size_t sum = 0; sum < total;) {
        size_t size = 1 + random() % (64u << 10);
        sizes.push_back(size);
        sum += size;
    }
    return sizes;
}

class CountingSink : public HeadersSink {
public:
    void AddNumberLine(char*) override { ++lines; }
    void AddOverviewLine(char*) override { ++lines; }
    void AddXhdrField(uint32_t, char*) override { ++lines; }
    void AddXhdrReferences(char*) override { ++lines; }
    bool HasMoreChunks() override { return false; }
    bool AdvanceChunk() override { return false; }
    uint64_t EndNumbers() override { return 0; }
    size_t lines = 0;
};

void BM_HeadersStreamCompressedOverview(benchmark::State& state)
{
    const Data& data = OverviewData();
    std::vector<size_t> sizes = BlockSizes(data.compressed.size());
    for (auto _ : state) {
        CountingSink sink;
        HeadersTaskStream stream(&sink);
        stream.BeginData(HeadersTaskStream::kOverview, true);
        stream.SetProgressTexts("%I64u", "%I64u", kLines, kLines, false);
        size_t at = 0;
        for (size_t size : sizes) {
            size_t n = std::min(size, data.compressed.size() - at);
            if (!stream.OnReceive(data.compressed.data() + at, n))
                break;
            at += n;
        }
        // The closing "." line must not reach the sink as a line: counting it would give
        // 1,000,001.
        if (sink.lines != kLines)
            state.SkipWithError("wrong line count");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.text.size()));
}
BENCHMARK(BM_HeadersStreamCompressedOverview)->Unit(benchmark::kMillisecond);

// The floor: inflate into one 64 KiB buffer and count line ends.
void BM_PlainInflateCountLines(benchmark::State& state)
{
    const Data& data = OverviewData();
    std::vector<size_t> sizes = BlockSizes(data.compressed.size());
    static char output[65536];
    for (auto _ : state) {
        // The zeroed struct matters: inflateInit reads the allocator fields, and null there
        // selects zlib's own.
        z_stream z{};
        inflateInit(&z);
        size_t lines = 0, at = 0;
        int result = Z_OK;
        for (size_t size : sizes) {
            size_t n = std::min(size, data.compressed.size() - at);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.compressed.data() + at));
            z.avail_in = uInt(n);
            // A full output buffer may mean that more is waiting. A block that inflates to 100 KiB
            // takes two passes, 64 KiB and then 36 KiB, and the second ends the loop because space
            // is left over.
            do {
                z.next_out = reinterpret_cast<Bytef*>(output);
                z.avail_out = sizeof output;
                result = inflate(&z, Z_NO_FLUSH);
                size_t produced = sizeof output - z.avail_out;
                // The search length shrinks as p advances and ends at the bytes just produced, so
                // line ends left in the buffer by an earlier pass are not counted again.
                for (const char* p = output; (p = static_cast<const char*>(memchr(p, '\n', produced - (p - output))));
                     ++p)
                    ++lines;
            } while (z.avail_out == 0 && result == Z_OK);
            at += n;
            if (result == Z_STREAM_END)
                break;
        }
        inflateEnd(&z);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.text.size()));
}
BENCHMARK(BM_PlainInflateCountLines)->Unit(benchmark::kMillisecond);

}  // namespace
