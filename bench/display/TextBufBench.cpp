// The text buffer's costs: random one-byte edits in a 10 MB text, one 5 MB delete,
// loading 50 MB, walking the lines of a 10 MB text both ways, a case-insensitive find
// over 50 MB, and URL recognition over typical and adversarial message lines.
#include "display/text/TextBuf.h"
#include "display/text/UrlScan.h"
#include "ui/FindMonitor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <cstdlib>
#include <algorithm>

namespace textbufbench {

// Returns at least the given number of bytes as random lower-case lines. The seed is fixed, so
// equal arguments give equal text. A line gets from half of lineLength to just under one and a
// half times it: 35 to 104 letters for 70.
std::string Text(size_t bytes, size_t lineLength)
{
    std::mt19937 rng(3);
    std::string text;
    text.reserve(bytes + lineLength);
    while (text.size() < bytes) {
        size_t n = lineLength / 2 + rng() % lineLength;
        for (size_t i = 0; i < n; ++i)
            text += char('a' + rng() % 26);
        text += "\r\n";
    }
    return text;
}

void RandomEdits(benchmark::State& state)
{
    const std::string text = Text(10 << 20, 70);
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        TextBuf buf;
        buf.Load(text);
        state.ResumeTiming();
        // The length is read again for each edit, because the text grows by 100,000 bytes and then
        // shrinks back. The remainder by length - 2 keeps every offset below the last two bytes.
        for (int i = 0; i < 100000; ++i)
            buf.InsertText(rng() % (buf.GetLength() - 2), "x", 1);
        for (int i = 0; i < 100000; ++i)
            buf.Delete(rng() % (buf.GetLength() - 2), 1, nullptr);
        benchmark::DoNotOptimize(buf.GetLength());
    }
    // The 200,000 edits of an iteration as an inverted rate, which is time per edit: an iteration
    // of 100 ms gives 0.1 s / 200,000 = 0.5 microseconds.
    state.counters["us/edit"] =
        benchmark::Counter(200000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RandomEdits)->Unit(benchmark::kMillisecond);

void BigDelete(benchmark::State& state)
{
    const std::string text = Text(10 << 20, 70);
    for (auto _ : state) {
        state.PauseTiming();
        TextBuf buf;
        buf.Load(text);
        state.ResumeTiming();
        // Removes the bytes from 1 MB to 6 MB, so text remains on both sides, about 4 MB of it
        // after the cut.
        buf.Delete(1 << 20, 5 << 20, nullptr);
        benchmark::DoNotOptimize(buf.GetLength());
    }
}
BENCHMARK(BigDelete)->Unit(benchmark::kMillisecond);

void Load50MB(benchmark::State& state)
{
    const std::string text = Text(50 << 20, 70);
    for (auto _ : state) {
        // Declared inside the loop, so each round also pays for destroying the buffer, as the
        // floor pays for its frees.
        TextBuf buf;
        buf.Load(text);
        benchmark::DoNotOptimize(buf.GetLength());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Load50MB)->Unit(benchmark::kMillisecond);

// The floor of the load: the same bytes copied into 16 KB blocks from malloc, in a few
// lines of plain C, and freed again.
void Load50MBFloor(benchmark::State& state)
{
    const std::string text = Text(50 << 20, 70);
    std::vector<char*> blocks;
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 16384) {
            char* block = static_cast<char*>(malloc(16384 + 8));
            memcpy(block + 8, text.data() + at, std::min<size_t>(16384, text.size() - at));
            blocks.push_back(block);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (char* block : blocks)
            free(block);
        blocks.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Load50MBFloor)->Unit(benchmark::kMillisecond);

void WalkLines(benchmark::State& state)
{
    TextBuf buf;
    buf.Load(Text(10 << 20, 50));  // about 200,000 lines
    for (auto _ : state) {
        int64_t lines = 0;
        // A placeholder line at Invalid makes NextLine begin with the first line; the way back
        // starts at EndLine and stops at Invalid. Both passes count, so lines ends near 400,000.
        for (TextLine l = buf.NextLine({TextPos::Invalid, 0}); l.start != TextPos::EndOfText; l = buf.NextLine(l))
            ++lines;
        for (TextLine l = buf.PrevLine(buf.EndLine()); l.start != TextPos::Invalid; l = buf.PrevLine(l))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(WalkLines)->Unit(benchmark::kMillisecond);

class NeverCancel : public FindMonitor {
public:
    bool Poll() override { return false; }
};

void Find50MB(benchmark::State& state)
{
    TextBuf buf;
    buf.Load(Text(50 << 20, 70));
    NeverCancel monitor;
    for (auto _ : state) {
        TextPos found;
        int32_t length = 0;
        // The text has only lower-case letters, so this needle could match only with case ignored.
        // Twelve given letters are not to be expected in random text, so the find scans all of it.
        benchmark::DoNotOptimize(buf.FindText(0, "NotInTheText", &monitor, found, length));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * buf.GetLength());
}
BENCHMARK(Find50MB)->Unit(benchmark::kMillisecond);

void UrlTypicalLines(benchmark::State& state)
{
    std::vector<std::string> lines;
    std::mt19937 rng(9);
    for (int i = 0; i < 100000; ++i) {
        std::string line = Text(60, 8).substr(0, 60);
        // Line ends become blanks, so Split gets one unbroken line each time.
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        if (i % 10 == 0)
            line.replace(20, 24, "see http://example.org/x ");
        if (i % 17 == 0)
            line.replace(5, 20, " mail me@example.org ");
        lines.push_back(line.substr(0, 72));
    }
    UrlSegments segments;
    for (auto _ : state) {
        for (const std::string& line : lines)
            segments.Split(line.c_str(), int32_t(line.size()), true);
        benchmark::DoNotOptimize(segments.Count());
    }
}
BENCHMARK(UrlTypicalLines)->Unit(benchmark::kMillisecond);

void UrlAdversarialLine(benchmark::State& state)
{
    std::string line;
    // Makes 4,096 copies of an opening that no '>' ever closes. A scan running from each '<' to
    // the end of the line would visit about 4,096 * 8,192 bytes, some 33 million.
    while (line.size() < 16384)
        line += "<ab:";
    UrlSegments segments;
    for (auto _ : state) {
        segments.Split(line.c_str(), int32_t(line.size()), true);
        benchmark::DoNotOptimize(segments.Count());
    }
}
BENCHMARK(UrlAdversarialLine)->Unit(benchmark::kMillisecond);

// The floor: the same find as a plain memmem over one array.
void FindFloorMemmem(benchmark::State& state)
{
    std::string text = Text(50 << 20, 70);
    // memmem compares exact bytes, so the needle is in the text's lower case; a capital N would
    // never occur there.
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(text.data(), text.size(), "notinthetext", 12));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(FindFloorMemmem)->Unit(benchmark::kMillisecond);

} // namespace textbufbench
