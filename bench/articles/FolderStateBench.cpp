// The per-row sets and the keyed name list of a folder of a million rows, as the
// folder state writes and reads them at every close and open.
#include "articles/data/KeyedNameList.h"
#include "articles/data/RowSets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace folderstatebench {

constexpr int kRows = 1000000;

struct State {
    CountedBitSet unread, keep, body;
    TriStateRowMap marks;
    QuadStateRowMap retrieval;
    KeyedNameList names;

    State()
    {
        for (int r = 0; r < kRows; ++r) {
            if (r % 3)
                unread.Add(r);
            if (r % 50 == 0)
                keep.Add(r);
            if (r % 2)
                body.Add(r);
            if (r % 97 == 0)
                marks.Set(r, 1 + r % 2);
            if (r % 13 == 0)
                retrieval.Set(r, 1 + r % 3);
        }
        for (uint32_t s = 1; s <= 3; ++s) {
            RangeList numbers;
            // What expiry leaves on a server: a few hundred runs of article numbers.
            for (uint64_t n = 1; n < 2000000; n += 5000)
                for (uint64_t k = n; k < n + 4000; ++k)
                    numbers.Add(k);
            names.Set(s, "alt.binaries.test", numbers);
        }
    }

    std::string Write() const
    {
        std::string out;
        Write(out);
        return out;
    }

    void Write(std::string& out) const
    {
        unread.Write(out);
        keep.Write(out);
        body.Write(out);
        marks.Write(out);
        retrieval.Write(out);
        std::ostringstream names_out;
        names.Write(names_out);
        out += names_out.str();
    }
};

void BM_WriteFolderState(benchmark::State& st)
{
    State state;
    size_t bytes = 0;
    for (auto _ : st) {
        std::string out = state.Write();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteFolderState)->Unit(benchmark::kMillisecond);

// The same into a buffer that keeps its memory: without the page faults of a fresh
// megabyte, which dominate the run above on a virtual machine.
void BM_WriteFolderStateReusedBuffer(benchmark::State& st)
{
    State state;
    std::string out;
    for (auto _ : st) {
        out.clear();
        state.Write(out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WriteFolderStateReusedBuffer)->Unit(benchmark::kMillisecond);

// The floor: the same bytes copied into a fresh buffer in plain C.
void BM_WriteFolderStateFloor(benchmark::State& st)
{
    State state;
    const CountedBitSet* sets[] = {&state.unread, &state.keep, &state.body, &state.marks.First(),
                                   &state.marks.Second(), &state.retrieval.First(), &state.retrieval.Second()};
    size_t total = 0;
    for (const CountedBitSet* set : sets)
        total += 6 + size_t(set->Bits().WordCount()) * 4;
    for (auto _ : st) {
        char* out = static_cast<char*>(malloc(total));
        size_t at = 0;
        for (const CountedBitSet* set : sets) {
            memset(out + at, 0xFF, 6);
            memcpy(out + at + 6, set->Bits().Words(), size_t(set->Bits().WordCount()) * 4);
            at += 6 + size_t(set->Bits().WordCount()) * 4;
        }
        benchmark::DoNotOptimize(out);
        free(out);
    }
}
BENCHMARK(BM_WriteFolderStateFloor)->Unit(benchmark::kMillisecond);

void BM_ReadFolderState(benchmark::State& st)
{
    State state;
    std::string stored = state.Write();
    for (auto _ : st) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(stored.data());
        size_t left = stored.size();
        CountedBitSet a, b, c;
        TriStateRowMap marks;
        QuadStateRowMap retrieval;
        for (CountedBitSet* set : {&a, &b, &c}) {
            size_t used = set->Read(p, left, kRows);
            p += used;
            left -= used;
        }
        size_t used = marks.Read(p, left, kRows);
        p += used;
        left -= used;
        used = retrieval.Read(p, left, kRows);
        p += used;
        left -= used;
        std::istringstream in(std::string(reinterpret_cast<const char*>(p), left));
        KeyedNameList names;
        names.Read(in);
        benchmark::DoNotOptimize(names.Entries().size());
    }
}
BENCHMARK(BM_ReadFolderState)->Unit(benchmark::kMillisecond);

} // namespace folderstatebench
