// Article-number ranges: building from ascending numbers, missing and intersection
// over a million ranges, the stored form, and the serialised sort.
#include "base/RangeList.h"
#include "base/SortSerialized.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace rangelistbench {

constexpr uint64_t kNumbers = 10000000;
constexpr uint64_t kRanges = 1000000;

// A million ranges [4k + 1, 4k + 2]; the other list is shifted by one.
RangeList Ranges(uint64_t shift)
{
    RangeList list;
    for (uint64_t k = 0; k < kRanges; ++k) {
        list.Add(4 * k + 1 + shift);
        list.Add(4 * k + 2 + shift);
    }
    return list;
}

// The process id keeps two runs at the same time from writing to one file. An empty TMPDIR counts
// as unset. Within a process the path stays the same, so the save and load cases each remove the
// file when done.
std::string TempPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/rangelist-bench-" + std::to_string(getpid()) + ".bin";
}

// Drops about one number in ten, leaving roughly nine million in strictly ascending order. The
// fixed seed gives every caller the same numbers, which makes the cases built on them comparable.
std::vector<uint64_t> WithHoles()
{
    std::vector<uint64_t> numbers;
    numbers.reserve(kNumbers);
    std::mt19937 rng(7);
    for (uint64_t n = 1; n <= kNumbers; ++n)
        if (rng() % 10 != 0)
            numbers.push_back(n);
    return numbers;
}

} // namespace rangelistbench

static void BM_RangeListAddAscending(benchmark::State& state)
{
    for (auto _ : state) {
        RangeList list;
        // The numbers have no gap, so together they form the single range [1, 10000000].
        for (uint64_t n = 1; n <= rangelistbench::kNumbers; ++n)
            list.Add(n);
        benchmark::DoNotOptimize(list.GetCount());
    }
}
BENCHMARK(BM_RangeListAddAscending)->Unit(benchmark::kMillisecond);

static void BM_RangeListAddAscendingTenPercentHoles(benchmark::State& state)
{
    const std::vector<uint64_t> numbers = rangelistbench::WithHoles();
    for (auto _ : state) {
        RangeList list;
        for (uint64_t n : numbers)
            list.Add(n);
        benchmark::DoNotOptimize(list.GetCount());
    }
}
BENCHMARK(BM_RangeListAddAscendingTenPercentHoles)->Unit(benchmark::kMillisecond);

static void BM_RangeListFromNumberSetTenPercentHoles(benchmark::State& state)
{
    const std::vector<uint64_t> numbers = rangelistbench::WithHoles();
    for (auto _ : state) {
        RangeList list;
        // The same numbers as in the case above, handed over in one call instead of one Add for
        // each.
        list.FromNumberSet(numbers);
        benchmark::DoNotOptimize(list.GetCount());
    }
}
BENCHMARK(BM_RangeListFromNumberSetTenPercentHoles)->Unit(benchmark::kMillisecond);

static void BM_RangeListMissing(benchmark::State& state)
{
    const RangeList known = rangelistbench::Ranges(0);
    for (auto _ : state) {
        RangeList missing;
        // The bound is 4000010, past the last known number, 4 * 999999 + 2 = 3999998, so there are
        // missing numbers after the last known range as well as between ranges.
        missing.SetMissing(known, 0, 4 * rangelistbench::kRanges + 10, false, 0);
        benchmark::DoNotOptimize(missing.GetCount());
    }
}
BENCHMARK(BM_RangeListMissing)->Unit(benchmark::kMillisecond);

static void BM_RangeListIntersection(benchmark::State& state)
{
    const RangeList a = rangelistbench::Ranges(0);
    const RangeList b = rangelistbench::Ranges(1);
    for (auto _ : state) {
        RangeList both;
        // [1, 2] and [2, 3] share only 2, [5, 6] and [6, 7] only 6, and so on: the result is a
        // million ranges of one number each.
        both.SetIntersection(a, b);
        benchmark::DoNotOptimize(both.GetCount());
    }
}
BENCHMARK(BM_RangeListIntersection)->Unit(benchmark::kMillisecond);

