#include "base/Arena.h"
#include "base/Hash.h"
#include "base/StringPool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kDistinct = 1000000;
constexpr size_t kInterns = 10000000;
constexpr size_t kLength = 30;

// 1,000,000 distinct 30-byte texts, and 10,000,000 picks among them in random order.
struct Texts {
    Texts()
    {
        texts.resize(kDistinct * (kLength + 1));
        std::mt19937_64 random(42);
        for (size_t i = 0; i < kDistinct; ++i) {
            char* text = &texts[i * (kLength + 1)];
            snprintf(text, kLength + 1, "%08zu Subj %016llx", i,
                     static_cast<unsigned long long>(random()));
            text[kLength] = '\0';
        }
        picks.resize(kInterns);
        for (size_t& pick : picks)
            pick = random() % kDistinct;
    }
    const char* At(size_t i) const { return &texts[picks[i] * (kLength + 1)]; }
    std::vector<char> texts;
    std::vector<size_t> picks;
};

const Texts& TheTexts()
{
    static Texts texts;
    return texts;
}

} // namespace

static void BM_StringPoolIntern(benchmark::State& state)
{
    const Texts& texts = TheTexts();
    for (auto _ : state) {
        Arena arena(1 << 20);
        StringPool pool(1, arena);
        for (size_t i = 0; i < kInterns; ++i)
            benchmark::DoNotOptimize(pool.Intern(texts.At(i)));
        state.counters["distinct"] = pool.GetCount();
        state.counters["chunksMB"] = double(arena.ChunkCount());
    }
}
BENCHMARK(BM_StringPoolIntern)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with the arena's chunks on large pages, as a caller that fills it with
// megabytes at once makes it: the pooled copies then cost no page walks.
static void BM_StringPoolInternLargePageArena(benchmark::State& state)
{
    const Texts& texts = TheTexts();
    for (auto _ : state) {
        Arena arena(Arena::kLargePageBlock, true);
        StringPool pool(1, arena);
        for (size_t i = 0; i < kInterns; ++i)
            benchmark::DoNotOptimize(pool.Intern(texts.At(i)));
        state.counters["distinct"] = pool.GetCount();
    }
}
BENCHMARK(BM_StringPoolInternLargePageArena)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same interning with the standard library's hash set of views.
static void BM_StdUnorderedSetIntern(benchmark::State& state)
{
    const Texts& texts = TheTexts();
    for (auto _ : state) {
        std::unordered_set<std::string_view> set;
        for (size_t i = 0; i < kInterns; ++i)
            benchmark::DoNotOptimize(set.insert(texts.At(i)).first);
    }
}
BENCHMARK(BM_StdUnorderedSetIntern)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor of the floor: touching each picked text once and hashing it, no table.
static void BM_FloorHashOnly(benchmark::State& state)
{
    const Texts& texts = TheTexts();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i < kInterns; ++i)
            sum += HashString(texts.At(i));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FloorHashOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same interning in a few lines of plain C: a fixed table of 2^21 chains, nodes
// and copies from malloc.
static void BM_FloorPlainC(benchmark::State& state)
{
    const Texts& texts = TheTexts();
    struct CNode {
        CNode* next;
        char* text;
    };
    for (auto _ : state) {
        const size_t buckets = size_t(1) << 21;
        CNode** table = static_cast<CNode**>(calloc(buckets, sizeof(CNode*)));
        std::vector<CNode*> all;
        for (size_t i = 0; i < kInterns; ++i) {
            const char* text = texts.At(i);
            CNode** head = &table[HashString(text) & (buckets - 1)];
            CNode* node = *head;
            while (node && strcmp(node->text, text) != 0)
                node = node->next;
            if (!node) {
                node = static_cast<CNode*>(malloc(sizeof(CNode)));
                node->text = strdup(text);
                node->next = *head;
                *head = node;
                all.push_back(node);
            }
            benchmark::DoNotOptimize(node->text);
        }
        for (CNode* node : all) {
            free(node->text);
            free(node);
        }
        free(table);
    }
}
BENCHMARK(BM_FloorPlainC)->Unit(benchmark::kMillisecond)->Iterations(1);
