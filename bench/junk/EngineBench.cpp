// The junk filter engine on a dictionary of 100,000 words from the system word list
// (package wamerican): classifying messages of 4, 10 and 100 KB, one training, a
// 10-round TrainUntil, pruning a 5 MB dictionary of 200,000 words, and the checks
// that routing runs after every training. The floors beside them do the same work
// in a few lines of plain C.
#include "junk/AnnoyFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace enginebench {

const char* const kWordList = "/usr/share/dict/american-english";

// 100,000 of the word list's distinct words, lower-cased as the tokenizer gives them
// (words with letters outside ASCII are left out: the list is UTF-8).
const std::vector<std::string>& Words()
{
    static std::vector<std::string> words = [] {
        std::vector<std::string> list;
        std::ifstream in(kWordList);
        std::string line;
        while (std::getline(in, line)) {
            bool ascii = !line.empty();
            for (char& c : line) {
                ascii = ascii && static_cast<unsigned char>(c) < 0x80;
                c = char(std::tolower(static_cast<unsigned char>(c)));
            }
            if (ascii)
                list.push_back(line);
        }
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        std::mt19937 rng(5);
        std::shuffle(list.begin(), list.end(), rng);
        if (list.size() > 100000)
            list.resize(100000);
        return list;
    }();
    return words;
}

bool Ready(benchmark::State& state)
{
    if (Words().size() < 100000) {
        state.SkipWithError("the word list of package wamerican is missing");
        return false;
    }
    return true;
}

// 100,000 words with counts as some thousands of trained messages leave them.
void Fill(AnnoyFilter& f)
{
    dictionary& d = f.GetDictionary();
    std::mt19937 rng(1);
    for (const std::string& text : Words()) {
        dictionaryWord& w = d.words[text];
        w.text = text;
        w.n[dictionaryWord::Mail] = rng() % 60;
        w.n[dictionaryWord::Junk] = rng() % 60;
        w.timestamp = 1700000000u + rng() % 100000;
    }
    d.nMailMessages = 5000;
    d.nJunkMessages = 5000;
    f.RecomputeProbabilities();
}

AnnoyFilter& Engine()
{
    static AnnoyFilter* engine = [] {
        auto* f = new AnnoyFilter;
        Fill(*f);
        return f;
    }();
    return *engine;
}

