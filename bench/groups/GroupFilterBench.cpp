// Matching a three-term group query against a million made-up group names, as the
// group directory's search does over a large server's list.
#include "groups/GroupFilter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace groupfilterbench {

// Times a parsed group expression against a million generated names; the fixed seed produces the
// same names on every run, and the list and the parsed query are both ready before the timing
// starts.
std::vector<std::string> MakeNames(size_t count)
{
    static const char* const parts[] = {"alt", "comp", "lang", "binaries", "pictures", "misc", "rec", "sci",
                                        "soc", "talk", "news", "de", "fr", "music", "games", "os", "linux"};
    std::vector<std::string> names;
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        const int depth = 2 + int(seed % 4);
        for (int d = 0; d < depth; ++d) {
            seed = seed * 1103515245u + 12345u;
            if (d)
                name += '.';
            // The shift skips the low bits, which in this kind of generator repeat after a short
            // period.
            name += parts[(seed >> 16) % (sizeof parts / sizeof *parts)];
        }
        names.push_back(name);
    }
    return names;
}

void MatchMillion(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(1000000);
    GroupExpnAnalyzer analyzer;
    // The parser fills the analyzer it is given, and Match below evaluates what was stored there.
    GFLTParser parser(analyzer);
    std::string error;
    parser.ParseInto("comp* lang | !binaries", error);
    int64_t matched = 0;
    for (auto _ : state)
        for (const std::string& name : names)
            matched += analyzer.Match(name);
    benchmark::DoNotOptimize(matched);
    // Counts one item per name, so the rate reported is names per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(MatchMillion)->Unit(benchmark::kMillisecond);

} // namespace groupfilterbench
