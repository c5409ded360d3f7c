// A filter run's share per header: tokenizing a Usenet header's four fields and
// evaluating a five-term expression against them; and a hostile regular expression.
#include "filters/FilterLanguage.h"
#include "filters/SearchTarget.h"
#include "bench/filters/FilterBenchSupport.h"

#include "base/UiStrings.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <cctype>
#include <map>
#include <string>

namespace filterbench {

// Times one filter expression against one made-up Usenet header, with the work split differently
// in each benchmark. The first sets the fields, parses and evaluates on every pass; the next sets
// the fields once; the third compiles the expression once and only sets fields and evaluates; the
// floor does the same test with C string calls. The last benchmark times a costly regular
// expression instead. Keywords must exist before an expression is parsed or compiled, so each
// benchmark that uses the filter language creates it first.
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
    // Set once ahead of the loop, so the passes below pay for parsing and evaluation but not for
    // the fields.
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

// What a filter run does per header: the target's tokenizing and the filter's
// expression, compiled once and kept by the set, evaluated against it.
void UsenetHeaderCompiled(benchmark::State& state)
{
    Keywords keywords;
    UsenetSearchTarget target;
    // Compiled outside the loop, so a pass carries no parsing; the gap to UsenetHeader shows
    // mainly what parsing costs.
    const auto program = FilterProgram::Compile(
        FILTER_SET_USENET, "subject: (linux | kernel*) & !author: spammer & newsgroups: comp* | {free money}");
    int64_t hits = 0;
    uint32_t n = 0;
    std::string subject;
    for (auto _ : state) {
        subject = "Re: Building the kernel with a new compiler ";
        subject += std::to_string(n++ % 100);
        target.SetFields(nullptr, subject, "Jo Smith <jo.smith@example.com>", "comp.os.linux.development,comp.lang.c",
                         "<abc123.456@news.example.com>");
        hits += program->Evaluate(target, 42);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(UsenetHeaderCompiled);

// The floor in a few lines of plain C: the four fields copied, lower-cased and cut
// into words, then the five terms looked up among the words.
void UsenetHeaderFloor(benchmark::State& state)
{
    const char* fields[4] = {nullptr, "Jo Smith <jo.smith@example.com>", "comp.os.linux.development,comp.lang.c",
                             "<abc123.456@news.example.com>"};
    std::string subject;
    uint32_t n = 0;
    int64_t hits = 0;
    char copy[4][128];
    const char* words[64];
    int field[64];
    for (auto _ : state) {
        subject = "Re: Building the kernel with a new compiler ";
        subject += std::to_string(n++ % 100);
        // Taken again on each pass, because the string may have moved its buffer when it was
        // rebuilt.
        fields[0] = subject.c_str();
        int count = 0;
        for (int f = 0; f < 4; ++f) {
            char* out = copy[f];
            strncpy(out, fields[f], 127);
            out[127] = 0;
            for (char* p = out; *p; ++p)
                *p = char(tolower(static_cast<unsigned char>(*p)));
            // strtok cuts the copy in place and words points into it, so the copies must outlive
            // the tests below. "comp.lang.c" yields comp, lang and c; this header gives 27 words
            // in all, well under the limit of 64.
            for (char* w = strtok(out, " <>@.,:"); w && count < 64; w = strtok(nullptr, " <>@.,:")) {
                words[count] = w;
                field[count++] = f;
            }
        }
        auto has = [&](int f, const char* word, bool prefix) {
            const size_t length = strlen(word);
            for (int i = 0; i < count; ++i)
                if (field[i] == f && (prefix ? strncmp(words[i], word, length) == 0 : strcmp(words[i], word) == 0))
                    return true;
            return false;
        };
        bool free = false;
        for (int i = 0; i + 1 < count; ++i)
            free |= strcmp(words[i], "free") == 0 && strcmp(words[i + 1], "money") == 0;
        // For this header "kernel" meets the prefix test, no author word is "spammer" and "comp"
        // is a newsgroup word, so each pass adds one hit.
        hits += ((has(0, "linux", false) || has(0, "kernel", true)) && !has(1, "spammer", false) &&
                 has(2, "comp", true)) ||
                free;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(UsenetHeaderFloor);

// The subject is forty letters a, a space and an x, so the x never directly follows an a and the
// pattern cannot match. A run of three can be cut into ones and twos in 3 ways (a+a+a, a+aa,
// aa+a), a run of forty in 165,580,141, which a matcher that simply backtracks would try one by
// one.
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