// A message of about `bytes` bytes: a header, then lines of words mostly from the
// dictionary, some unknown ones and some numbers.
std::string Message(size_t bytes, uint32_t seed)
{
    std::mt19937 rng(seed);
    const auto& words = Words();
    std::string text = "From: Someone <someone@example.org>\nTo: me@example.org\n"
                       "Subject: an offer you may like\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
                       "Message-ID: <" + std::to_string(seed) + "@example.org>\n\n";
    size_t column = 0;
    while (text.size() < bytes) {
        std::string w;
        switch (rng() % 20) {
        case 0: w = "zq" + std::to_string(rng()); break;
        case 1: w = std::to_string(rng() % 10000); break;
        default: w = words[rng() % 2000 + (rng() % 4 ? 0 : rng() % 90000)]; break;
        }
        if (rng() % 9 == 0)
            w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
        text += w;
        column += w.size() + 1;
        if (column > 70) {
            text += ".\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text + "\n";
}

void Classify(benchmark::State& state)
{
    if (!Ready(state))
        return;
    AnnoyFilter& f = Engine();
    const std::string text = Message(size_t(state.range(0)) << 10, 11);
    double p = 0;
    for (auto _ : state) {
        std::istringstream in(text);
        p = f.Classify(in);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["p"] = p;
}
BENCHMARK(Classify)->Arg(4)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void Train(benchmark::State& state)
{
    if (!Ready(state))
        return;
    AnnoyFilter& f = Engine();
    const std::string text = Message(4 << 10, 12);
    int i = 0;
    for (auto _ : state) {
        std::istringstream in(text);
        // Adding and taking back in turns keeps the dictionary as it is.
        f.Train(in, dictionaryWord::Junk, i++ % 2 ? AnnoyFilter::Remove : AnnoyFilter::Add);
    }
}
BENCHMARK(Train)->Unit(benchmark::kMillisecond);

// Ten rounds: the message's words are strong signs of legitimate mail, and every
// training as junk raises its probability a little without reaching MinJunkProb.
void TrainUntil10(benchmark::State& state)
{
    if (!Ready(state))
        return;
    AnnoyFilter& f = Engine();
    const std::string text = Message(4 << 10, 13);
    f.cfg.SetMinJunkProb(1.5);
    std::vector<std::pair<std::string, dictionaryWord>> saved;
    for (const auto& entry : f.GetDictionary().words)
        saved.push_back(entry);
    const uint32_t junkTotal = f.GetDictionary().nJunkMessages;
    uint32_t rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dictionary& d = f.GetDictionary();
        for (const auto& [text, word] : saved) {
            dictionaryWord& w = d.words[text];
            w = word;
            w.n[dictionaryWord::Mail] = 2000;
            w.n[dictionaryWord::Junk] = 50;
        }
        d.nJunkMessages = junkTotal;
        f.RecomputeProbabilities();
        std::istringstream in(text);
        const uint32_t before = d.nJunkMessages;
        state.ResumeTiming();
        f.TrainUntil(in, dictionaryWord::Junk, AnnoyFilter::Add, 10);
        rounds = d.nJunkMessages - before;
    }
    state.counters["rounds"] = rounds;
    for (const auto& [text, word] : saved)
        f.GetDictionary().words[text] = word;
    f.GetDictionary().nJunkMessages = junkTotal;
    f.cfg.SetMinJunkProb(0.01);
    f.RecomputeProbabilities();
}
BENCHMARK(TrainUntil10)->Unit(benchmark::kMillisecond);

// 200,000 words of 4 letters (5 MB in the file) under 50,000 timestamps, pruned to
// 1 MB.
void FillForPrune(dictionary& d)
{
    std::mt19937 rng(3);
    for (uint32_t i = 0; i < 200000; ++i) {
        std::string text(4, 'a');
        for (uint32_t v = i, k = 0; k < 4; ++k, v /= 26)
            text[k] = char('a' + v % 26);
        dictionaryWord& w = d.words[text];
        w.text = text;
        w.n[0] = rng() % 20;
        w.n[1] = rng() % 20;
        w.timestamp = 1700000000u + rng() % 50000;
    }
}

void Prune(benchmark::State& state)
{
    size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AnnoyFilter f;
        FillForPrune(f.GetDictionary());
        state.ResumeTiming();
        f.Prune();
        state.PauseTiming();
        left = f.GetDictionary().Size();
        // The engine's destruction is not part of pruning.
        f.GetDictionary().Clear();
        state.ResumeTiming();
    }
    state.counters["words_left"] = double(left);
}
BENCHMARK(Prune)->Unit(benchmark::kMillisecond);

struct PlainWord {
    uint32_t timestamp;
    uint32_t total;
    uint32_t length;
};

int ComparePlain(const void* a, const void* b)
{
    const PlainWord* x = static_cast<const PlainWord*>(a);
    const PlainWord* y = static_cast<const PlainWord*>(b);
    if (x->timestamp != y->timestamp)
        return x->timestamp < y->timestamp ? -1 : 1;
    return x->total < y->total ? -1 : x->total > y->total;
}

// The floor: the same 200,000 records sorted once by (timestamp, count) in an array
// and cut from the front until 1 MB is left.
void PruneFloor(benchmark::State& state)
{
    std::mt19937 rng(3);
    std::vector<PlainWord> words(200000);
    for (PlainWord& w : words)
        w = {1700000000u + uint32_t(rng() % 50000), uint32_t(rng() % 40), 4};
    for (auto _ : state) {
        std::vector<PlainWord> copy = words;
        std::qsort(copy.data(), copy.size(), sizeof(PlainWord), ComparePlain);
        int64_t size = int64_t(copy.size()) * 25 + 29;
        size_t i = 0;
        while (i < copy.size() && size >= 1000000)
            size -= copy[i++].length + 21;
        benchmark::DoNotOptimize(i);
    }
}
BENCHMARK(PruneFloor)->Unit(benchmark::kMillisecond);

void DueChecks(benchmark::State& state)
{
    if (!Ready(state))
        return;
    // An engine of its own: the other benchmarks leave trainings behind in theirs.
    static AnnoyFilter* engine = [] {
        auto* f = new AnnoyFilter;
        Fill(*f);
        // Its 100,000 words take some 3 MB: with the default limit of 1 MB it would
        // be pruned, and the benchmark would time the pruning.
        f->cfg.SetPruneSize(10000000);
        return f;
    }();
    AnnoyFilter& f = *engine;
    int due = 0;
    for (auto _ : state) {
        due += f.PruneIfDue();
        due += f.SaveIfDue();
    }
    if (due)
        state.SkipWithError("a check was due");
}
BENCHMARK(DueChecks)->Unit(benchmark::kNanosecond);

} // namespace enginebench

