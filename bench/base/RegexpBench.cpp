#include "base/Regexp.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Subjects as a binaries group carries them: most with a part counter in one of its
// forms, some replies and plain subjects without one.
std::vector<std::string> Subjects(size_t n)
{
    static const char* const kNames[] = {"holiday", "backup.part", "Some.Show.S01E02.720p", "archive", "photos 2009"};
    static const char* const kExt[] = {".zip", ".rar", ".par2", ".mkv", ".jpg"};
    std::mt19937 rng(7);
    std::vector<std::string> subjects;
    subjects.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned total = 1 + rng() % 150;
        unsigned part = 1 + rng() % total;
        std::string s = std::string("[") + std::to_string(rng() % 999) + "] " + kNames[rng() % 5] + kExt[rng() % 5];
        switch (rng() % 5) {
        case 0: s += " (" + std::to_string(part) + "/" + std::to_string(total) + ")"; break;
        case 1: s = "[" + std::to_string(part) + " of " + std::to_string(total) + "] " + s; break;
        case 2: s += " yEnc {" + std::to_string(part) + "/" + std::to_string(total) + "} 123456 bytes"; break;
        case 3: s = "Re: " + s + " (was: question)"; break;
        default: s += " - \"file.nfo\" (*/" + std::to_string(total) + ")"; break;
        }
        subjects.push_back(std::move(s));
    }
    return subjects;
}

const std::vector<std::string>& TheSubjects()
{
    static const std::vector<std::string> subjects = Subjects(1000000);
    return subjects;
}

} // namespace

// The part counter as the subject functions look for it: the pattern is tried right
// after each opening bracket, from the rightmost one leftwards, until it matches.
static void BM_PartCounterAfterOpeners(benchmark::State& state)
{
    const std::vector<std::string>& subjects = TheSubjects();
    Regexp re("^(\\*|[0-9]+)(/| of )([0-9]+)[\\)\\]}]");
    size_t found = 0;
    for (auto _ : state) {
        for (const std::string& s : subjects) {
            const char* text = s.c_str();
            for (const char* p = text + s.size(); p-- > text;) {
                if ((*p == '(' || *p == '[' || *p == '{') && re.Match(p + 1)) {
                    ++found;
                    break;
                }
            }
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(subjects.size()));
}
BENCHMARK(BM_PartCounterAfterOpeners)->Unit(benchmark::kMillisecond);

// The same counter searched for anywhere in the subject in one match.
static void BM_PartCounterSearch(benchmark::State& state)
{
    const std::vector<std::string>& subjects = TheSubjects();
    Regexp re("[\\(\\[{](\\*|[0-9]+)(/| of )([0-9]+)[\\)\\]}]");
    size_t found = 0;
    for (auto _ : state) {
        for (const std::string& s : subjects)
            found += re.Match(s.c_str());
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(subjects.size()));
}
BENCHMARK(BM_PartCounterSearch)->Unit(benchmark::kMillisecond);
