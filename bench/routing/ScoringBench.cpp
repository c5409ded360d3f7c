// The content classifier's hot paths: recomputing every probability of a 50,000-word
// dictionary over 100 categories (target 50 ms), scoring a 100 KB message against
// those categories (20 ms, also through the classifier), training a 4 KB message
// (0.5 ms), saving 50,000 words of 50 categories (100 ms), loading and recomputing
// them (150 ms), and the size check after every routed message (1 us). Run it with
// PELBO_BENCH_DIR on the disk that holds the data directory (default /tmp).
#include "junk/reader/MessageReader.h"
#include "routing/DictionaryEx.h"
#include "routing/ZoneFilter.h"
#include "routing/ZoneMessageClassifier.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace scoringbench {

// Times each step on data built before the timed loop from fixed random seeds. WordText supplies
// the vocabulary for both the dictionaries and the message, so about two thirds of the message's
// words are known ones. The two scoring benchmarks on a bare dictionary share one mutable
// Dictionary(): ComputeProbabilities recomputes it in place with other arguments, and ComputeAll
// scores against whatever state it is in. The ZoneFilter benchmarks fill filters of their own,
// under the filter's lock where they write to its dictionary directly.
constexpr uint32_t kCategories = 100;
constexpr int kWords = 50000;

// Writes i in base 26, lowest digit first, and adds a q: 0 gives "aq", 26 gives "abq", 27 gives
// "bbq". The end is tested before dividing, so 0 still gets a letter, and different numbers give
// different words.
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
    // Built on the first call and never deleted, so the large dictionary costs nothing at exit.
    static DictionaryEx* d = [] {
        auto* made = new DictionaryEx;
        std::mt19937 rng(1);
        for (uint32_t c = 0; c < kCategories; ++c)
            made->messageCounts[made->AddCategory(std::to_string(c))] = 50 + rng() % 500;
        // The four draws may hit the same category twice, so a word has one to four categories.
        for (int i = 0; i < kWords; ++i)
            for (int k = 0; k < 4; ++k)
                made->AddWordCount(WordText(i), rng() % kCategories, 1 + rng() % 20);
        // Gives the probabilities a value at once, so ComputeAll can also be run alone.
        made->ComputeProbabilities(-1, 1.0, 1);
        return made;
    }();
    return *d;
}

void ComputeProbabilities(benchmark::State& state)
{
    // Fetched before the loop because the first call builds the dictionary, which must not be
    // timed.
    DictionaryEx& d = Dictionary();
    for (auto _ : state)
        d.ComputeProbabilities(3, 2.0, 1);
}
BENCHMARK(ComputeProbabilities)->Unit(benchmark::kMillisecond);

// The floor: the same arithmetic over flat arrays, in plain C.
void ComputeProbabilitiesFloor(benchmark::State& state)
{
    // One row of 100 counters for each word, so the counter of word w in category i is at w * 100
    // + i.
    std::vector<uint32_t> counts(size_t(kWords) * kCategories), messages(kCategories);
    std::vector<double> probabilities(counts.size());
    std::mt19937 rng(1);
    for (auto& m : messages)
        m = 50 + rng() % 500;
    // One counter in 25 is set, about 4 of 100 in a row, which is close to the four draws for each
    // word in Dictionary().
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
                // x is the word's count in this category and a its count in all others. With x =
                // 10 in 200 messages and a = 5 in 1000 others, pC is 0.05, pO is 0.005 and q is
                // about 0.91. Each category has at least 50 messages, so neither divisor is zero.
                double x = c[i], a = double(total - c[i]);
                double pC = x / messages[i], pO = a / double(all - messages[i]);
                // With these ranges the ratios stay at or below 20/50 and 1980/4950, so the caps
                // do not change a value here, but they belong to the measured arithmetic.
                pC = pC < 1 ? pC : 1;
                pO = pO < 1 ? pO : 1;
                double q = pC / (pC + pO);
                // The negated test also catches NaN: a word without counts gives 0/0, fails q >
                // 0.01 and gets 0.01. A word found only in this category gives q = 1 and is cut to
                // 0.99.
                p[i] = !(q > 0.01) ? 0.01 : q >= 0.99 ? 0.99 : q;
            }
        }
        // Makes the results count as used, so the optimizer cannot drop the loop.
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
            // Two of three draws take a dictionary word, the third one of 5000 words the
            // dictionary lacks.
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
    // ComputeAll gets a bare pointer and the count, so the buffer must hold at least kCategories
    // values.
    std::vector<double> probabilities(kCategories);
    for (auto _ : state) {
        // Reading uses the stream up, so each pass makes a new one; copying the text into it is
        // part of the time.
        std::istringstream in(Message());
        messageReader reader(&in, 0);
        zoneMessageClassifier scorer(&reader, &d, &text, &binary, false, 0.5, 1, 15);
        scorer.ComputeAll(kCategories, probabilities.data());
        benchmark::DoNotOptimize(probabilities.data());
    }
}
BENCHMARK(ComputeAll)->Unit(benchmark::kMillisecond);