namespace enginebench {

// The floor of classifying: the 4 KB message cut into lower-cased runs of letters,
// digits and apostrophes, each distinct run looked up once in an open-addressing
// table of the 100,000 words, the 15 farthest from 0.5 combined.
struct PlainTable {
    std::vector<const char*> keys;
    std::vector<double> probability;
    size_t mask = 0;
};

uint64_t Fnv(const char* s, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    return h;
}

long Find(const PlainTable& t, const char* s, size_t n)
{
    for (size_t i = Fnv(s, n) & t.mask;; i = (i + 1) & t.mask) {
        const char* k = t.keys[i];
        if (!k)
            return -1;
        if (std::strncmp(k, s, n) == 0 && k[n] == 0)
            return long(i);
    }
}

void ClassifyFloor(benchmark::State& state)
{
    if (!Ready(state))
        return;
    PlainTable table;
    table.keys.assign(1 << 18, nullptr);
    table.probability.assign(1 << 18, 0);
    table.mask = (1 << 18) - 1;
    std::mt19937 rng(1);
    for (const std::string& w : Words()) {
        size_t i = Fnv(w.data(), w.size()) & table.mask;
        while (table.keys[i])
            i = (i + 1) & table.mask;
        table.keys[i] = w.c_str();
        table.probability[i] = 0.01 + (rng() % 98) / 100.0;
    }
    const std::string text = Message(4 << 10, 11);
    std::vector<char> seen(table.keys.size());
    for (auto _ : state) {
        std::fill(seen.begin(), seen.end(), 0);
        double best[15];
        int nBest = 0;
        char token[65];
        size_t n = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
            if (std::isalnum(c) || c == '\'') {
                if (n < 64)
                    token[n++] = char(std::tolower(c));
                continue;
            }
            if (n == 0)
                continue;
            long at = Find(table, token, n);
            n = 0;
            if (at < 0 || seen[size_t(at)])
                continue;
            seen[size_t(at)] = 1;
            double p = table.probability[size_t(at)];
            if (nBest < 15) {
                best[nBest++] = p;
            } else {
                int weakest = 0;
                for (int k = 1; k < 15; ++k)
                    if (std::fabs(best[k] - 0.5) < std::fabs(best[weakest] - 0.5))
                        weakest = k;
                if (std::fabs(p - 0.5) > std::fabs(best[weakest] - 0.5))
                    best[weakest] = p;
            }
        }
        double P = 1, Q = 1;
        for (int k = 0; k < nBest; ++k) {
            P *= best[k];
            Q *= 1 - best[k];
        }
        benchmark::DoNotOptimize(P / (P + Q));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ClassifyFloor)->Unit(benchmark::kMicrosecond);

} // namespace enginebench
