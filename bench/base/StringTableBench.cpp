/*
 * Times looking up 3000 generated texts by id, once directly in a parsed StringTable and once
 * through Resources::GetString with that table as the string provider. Both loops walk the ids
 * from 10000 to 12999 and start over. They share one table, built on first use.
 */
#include "base/StringTable.h"
#include "base/UiStrings.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {
// A table the size of the program's: about 3000 texts of typical length.
struct Table : Resources::StringProvider {
    Table()
    {
        std::string text;
        for (uint32_t id = 10000; id < 13000; ++id)
            text += std::to_string(id) + " \"Message text number " + std::to_string(id) + " \\x41\"\n";
        buffer.assign(text.begin(), text.end());
        // Parse gets a pointer without a length, so the text needs a closing zero.
        buffer.push_back(0);
        table.Parse(buffer.data());
    }
    std::string GetStringFrom(uint32_t id, bool) const override { return table.Lookup(id); }
    std::vector<char> buffer;
    StringTable table;
};
Table& TheTable()
{
    static Table t;
    return t;
}
} // namespace

static void BM_StringTableLookup(benchmark::State& state)
{
    const StringTable& table = TheTable().table;
    uint32_t id = 10000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Lookup(id));
        id = id == 12999 ? 10000 : id + 1;
    }
}
BENCHMARK(BM_StringTableLookup);

static void BM_ResourcesGetString(benchmark::State& state)
{
    Resources::SetStringProvider(&TheTable());
    uint32_t id = 10000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Resources::GetString(id));
        id = id == 12999 ? 10000 : id + 1;
    }
    // Takes the table out again, so later benchmarks don't look up their strings in it.
    Resources::SetStringProvider(nullptr);
}
BENCHMARK(BM_ResourcesGetString);
