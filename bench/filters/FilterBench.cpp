// A filter run's share per header: tokenizing a Usenet header's four fields and
// evaluating a five-term expression against them; and a hostile regular expression.
#include "filters/FilterLanguage.h"
#include "filters/SearchTarget.h"
#include "bench/filters/FilterBenchSupport.h"

#include "base/UiStrings.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace filterbench {

void UsenetHeader(benchmark::State& state)
{
    Keywords keywords;
    UsenetSearchTarget target;
    const std::string expression = "subject: (linux | kernel*) & !author: spammer & newsgroups: comp* | {free money}";
    int64_t hits = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        target.SetFields(nullptr, "Re: Building the kernel with a new compiler " + std::to_string(n++ % 100),
                         "Jo Smith <jo.smith@example.com>", "comp.os.linux.development,comp.lang.c",
                         "<abc123.456@news.example.com>");
        FILTParser parser(FILTER_SET_USENET, expression);
        hits += parser.Evaluate(target, 42);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(UsenetHeader);

// The same two halves apart: the target's tokenizing, and one parse and evaluation.
void UsenetHeaderEvaluateOnly(benchmark::State& state)
{
    Keywords keywords;
    UsenetSearchTarget target;
    target.SetFields(nullptr, "Re: Building the kernel with a new compiler 7", "Jo Smith <jo.smith@example.com>",
                     "comp.os.linux.development,comp.lang.c", "<abc123.456@news.example.com>");
    const std::string expression = "subject: (linux | kernel*) & !author: spammer & newsgroups: comp* | {free money}";
    int64_t hits = 0;
    for (auto _ : state) {
        FILTParser parser(FILTER_SET_USENET, expression);
        hits += parser.Evaluate(target, 42);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(UsenetHeaderEvaluateOnly);

void HostileRegex(benchmark::State& state)
{
    Keywords keywords;
    UsenetSearchTarget target;
    target.SetFields(nullptr, std::string(40, 'a') + " x", "", "", "");
    int64_t hits = 0;
    for (auto _ : state) {
        FILTParser parser(FILTER_SET_USENET, "subject: {(a|aa)+x}");
        hits += parser.Evaluate(target, 0);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(HostileRegex)->Unit(benchmark::kMillisecond);

} // namespace filterbench
