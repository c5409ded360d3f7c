// The content classifier's two hot paths: recomputing every probability of a
// 50,000-word dictionary over 100 categories, and scoring a 100 KB message against
// those 100 categories. Targets: 50 ms and 20 ms.
#include "junk/reader/MessageReader.h"
#include "routing/DictionaryEx.h"
#include "routing/ZoneMessageClassifier.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>

namespace scoringbench {

constexpr uint32_t kCategories = 100;
constexpr int kWords = 50000;

std::string WordText(int i)
{
    std::string text;
    for (int v = i; ; v /= 26) {
        text += char('a' + v % 26);
        if (v < 26)
            break;
    }
    return text + "q";
}

// Every word counted in a few categories, as training leaves them.
DictionaryEx& Dictionary()
{
    static DictionaryEx* d = [] {
        auto* made = new DictionaryEx;
        std::mt19937 rng(1);
        for (uint32_t c = 0; c < kCategories; ++c)
            made->messageCounts[made->AddCategory(std::to_string(c))] = 50 + rng() % 500;
        for (int i = 0; i < kWords; ++i)
            for (int k = 0; k < 4; ++k)
                made->AddWordCount(WordText(i), rng() % kCategories, 1 + rng() % 20);
        made->ComputeProbabilities(-1, 1.0, 1);
        return made;
    }();
    return *d;
}

void ComputeProbabilities(benchmark::State& state)
{
    DictionaryEx& d = Dictionary();
    for (auto _ : state)
        d.ComputeProbabilities(3, 2.0, 1);
}
BENCHMARK(ComputeProbabilities)->Unit(benchmark::kMillisecond);

// The floor: the same arithmetic over flat arrays, in plain C.
void ComputeProbabilitiesFloor(benchmark::State& state)
{
    std::vector<uint32_t> counts(size_t(kWords) * kCategories), messages(kCategories);
    std::vector<double> probabilities(counts.size());
    std::mt19937 rng(1);
    for (auto& m : messages)
        m = 50 + rng() % 500;
    for (auto& c : counts)
        c = rng() % 25 == 0 ? 1 + rng() % 20 : 0;
    uint64_t all = 0;
    for (uint32_t m : messages)
        all += m;
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w) {
            const uint32_t* c = &counts[size_t(w) * kCategories];
            double* p = &probabilities[size_t(w) * kCategories];
            uint64_t total = 0;
            for (uint32_t i = 0; i < kCategories; ++i)
                total += c[i];
            for (uint32_t i = 0; i < kCategories; ++i) {
                double x = c[i], a = double(total - c[i]);
                double pC = x / messages[i], pO = a / double(all - messages[i]);
                pC = pC < 1 ? pC : 1;
                pO = pO < 1 ? pO : 1;
                double q = pC / (pC + pO);
                p[i] = !(q > 0.01) ? 0.01 : q >= 0.99 ? 0.99 : q;
            }
        }
        benchmark::DoNotOptimize(probabilities.data());
    }
}
BENCHMARK(ComputeProbabilitiesFloor)->Unit(benchmark::kMillisecond);

// About 100 KB of text: known words and unknown ones, many repeated.
const std::string& Message()
{
    static const std::string text = [] {
        std::mt19937 rng(2);
        std::string body = "From: someone@example.com\nSubject: the weekly news\n\n";
        while (body.size() < 100 * 1024) {
            for (int k = 0; k < 12; ++k)
                body += (rng() % 3 ? WordText(int(rng() % kWords)) : "other" + std::to_string(rng() % 5000)) + " ";
            body += "\n";
        }
        return body;
    }();
    return text;
}

void ComputeAll(benchmark::State& state)
{
    DictionaryEx& d = Dictionary();
    tokenDefinition text, binary;
    text.InitText(1, 64);
    binary.InitBinary(5, 64);
    std::vector<double> probabilities(kCategories);
    for (auto _ : state) {
        std::istringstream in(Message());
        messageReader reader(&in, 0);
        zoneMessageClassifier scorer(&reader, &d, &text, &binary, false, 0.5, 1, 15);
        scorer.ComputeAll(kCategories, probabilities.data());
        benchmark::DoNotOptimize(probabilities.data());
    }
}
BENCHMARK(ComputeAll)->Unit(benchmark::kMillisecond);

} // namespace scoringbench
