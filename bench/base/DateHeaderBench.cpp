// Tokenising message dates: the dates of this machine's package change logs (the
// test fixture), each scanned to its end, one hundred passes.
#include "base/DateHeaderScanner.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dateheaderbench {

// Keeps the part of each line before its first tab. A line without a tab is kept whole, because
// find then returns npos. If the file can't be opened the list is empty, and the benchmark runs
// without scanning a date.
std::vector<std::string> LoadDates()
{
    std::vector<std::string> dates;
    std::string path = PELBO_SOURCE_DIR;
    path += "/tests/base/data/changelog-dates.txt";
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        dates.push_back(line.substr(0, line.find('\t')));
    return dates;
}

void ScanDates(benchmark::State& state)
{
    const std::vector<std::string> dates = LoadDates();
    int64_t scanned = 0;
    std::istringstream input;
    for (auto _ : state) {
        for (int pass = 0; pass < 100; ++pass)
            for (const std::string& date : dates) {
                // str() replaces the text but leaves the stream's state flags alone. An
                // end-of-file flag left by the previous date would make the next one read as
                // empty, so the flags are cleared first.
                input.clear();
                input.str(date);
                DATEScanner scanner(&input);
                int tokens = 0;
                while (scanner.NextToken() != 0)
                    ++tokens;
                benchmark::DoNotOptimize(tokens);
                ++scanned;
            }
    }
    state.counters["dates/s"] = benchmark::Counter(double(scanned), benchmark::Counter::kIsRate);
}
BENCHMARK(ScanDates)->Unit(benchmark::kMillisecond);

} // namespace dateheaderbench
