// Grouping keys of binary subjects, as multi-part grouping computes them per header.
#include "base/SubjectShrinker.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BinarySubjectKeys(benchmark::State& state)
{
    std::vector<std::string> subjects;
    const char* forms[] = {
        "Holiday pictures - \"IMG_%04d.jpg\" yEnc (%d/40)",
        "[%d/12] - \"archive.part%02d.rar\" - 1.2 GB yEnc (1/40)",
        "Some long leading words about the post file%d.mp3 (%d/7)",
        "Re: a plain question number %d without any file %d",
    };
    for (int i = 0; i < 1000; ++i) {
        char buffer[200];
        // Every form takes two integers, so one call serves all four. For i = 5 the second form
        // gives [5/12] and archive.part06.rar, since 5 % 7 + 1 is 6.
        snprintf(buffer, sizeof buffer, forms[i % 4], i, i % 7 + 1);
        subjects.push_back(buffer);
    }
    size_t total = 0;
    for (auto _ : state) {
        // Each of the 1000 subjects is used 1000 times per iteration. Summing the key sizes makes
        // every result count, so the calls can't be dropped as unused.
        for (int i = 0; i < 1000000; ++i)
            total += BinarySubjectKey(subjects[size_t(i) % subjects.size()]).size();
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BinarySubjectKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