// Through a file, as the folder state stores them.
static void BM_RangeListSave(benchmark::State& state)
{
    const RangeList list = rangelistbench::Ranges(0);
    const std::string path = rangelistbench::TempPath();
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        list.Save(out);
        // Closing writes out what is still buffered and records a failure in the stream state, so
        // it belongs to the timed work and comes before good().
        out.close();
        benchmark::DoNotOptimize(out.good());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_RangeListSave)->Unit(benchmark::kMillisecond);

static void BM_RangeListLoad(benchmark::State& state)
{
    const std::string path = rangelistbench::TempPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        rangelistbench::Ranges(0).Save(out);
    }
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        RangeList list;
        benchmark::DoNotOptimize(list.Load(in));
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_RangeListLoad)->Unit(benchmark::kMillisecond);

namespace rangelistbench {

struct Record {
    uint64_t key;
    uint64_t value;
};

int CompareRecords(const void* a, const void* b)
{
    const uint64_t x = static_cast<const Record*>(a)->key;
    const uint64_t y = static_cast<const Record*>(b)->key;
    // Comparing instead of subtracting keeps the order right for all 64-bit keys: the difference
    // between 5 and 5 + 2^32, cut down to an int, would be 0 and make them look equal.
    return x < y ? -1 : x > y;
}

} // namespace rangelistbench

static void BM_SortSerialized(benchmark::State& state)
{
    std::vector<rangelistbench::Record> records(1000000);
    std::mt19937_64 rng(3);
    for (auto& r : records)
        r = {rng(), 0};
    std::vector<rangelistbench::Record> work;
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each pass needs the unsorted records back; otherwise every
        // pass after the first would sort sorted data. The copy is made while the timer is paused.
        work = records;
        state.ResumeTiming();
        SortSerialized(work.data(), work.size(), sizeof(rangelistbench::Record), rangelistbench::CompareRecords);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortSerialized)->Unit(benchmark::kMillisecond);

// The floors of the two heaviest cases: the same work in a few lines of plain C.
static void BM_FloorAddAscendingTenPercentHoles(benchmark::State& state)
{
    const std::vector<uint64_t> numbers = rangelistbench::WithHoles();
    for (auto _ : state) {
        // Each range takes 16 bytes: its first number at index 2 * i and its last at 2 * i + 1.
        size_t capacity = 16, count = 0;
        auto* ranges = static_cast<uint64_t*>(std::malloc(capacity * 16));
        for (uint64_t n : numbers) {
            // A number that follows the last range's end extends it; any other opens a new range.
            // 1, 2, 4 gives [1, 1], then [1, 2], then [4, 4] beside it. The count test keeps the
            // index from going below zero, and the input must be strictly ascending, as a repeated
            // number would open a second range.
            if (count > 0 && ranges[2 * count - 1] + 1 == n) {
                ranges[2 * count - 1] = n;
                continue;
            }
            if (count == capacity) {
                // Doubling keeps the number of reallocations small: from 16 ranges, sixteen
                // doublings reach 1048576.
                capacity *= 2;
                ranges = static_cast<uint64_t*>(std::realloc(ranges, capacity * 16));
            }
            ranges[2 * count] = n;
            ranges[2 * count + 1] = n;
            ++count;
        }
        // The stores must stay: without this the compiler may drop them before free.
        benchmark::DoNotOptimize(ranges);
        benchmark::ClobberMemory();
        std::free(ranges);
    }
}
BENCHMARK(BM_FloorAddAscendingTenPercentHoles)->Unit(benchmark::kMillisecond);

static void BM_FloorQsort(benchmark::State& state)
{
    std::vector<rangelistbench::Record> records(1000000);
    // The same seed and fill as in BM_SortSerialized, and the same comparison below, so the two
    // cases differ only in the sort routine.
    std::mt19937_64 rng(3);
    for (auto& r : records)
        r = {rng(), 0};
    std::vector<rangelistbench::Record> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = records;
        state.ResumeTiming();
        std::qsort(work.data(), work.size(), sizeof(rangelistbench::Record), rangelistbench::CompareRecords);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_FloorQsort)->Unit(benchmark::kMillisecond);
