/*
 * Turns the distinct tokens of one message into a score per category. ComputeAll drains the
 * tokenizer into a sorted set, picks the categories with enough trained messages and passes both
 * on; ComputeCategoryProbability starts from a ready token set instead. Either way LookUp finds
 * each token in the dictionary once, Score keeps a short ranking per category, and Combine reduces
 * that ranking to one number. The message can be read only once, so ComputeAll serves all
 * categories from a single pass.
 */
#include "routing/ZoneMessageClassifier.h"

#include "routing/DictionaryEx.h"
#include "routing/ZoneFilterError.h"

#include <algorithm>
#include <cmath>

namespace zonescoring {

struct Ranked {
    double significance;
    const std::string* token;
    double probability;
};

// A strict order over distinct tokens: probabilities 0.75 and 0.25 both lie 0.25 from neutral, so
// the text decides and the ranking is repeatable.
bool MoreSignificant(const Ranked& a, const Ranked& b)
{
    if (a.significance != b.significance)
        return a.significance > b.significance;
    return *a.token > *b.token;
}

} // namespace zonescoring

// Only a pointer to the dictionary is kept, so it must outlive this object.
zoneMessageClassifier::zoneMessageClassifier(messageReader* reader, const DictionaryEx* dictionary,
                                             tokenDefinition* td, tokenDefinition* btd, bool useunknownwords,
                                             double unknownwordprob, uint32_t minoccurrences, uint32_t sigwords)
    : m_dictionary(dictionary), m_useUnknownWords(useunknownwords), m_unknownWordProb(unknownwordprob),
      m_minOccurrences(minoccurrences), m_sigwords(sigwords)
{
    m_tokenizer.td = td;
    m_tokenizer.btd = btd;
    m_tokenizer.Attach(reader);
    m_tokenizer.SetTokenDefinitions(64, 1, 64, 5);
}

void zoneMessageClassifier::ComputeAll(uint32_t n, double* probabilities)
{
    if (n == 0)
        return;
    if (n == 1) {
        probabilities[0] = -1;
        return;
    }
    std::set<std::string> tokens;
    std::string token;
    while (m_tokenizer.NextToken(token))
        tokens.insert(token);
    // Holds the indexes worth scoring, while the rest keep -1. With counts 5, 0, 7 and a minimum
    // of 1 it becomes {0, 2}, and scores[1] is later written to probabilities[2].
    std::vector<uint32_t> rated;
    for (uint32_t i = 0; i < n; ++i) {
        m_dictionary->CheckCategory(i);
        probabilities[i] = -1;
        if (m_dictionary->messageCounts[i] >= m_minOccurrences)
            rated.push_back(i);
    }
    std::vector<double> scores(rated.size());
    Score(LookUp(tokens), rated, scores.data());
    for (size_t r = 0; r < rated.size(); ++r)
        probabilities[rated[r]] = scores[r];
}

// Applies no minimum of trained messages, unlike ComputeAll, so the caller must decide whether
// category i is worth rating.
double zoneMessageClassifier::ComputeCategoryProbability(const std::set<std::string>& tokens, uint32_t i) const
{
    double score = 0.5;
    Score(LookUp(tokens), {i}, &score);
    return score;
}

// The result points into both the token set and the dictionary, so neither may change or go away
// while it is used.
std::vector<zoneMessageClassifier::Known> zoneMessageClassifier::LookUp(const std::set<std::string>& tokens) const
{
    std::vector<Known> known;
    known.reserve(tokens.size());
    for (const std::string& token : tokens) {
        auto it = m_dictionary->find(token);
        known.push_back({&token, it == m_dictionary->end() ? nullptr : &it->second});
    }
    return known;
}

void zoneMessageClassifier::Score(const std::vector<Known>& tokens, const std::vector<uint32_t>& categories,
                                  double* scores) const
{
    using zonescoring::Ranked;
    if (categories.empty())
        return;
    const uint32_t highest = *std::max_element(categories.begin(), categories.end());
    const double unknownSignificance = std::fabs(m_unknownWordProb - 0.5);
    // Each category keeps only its `sigwords` most significant tokens, in a heap
    // whose front is the least significant kept. The tokens are walked once, each
    // word's probabilities read in a row for all categories, from the byte-wise
    // greatest down: a token as significant as the least kept one comes after it in
    // the ranking and is passed over without comparing the texts.
    std::vector<std::vector<Ranked>> kept(categories.size());
    auto offer = [&](std::vector<Ranked>& heap, const Ranked& entry) {
        if (heap.size() < m_sigwords) {
            heap.push_back(entry);
            std::push_heap(heap.begin(), heap.end(), zonescoring::MoreSignificant);
        } else if (!heap.empty() && entry.significance > heap.front().significance) {
            // pop_heap moves the least significant entry to the back, where it is overwritten.
            // With two kept at 0.4 and 0.3, a token at 0.35 replaces the 0.3.
            std::pop_heap(heap.begin(), heap.end(), zonescoring::MoreSignificant);
            heap.back() = entry;
            std::push_heap(heap.begin(), heap.end(), zonescoring::MoreSignificant);
        }
    };
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        const Known& k = *it;
        if (k.word)
            k.word->CheckCategory(highest);
        for (size_t c = 0; c < categories.size(); ++c) {
            // A negative probability means the word has none for this category, so it is treated
            // like a token missing from the dictionary.
            const double p = k.word ? k.word->probabilities[categories[c]] : -1;
            if (p >= 0)
                offer(kept[c], {std::fabs(p - 0.5), k.token, p});
            else if (m_useUnknownWords)
                offer(kept[c], {unknownSignificance, k.token, m_unknownWordProb});
        }
    }
    for (size_t c = 0; c < categories.size(); ++c) {
        std::vector<Ranked>& ranking = kept[c];
        // Combined from the most significant down, as ranked.
        std::sort(ranking.begin(), ranking.end(), zonescoring::MoreSignificant);
        scores[c] = Combine(ranking);
    }
}

double zoneMessageClassifier::Combine(const std::vector<zonescoring::Ranked>& ranking)
{
    const size_t n = ranking.size();
    if (n == 0)
        return 0.5;
    double P = 1, Q = 1;
    for (size_t r = 0; r < n; ++r) {
        P *= ranking[r].probability;
        Q *= 1 - ranking[r].probability;
    }
    if (P + Q > 0)
        return P / (P + Q);
    // Both products underflowed (a hand-set sigwords far above what the settings
    // offer): the same ratio from the sums of logarithms.
    double logP = 0, logQ = 0;
    for (size_t r = 0; r < n; ++r) {
        logP += std::log(ranking[r].probability);
        logQ += std::log(1 - ranking[r].probability);
    }
    // P / (P + Q) equals 1 / (1 + Q / P), so only the difference of the logarithms matters: -800
    // and -802 give 1 / (1 + exp(-2)), about 0.88.
    return 1 / (1 + std::exp(logQ - logP));
}