// The part of ComputeAll that does not depend on the categories: reading the message
// and collecting its distinct tokens.
void TokenizeOnly(benchmark::State& state)
{
    tokenDefinition text, binary;
    text.InitText(1, 64);
    binary.InitBinary(5, 64);
    for (auto _ : state) {
        std::istringstream in(Message());
        messageReader reader(&in, 0);
        messageTokenizer tokenizer;
        tokenizer.td = &text;
        tokenizer.btd = &binary;
        tokenizer.Attach(&reader);
        // The same limits as in the two definitions above, given in another order.
        tokenizer.SetTokenDefinitions(64, 1, 64, 5);
        std::set<std::string> tokens;
        std::string token;
        while (tokenizer.NextToken(token))
            tokens.insert(token);
        benchmark::DoNotOptimize(tokens.size());
    }
}
BENCHMARK(TokenizeOnly)->Unit(benchmark::kMillisecond);

// The classifier's own path: recompute check, rewind, reader, all categories.
void Classify(benchmark::State& state)
{
    ZoneFilter filter;
    {
        // The block ends the lock before the filter's own methods are called below.
        ZoneFilter::Lock lock(filter);
        DictionaryEx& d = filter.GetDictionary();
        std::mt19937 rng(1);
        for (uint32_t c = 0; c < kCategories; ++c)
            d.messageCounts[d.AddCategory(std::to_string(c))] = 50 + rng() % 500;
        for (int i = 0; i < kWords; ++i)
            for (int k = 0; k < 4; ++k)
                d.AddWordCount(WordText(i), rng() % kCategories, 1 + rng() % 20);
    }
    // Done here so that the first timed pass does not pay for the full recomputation.
    filter.RecomputeProbabilities();
    DictionaryWordEx result;
    // One stream serves all passes, which works only because Classify rewinds it; otherwise the
    // second pass would start at the end.
    std::istringstream in(Message());
    for (auto _ : state)
        filter.Classify(in, result);
}
BENCHMARK(Classify)->Unit(benchmark::kMillisecond);

void Train4K(benchmark::State& state)
{
    ZoneFilter filter;
    std::string text = Message().substr(0, 4096);
    int zone = 0;
    for (auto _ : state) {
        std::istringstream in(text);
        // The zone runs through 0 to 99 and starts again, so training is spread over 100
        // categories and the filter keeps what earlier passes taught it.
        filter.Train(in, std::to_string(zone++ % kCategories), false);
    }
}
BENCHMARK(Train4K)->Unit(benchmark::kMicrosecond);

std::string Dir()
{
    const char* dir = std::getenv("PELBO_BENCH_DIR");
    return dir ? dir : "/tmp";
}

// 50,000 words over 50 categories, saved to a file of its own.
void Fill50(ZoneFilter& filter)
{
    // Held until the function returns, so callers can use the filter's own methods straight
    // afterwards.
    ZoneFilter::Lock lock(filter);
    DictionaryEx& d = filter.GetDictionary();
    std::mt19937 rng(3);
    for (uint32_t c = 0; c < 50; ++c)
        d.messageCounts[d.AddCategory(std::to_string(100000 + c))] = 50 + rng() % 500;
    // Categories are given by index, 0 to 49, so the filter must come in without any of its own.
    for (int i = 0; i < kWords; ++i)
        for (int k = 0; k < 3; ++k)
            d.AddWordCount(WordText(i), rng() % 50, 1 + rng() % 20);
}

void Save50K(benchmark::State& state)
{
    // The process id keeps two runs at the same time from writing to one file.
    const std::string path = Dir() + "/bench-content-" + std::to_string(getpid()) + ".zf";
    ZoneFilter filter;
    Fill50(filter);
    // A limit far above the word count, so that no words are pruned and the full 50,000 are saved.
    filter.GetConfig().SetPruneSize(100000000);
    for (auto _ : state) {
        filter.RenameCategory("none", "none");  // dirty: the save writes
        if (!filter.SaveAs(path))
            state.SkipWithError("save failed");
    }
    unlink(path.c_str());
}
BENCHMARK(Save50K)->Unit(benchmark::kMillisecond);

void LoadAndRecompute50K(benchmark::State& state)
{
    const std::string path = Dir() + "/bench-content-load-" + std::to_string(getpid()) + ".zf";
    {
        // This filter only writes the file and is gone before the timed one is made, so the loads
        // get their data from disk alone.
        ZoneFilter filter;
        Fill50(filter);
        filter.GetConfig().SetPruneSize(100000000);
        filter.RenameCategory("none", "none");
        if (!filter.SaveAs(path))
            state.SkipWithError("save failed");
    }
    ZoneFilter filter;
    for (auto _ : state)
        if (!filter.Load(path, nullptr))
            state.SkipWithError("load failed");
    unlink(path.c_str());
}
BENCHMARK(LoadAndRecompute50K)->Unit(benchmark::kMillisecond);

void PruneIfLarge100K(benchmark::State& state)
{
    ZoneFilter filter;
    {
        ZoneFilter::Lock lock(filter);
        DictionaryEx& d = filter.GetDictionary();
        d.messageCounts[d.AddCategory("1")] = 10;
        for (int i = 0; i < 2 * kWords; ++i)
            d.AddWordCount(WordText(i), 0, 1);
    }
    // Far above the 100,000 words, so the timed call only finds that nothing is to be pruned, and
    // the dictionary stays the same for each pass.
    filter.GetConfig().SetPruneSize(100000000);
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.PruneIfLarge());
}
BENCHMARK(PruneIfLarge100K)->Unit(benchmark::kNanosecond);

} // namespace scoringbench
