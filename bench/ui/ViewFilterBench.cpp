// View filter programs: a ten-word program evaluated for ten million rows.
#include "ui/views/ViewFilter.h"

#include <benchmark/benchmark.h>

static void BM_ViewFilterEvaluate(benchmark::State& state)
{
    // read & !kept | watched & !marked: ten words with the end word.
    ViewFilter filter;
    filter.program = {7, 11, 1, 3, 9, 12, 1, 3, 4, 0};
    constexpr int kRows = 10000000;
    for (auto _ : state) {
        int matches = 0;
        bool mark = false;
        for (int i = 0; i < kRows; ++i)
            matches += filter.Evaluate(uint32_t(i) & 0x7F, uint32_t(i) & 1023, i, mark);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewFilterEvaluate)->Unit(benchmark::kMillisecond);
