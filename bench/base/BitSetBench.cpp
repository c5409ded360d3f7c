/*
 * Times counting and walking the set bits of a million-bit set with about 10,000 bits set. Both
 * benchmarks build the set before the timed loop, so its cost stays out.
 */
#include "base/BitSet.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {
BitSet OnePercent()
{
    BitSet s(1000000);
    // The fixed seed gives both benchmarks the same bits on every run.
    std::mt19937 rng(1);
    for (int i = 0; i < 1000000; ++i)
        if (rng() % 100 == 0)
            s.Set(i);
    return s;
}
} // namespace

static void BM_BitSetCount(benchmark::State& state)
{
    BitSet s = OnePercent();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Count());
}
BENCHMARK(BM_BitSetCount)->Unit(benchmark::kMicrosecond);

static void BM_BitSetIterate(benchmark::State& state)
{
    BitSet s = OnePercent();
    for (auto _ : state) {
        BitSetIterator it(s);
        long sum = 0;
        for (int b; (b = it.Next()) != BitSetIterator::End;)
            sum += b;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BitSetIterate)->Unit(benchmark::kMicrosecond);
