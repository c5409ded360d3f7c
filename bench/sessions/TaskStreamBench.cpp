// The task line stream over overview-like text (about 250 bytes a line) received in
// random blocks of 1 to 64 KiB, into a line handler that does nothing; beside it the
// same splitting (CR dropped, dot rules, line cut) as a plain C loop, the floor.
#include "sessions/TaskStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Both benchmarks split the same text, built once on first use, in the same blocks, so their byte
// rates can be compared directly. TaskStream keeps its own state between OnReceive calls and hands
// lines to NoOpStream; the plain loop keeps the same kind of state in local variables. The text
// ends with a lone dot line, which ends the data in the plain loop.
constexpr size_t kTotal = 200u << 20;

const std::string& OverviewText()
{
    static const std::string text = [] {
        std::mt19937 random(7);
        std::string out;
        out.reserve(kTotal + 512);
        unsigned long number = 100000;
        // The size is checked before a line is added, so the text ends with the first whole line
        // at or past kTotal: 838,861 lines of 250 bytes, then the dot line. The 512 spare bytes
        // reserved cover both.
        while (out.size() < kTotal) {
            std::string line = std::to_string(number++) + "\tRe: a subject line of some length (" +
                               std::to_string(random() % 1000) + "/1000)\tposter@example.com (A Poster)\t" +
                               "Sun, 13 Dec 2026 17:53:13 +0000\t<" + std::to_string(random()) +
                               "@news.example.com>\t<parent@example.com>\t" + std::to_string(random() % 900000) +
                               "\t" + std::to_string(random() % 9000) + "\tXref: news.example.com alt.test:1";
            line.resize(248, ' ');
            out += line;
            out += "\r\n";
        }
        out += ".\r\n";
        return out;
    }();
    return text;
}

// The last size may reach past the end of the text; the callers shorten it with std::min.
std::vector<size_t> BlockSizes()
{
    std::mt19937 random(11);
    std::vector<size_t> sizes;
    size_t total = 0;
    while (total < OverviewText().size()) {
        size_t size = 1 + random() % (64u << 10);
        sizes.push_back(size);
        total += size;
    }
    return sizes;
}

class NoOpStream : public TaskStream {
public:
    void OnLine(const char*, bool, bool, char) override { ++lines; }
    size_t lines = 0;
};

void BM_TaskStreamOverview(benchmark::State& state)
{
    const std::string& text = OverviewText();
    std::vector<size_t> sizes = BlockSizes();
    for (auto _ : state) {
        // A new stream for each pass, so no line state carries over from the one before.
        NoOpStream stream;
        size_t at = 0;
        for (size_t size : sizes) {
            size_t n = std::min(size, text.size() - at);
            if (!stream.OnReceive(text.data() + at, n))
                break;
            at += n;
        }
        benchmark::DoNotOptimize(stream.lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TaskStreamOverview)->Unit(benchmark::kMillisecond);

// The floor: the same byte machine in a few lines of C, without virtual calls.
void BM_PlainCLineSplit(benchmark::State& state)
{
    const std::string& text = OverviewText();
    std::vector<size_t> sizes = BlockSizes();
    for (auto _ : state) {
        char line[8192];
        size_t length = 0, lines = 0;
        // 1 at the start of a line, 2 after a dot in first place, 0 further inside the line. It is
        // declared outside the block loop, as is length, because a block can end in the middle of
        // a line.
        int matcher = 1;
        size_t at = 0;
        bool done = false;
        for (size_t size : sizes) {
            size_t n = std::min(size, text.size() - at);
            const char* p = text.data() + at;
            for (size_t i = 0; i < n && !done; ++i) {
                char c = p[i];
                // CR is dropped before the dot rules are applied, so in ".\r\n" the line feed
                // still finds matcher at 2.
                if (c == '\r')
                    continue;
                if (c == '\n') {
                    if (matcher == 2) {
                        done = true;
                        break;
                    }
                    line[length] = 0;
                    ++lines;
                    length = 0;
                    matcher = 1;
                    continue;
                }
                // A leading dot is not stored. "..abc" becomes ".abc", since the second dot meets
                // matcher 2 and is kept as text, while a dot with nothing after it ends the data.
                if (matcher == 1 && c == '.') {
                    matcher = 2;
                    continue;
                }
                matcher = 0;
                // At 8189 characters writing starts over at the front of the buffer, which leaves
                // room for the terminating zero. The 248-character lines here never get that far.
                if (length == 8189)
                    length = 0;
                line[length++] = c;
            }
            at += n;
            // The break at the dot line leaves only the byte loop; this one leaves the block loop.
            if (done)
                break;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(line[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainCLineSplit)->Unit(benchmark::kMillisecond);

} // namespace
