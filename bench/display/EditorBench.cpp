// The editor's row look-up over 100,000 rows, and long runs of merged typing (kind 1)
// and deleting backwards (kind 2) in the undo history.
#include "display/edit/DisplayRows.h"
#include "display/edit/UndoHistory.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace editorbench {

void FindRowOver100kRows(benchmark::State& state)
{
    DisplayRowList list;
    std::vector<DisplayRowPtr> rows;
    int32_t start = 0;
    // Each run of 50 rows has one row of kind 1 (remainder 10) and two of kind 2 (11 and 12). The
    // start stays put after rows 10 and 11, so rows 10, 11 and 12 share one start. A run therefore
    // covers 48 * 60 = 2,880 positions, and the 2,000 runs cover 5,760,000.
    for (int i = 0; i < 100000; ++i) {
        const bool block = i % 50 == 10;
        const int kind = block ? 1 : (i % 50 == 11 || i % 50 == 12) ? 2 : 0;
        rows.push_back(std::make_unique<DisplayRow>(TextRange{start, 60}, nullptr, false, 0, kind != 2, kind, 0,
                                                    block ? 3 : 1));
        if (kind == 0 || (kind == 2 && i % 50 == 12))
            start += 60;
    }
    list.Append(std::move(rows));
    std::mt19937 rng(5);
    std::vector<int32_t> positions(4096);
    for (int32_t& p : positions)
        p = static_cast<int32_t>(rng() % static_cast<uint32_t>(start));
    size_t k = 0;
    for (auto _ : state) {
        // 4096 is a power of two, so the mask 4095 wraps the index: k = 4096 reads entry 0 again.
        benchmark::DoNotOptimize(list.FindRow(positions[k++ & 4095]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FindRowOver100kRows);

Ptr<TextBuf> OneByte(char c)
{
    Ptr<TextBuf> p(new TextBuf);
    p->Clear();
    p->Append(&c, 1);
    return p;
}

void MergedEdits(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    // The pieces are made before timing: the editor makes them anyway.
    std::vector<Ptr<TextBuf>> pieces;
    for (int i = 0; i < 100000; ++i)
        pieces.push_back(OneByte(static_cast<char>('a' + i % 26)));
    for (auto _ : state) {
        UndoHistory h;
        for (int i = 0; i < 100000; ++i) {
            // Kind 1 records every byte at position 0, while kind 2 steps back by one for each
            // byte, from 200000 down to 100001.
            const int32_t at = kind == 1 ? 0 : 200000 - i;
            h.Record(kind, 0, 0, at, pieces[i], at, 0);
        }
        benchmark::DoNotOptimize(h.UndoTop().text->GetLength());
    }
}
BENCHMARK(MergedEdits)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace editorbench
