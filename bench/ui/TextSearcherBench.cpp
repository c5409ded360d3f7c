// Substring search over 100 MB of text with an 8-byte pattern that does not occur,
// case-sensitive and not; beside it memmem over the same text as the floor.
#include "ui/find/TextSearcher.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace textsearcherbench {

const std::string& Text()
{
    static const std::string text = [] {
        std::mt19937 rng(11);
        std::string t(100u << 20, ' ');
        for (char& c : t) {
            unsigned r = rng() % 64;
            c = r < 52 ? static_cast<char>((r < 26 ? 'a' : 'A') + r % 26) : r < 60 ? ' ' : '.';
        }
        return t;
    }();
    return text;
}

void Search(benchmark::State& state)
{
    const std::string& text = Text();
    TextSearcher searcher("qZjxwKvy", state.range(0) != 0);
    for (auto _ : state) {
        size_t at = 0;
        benchmark::DoNotOptimize(searcher.FindIn(text.data(), text.size(), at));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(Search)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void MemmemFloor(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(text.data(), text.size(), "qZjxwKvy", 8));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(MemmemFloor)->Unit(benchmark::kMillisecond);

} // namespace textsearcherbench
